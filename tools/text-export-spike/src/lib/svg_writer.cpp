#include "text_export_spike/svg_writer.hpp"

#include <fmt/format.h>

#include "base64/base64.hpp"
#include "text_base/utf8.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

constexpr std::string_view SVG_NAMESPACE = "http://www.w3.org/2000/svg";

// A CSS string in single quotes: Bob's -> 'Bob\'s'.
std::string css_string(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a family name can stand unquoted in a font-family list: words of letters, digits and
// hyphens, each starting with a letter, separated by single spaces.
bool is_plain_family(std::string_view family) {
  bool word_start = true;
  for (const char c : family) {
    if (c == ' ') {
      if (word_start) return false;
      word_start = true;
    } else if (word_start) {
      if (!is_ascii_letter(c)) return false;
      word_start = false;
    } else if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '-') {
      return false;
    }
  }
  return !word_start;
}

}  // namespace

std::string_view pin_name(Pin pin) {
  switch (pin) {
    case Pin::Pinned: return "Pinned";
    case Pin::Free: return "Free";
    case Pin::Glyphs: return "Glyphs";
  }
  return "";
}

std::string_view document_rules(Pin pin) {
  if (pin != Pin::Glyphs) return {};
  return "text { font-variant-ligatures: none; font-feature-settings: 'rlig' 0; unicode-bidi: bidi-override; "
         "direction: ltr; }";
}

std::optional<char32_t> first_non_xml_character(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[at]);
    // Only bytes below 0x20 and the lead byte EF (of U+FFFE and U+FFFF) can begin such a character.
    if (byte >= 0x20 && byte != 0xEF) {
      ++at;
      continue;
    }
    const char32_t c = text_base::utf8::decode_valid(utf8, at);
    if ((c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xFFFE || c == 0xFFFF) return c;
  }
  return std::nullopt;
}

std::string_view visible_text(const Row& row) {
  std::string_view text = row.text;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

float painter_length(const Row& row) {
  const std::size_t n = text_base::utf8::count_scalars(visible_text(row));
  if (n == 0 || n - 1 >= row.glyph_right.size()) return 0.0f;
  const float start = row.glyph_left.empty() ? 0.0f : row.glyph_left.front();
  return row.glyph_right[n - 1] - start;
}

std::vector<float> glyph_positions(const Row& row, float x) {
  const std::string_view text = visible_text(row);
  std::vector<float> out;
  out.reserve(text.size());
  const float x0 = row.glyph_left.empty() ? 0.0f : row.glyph_left.front();
  float position = x;
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    text_base::utf8::decode_valid(text, at);
    if (i < row.glyph_left.size()) position = x + (row.glyph_left[i] - x0);
    out.push_back(position);
  }
  return out;
}

namespace {

void append_positions(std::string& out, std::span<const float> positions) {
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) out.push_back(' ');
    append_plain_float(out, positions[i]);
  }
}

// The end of the piece of `text` from byte `at` that one x list of mode Glyphs may cover: a
// character outside the Basic Multilingual Plane alone, or the characters up to the next such one.
// `chars` counts the piece's characters. Engines count such a character in an x list either as one
// value (Chromium, WebKitGTK, our reader) or as two, one per UTF-16 code unit (Firefox), which
// shifts every later value onto the character after; a list that holds it alone, or none, reads
// the same in all of them.
std::size_t piece_end(std::string_view text, std::size_t at, std::size_t& chars) {
  chars = 0;
  while (at < text.size()) {
    std::size_t next = at;
    const bool astral = text_base::utf8::utf16_length(text_base::utf8::decode_valid(text, next)) == 2;
    if (astral && chars > 0) break;
    at = next;
    ++chars;
    if (astral) break;
  }
  return at;
}

}  // namespace

void append_text_element(std::string& out, const Row& row, Pin pin, float x, float y, float font_size) {
  const std::string_view text = visible_text(row);
  std::vector<float> positions;  // mode Glyphs: one per character
  std::size_t first_end = text.size();
  std::size_t first_chars = 0;
  out += R"(<text x=")";
  if (pin == Pin::Glyphs && !text.empty()) {
    positions = glyph_positions(row, x);
    first_end = piece_end(text, 0, first_chars);
    append_positions(out, std::span<const float>(positions).first(first_chars));
  } else {
    append_plain_float(out, x);
  }
  out += R"(" y=")";
  append_plain_float(out, y);
  out += R"(" font-size=")";
  append_plain_float(out, font_size);
  out += '"';
  const float length = painter_length(row);
  if (pin == Pin::Pinned && length > 0.0f) {
    out += R"( textLength=")";
    append_plain_float(out, length);
    out += R"(" lengthAdjust="spacing")";
  }
  out += R"( xml:space="preserve">)";
  append_escaped_text(out, text.substr(0, first_end));
  // Mode Glyphs: every later piece in a tspan with the x list of its own characters.
  std::size_t done = first_chars;
  for (std::size_t at = first_end; at < text.size();) {
    std::size_t chars = 0;
    const std::size_t end = piece_end(text, at, chars);
    out += R"(<tspan x=")";
    append_positions(out, std::span<const float>(positions).subspan(done, chars));
    out += R"(">)";
    append_escaped_text(out, text.substr(at, end - at));
    out += "</tspan>";
    at = end;
    done += chars;
  }
  out += "</text>";
}

std::string text_element(const Row& row, Pin pin, float x, float y, float font_size) {
  std::string out;
  append_text_element(out, row, pin, x, y, font_size);
  return out;
}

std::string svg(std::string_view body, float width, float height, const FontData& font) {
  return svg(body, width, height, std::span<const FontData>(&font, 1));
}

std::string svg(std::string_view body, float width, float height, std::span<const FontData> fonts,
                std::string_view rules) {
  std::vector<std::string> data;
  std::size_t size = body.size() + rules.size() + 512;
  for (const FontData& font : fonts) {
    data.push_back(base64::encode(font.bytes()));
    size += data.back().size() + font.family().size() * 2 + 64;
  }
  const std::string w = plain_float(width);
  const std::string h = plain_float(height);
  std::string out;
  out.reserve(size);
  fmt::format_to(std::back_inserter(out), R"(<svg xmlns="{}" width="{}" height="{}" viewBox="0 0 {} {}"><style>)",
                 SVG_NAMESPACE, w, h, w, h);
  std::string families;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const std::string& family = fonts[i].family();
    fmt::format_to(std::back_inserter(out), "{}@font-face {{ font-family: {}; src: url(data:{};base64,", i > 0 ? " " : "",
                   escaped_text(css_string(family)), fonts[i].media_type());
    out += data[i];
    out += "); }";
    if (i > 0) families += ", ";
    families += is_plain_family(family) ? family : escaped_attribute(css_string(family));
  }
  out += rules;
  out += "</style>";
  fmt::format_to(std::back_inserter(out), R"(<rect width="{}" height="{}" fill="white"/><g font-family="{}" fill="black">)",
                 w, h, families);
  out += body;
  out += "</g></svg>";
  return out;
}

}  // namespace text_export_spike
