#include "text_export_spike/svg_writer.hpp"

#include <cmath>
#include <cstdint>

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

// Escapes each character on its own, so an ampersand already in the text is always escaped
// and no replacement is escaped again: "a&lt;b" -> "a&amp;lt;b", "<&>" -> "&lt;&amp;&gt;".
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // the start of the characters not yet appended
  for (std::size_t i = 0; i != text.size(); ++i) {
    const char c = text[i];
    if (c != '&' && c != '<' && c != '>') continue;
    out.append(text, plain, i - plain);
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
    plain = i + 1;
  }
  out.append(text, plain);
}

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The float nearest to c / 10^k, for c < 2^52 and k <= 8: the double quotient rounded to a float,
// which is the nearest float there (json_reader::to_f32 shows why rounding twice is safe).
float decimal_to_float(double c, int k) { return static_cast<float>(c / POWERS_OF_TEN[k]); }

// Appends plain_float(value), finding most numbers of a document without the general search for
// the shortest digits. For 0 < |v| < 2^24 the shortest decimal that reads back as v has the least
// number k of fraction digits (0..8) at which one of the two k-digit decimals around v reads back;
// when both do, the nearer one. Neither ends in 0 (else it would have read back with k - 1
// digits). Worked examples: 21.5f is 215 at k = 1; 0.3f - 0.1f (0.2000000179) has no decimal that
// reads back up to k = 7, then at k = 8 20000001 reads back as 0.2f and 20000002 as the value:
// "0.20000002"; 709.099365234375f reads back from both 709.09936 and 709.09937 and is nearer the
// second. Exact ties, numbers needing more than 8 fraction digits and the rest go to plain_float.
void append_plain_float(std::string& out, float value) {
  const float magnitude = std::fabs(value);
  if (!(magnitude > 0.0f && magnitude < 16777216.0f)) {
    out += plain_float(value);
    return;
  }
  // Exact: 24 significant bits times at most 19 (5^8) fit a double's 53.
  const double exact = static_cast<double>(magnitude);
  for (int k = 0; k <= 8; ++k) {
    const double scaled = exact * POWERS_OF_TEN[k];
    const auto below = static_cast<double>(static_cast<std::uint64_t>(scaled));  // below 2^51
    // A value with k exact decimals is its own nearest decimal.
    bool take_below = below == scaled || decimal_to_float(below, k) == magnitude;
    const bool above_reads_back = below != scaled && decimal_to_float(below + 1, k) == magnitude;
    if (!take_below && !above_reads_back) continue;
    if (take_below && above_reads_back) {
      // Both have as many digits (neither ends in 0): the nearer one is the shortest form.
      const double to_below = scaled - below;
      const double to_above = below + 1 - scaled;
      if (to_below == to_above) break;
      take_below = to_below < to_above;
    }
    const auto digits = static_cast<std::uint64_t>(take_below ? below : below + 1);
    char text[32];
    char* p = text + sizeof text;
    std::uint64_t rest = digits;
    for (int i = 0; i < k; ++i, rest /= 10) *--p = static_cast<char>('0' + rest % 10);
    if (k > 0) *--p = '.';
    do *--p = static_cast<char>('0' + rest % 10);
    while ((rest /= 10) != 0);
    if (value < 0.0f) *--p = '-';
    out.append(p, static_cast<std::size_t>(text + sizeof text - p));
    return;
  }
  out += plain_float(value);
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

void append_text_element(std::string& out, const Row& row, Pin pin, float x, float y, float font_size) {
  out += R"(<text x=")";
  append_plain_float(out, x);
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
  append_escaped(out, visible_text(row));
  out += "</text>";
}

std::string text_element(const Row& row, Pin pin, float x, float y, float font_size) {
  std::string out;
  append_text_element(out, row, pin, x, y, font_size);
  return out;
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
