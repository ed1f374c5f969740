#include "text_export_spike/text_forms.hpp"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "text_base/utf8.hpp"

namespace text_export_spike {

namespace {

// The forms shared by both number writers for the values that have no digits.
const char* non_finite(float value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

// Whether quoted() writes the code point as \u{...} (the characters with a short escape are
// handled before this is asked).
bool needs_escape(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND) != 0;
  }
}

constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The float nearest to c / 10^k, for c < 2^52 and k <= 8: the double quotient rounded to a float,
// which is the nearest float there (json_reader::to_f32 shows why rounding twice is safe).
float decimal_to_float(double c, int k) { return static_cast<float>(c / POWERS_OF_TEN[k]); }

// The quick way to most numbers of a document, without the general search for the shortest
// digits (about a third of the SVG writer's time went there). For 0 < |v| < 2^24 the shortest
// decimal that reads back as v has the least number k of fraction digits (0..8) at which one of
// the two k-digit decimals around v reads back; when both do, the nearer one. Neither ends in 0
// (else it would have read back with k - 1 digits). Worked examples: 21.5f is 215 at k = 1;
// 0.3f - 0.1f (0.2000000179) has no decimal that reads back up to k = 7, then at k = 8 20000001
// reads back as 0.2f and 20000002 as the value: "0.20000002"; 709.099365234375f reads back from
// both 709.09936 and 709.09937 and is nearer the second. Returns false, having appended nothing,
// for exact ties, numbers needing more than 8 fraction digits, 0, the large and the non-finite.
bool append_short_decimal(std::string& out, float value) {
  const float magnitude = std::fabs(value);
  if (!(magnitude > 0.0f && magnitude < 16777216.0f)) return false;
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
      if (to_below == to_above) return false;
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
    return true;
  }
  return false;
}

// The general way: the shortest round-trip digits from std::to_chars, placed around the point.
void append_shortest_digits(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += non_finite(value);
    return;
  }
  // The shortest round-trip digits come in scientific form, "d[.ddd]e±xx"; they are then
  // placed around the decimal point. Worked example: 1.2345679e+08 has the digits 12345679 and
  // the point 9 digits from the start, so one zero is appended: "123456790".
  char sci[32];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const std::string_view text(sci, static_cast<std::size_t>(res.ptr - sci));
  const std::size_t e_at = text.find('e');
  const bool negative = text.front() == '-';
  char digits[16];
  int n = 0;
  for (const char c : text.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
    if (c != '.') digits[n++] = c;
  }
  // The exponent is "+dd" or "-dd"; from_chars takes no plus sign.
  std::string_view exponent_text = text.substr(e_at + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const int point = exponent + 1;  // digits before the decimal point

  if (negative) out.push_back('-');
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (point >= n) {
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(digits, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits + point, static_cast<std::size_t>(n - point));
  }
}

}  // namespace

std::string plain_float(float value) {
  std::string out;
  append_plain_float(out, value);
  return out;
}

void append_plain_float(std::string& out, float value) {
  if (!append_short_decimal(out, value)) append_shortest_digits(out, value);
}

std::string fixed_float(float value, int decimals) {
  if (!std::isfinite(value)) return non_finite(value);
  if (decimals < 0) decimals = 0;
  // Widening to double is exact, and fixed formatting with a precision rounds the exact binary
  // value, so only a true tie is rounded to even: 0.125f is exactly 0.125 -> "0.12", while
  // 0.7f is 0.699999988... -> "0.70" and never a tie.
  // Digits needed: up to 39 before the point (FLT_MAX), the point, the decimals and a sign.
  std::string out(static_cast<std::size_t>(decimals) + 48, '\0');
  const auto res = std::to_chars(out.data(), out.data() + out.size(), static_cast<double>(value),
                                 std::chars_format::fixed, decimals);
  out.resize(static_cast<std::size_t>(res.ptr - out.data()));
  return out;
}

std::string quoted(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t start = at;
    const char32_t c = text_base::utf8::decode_valid(utf8, at);
    switch (c) {
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (needs_escape(c)) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(utf8, start, at - start);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace text_export_spike
