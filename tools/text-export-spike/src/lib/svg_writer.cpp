#include "text_export_spike/svg_writer.hpp"

#include <fmt/format.h>

#include "base64/base64.hpp"
#include "quillfern_paint/font.hpp"
#include "text_base/utf8.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

constexpr std::string_view FONT_FAMILY = "Roboto";
constexpr std::string_view FONT_URL_PREFIX = "data:font/ttf;base64,";
constexpr std::string_view SVG_NAMESPACE = "http://www.w3.org/2000/svg";

// Replaces & first, so the ampersands of the later replacements are not escaped again, while an
// ampersand already in the text always is: "a&lt;b" -> "a&amp;lt;b", "<&>" -> "&lt;&amp;&gt;".
std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string_view pin_name(Pin pin) { return pin == Pin::Pinned ? "Pinned" : "Free"; }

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

std::string text_element(const Row& row, Pin pin, float x, float y, float font_size) {
  const float length = painter_length(row);
  std::string length_attribute;
  if (pin == Pin::Pinned && length > 0.0f) {
    length_attribute = fmt::format(R"( textLength="{}" lengthAdjust="spacing")", plain_float(length));
  }
  return fmt::format(R"(<text x="{}" y="{}" font-size="{}"{} xml:space="preserve">{}</text>)", plain_float(x),
                     plain_float(y), plain_float(font_size), length_attribute, escape_text(visible_text(row)));
}

std::string svg(std::string_view body, float width, float height) {
  const std::string font = base64::encode(quillfern_paint::ROBOTO);
  const std::string w = plain_float(width);
  const std::string h = plain_float(height);
  std::string out;
  out.reserve(font.size() + body.size() + 512);
  fmt::format_to(std::back_inserter(out), R"(<svg xmlns="{}" width="{}" height="{}" viewBox="0 0 {} {}">)",
                 SVG_NAMESPACE, w, h, w, h);
  fmt::format_to(std::back_inserter(out), "<style>@font-face {{ font-family: '{}'; src: url({}{}); }}</style>",
                 FONT_FAMILY, FONT_URL_PREFIX, font);
  fmt::format_to(std::back_inserter(out), R"(<rect width="{}" height="{}" fill="white"/><g font-family="{}" fill="black">)",
                 w, h, FONT_FAMILY);
  out += body;
  out += "</g></svg>";
  return out;
}

}  // namespace text_export_spike
