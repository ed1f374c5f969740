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

}  // namespace

std::string plain_float(float value) {
  std::string out;
  append_plain_float(out, value);
  return out;
}

void append_plain_float(std::string& out, float value) {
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
