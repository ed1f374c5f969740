// Parsers of SVG attribute values.

#include "values.hpp"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "ascii.hpp"

namespace svg_reader {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of a number of at most 15 digits with at least one before the point, at least one
// after a point, and no exponent, which is most numbers of a document ("10", "93232.5",
// "-0.125"); nullopt for any other. Its digits as an integer and 10^fraction_digits are both
// exact doubles (below 2^53), so their quotient is one correctly rounded division: the nearest
// double, which is what the general conversion gives as well. "93232.5" is 932325 / 10.
//
// Speed only: it spares most numbers fast_float's second scan of their text and its general
// conversion.
std::optional<double> quick_number(std::uint64_t digits, std::size_t integer_digits, std::size_t fraction_digits,
                                   bool point, bool exponent, bool negative) {
  constexpr std::size_t MAX_DIGITS = 15;
  if (exponent || integer_digits == 0 || (point && fraction_digits == 0) ||
      integer_digits + fraction_digits > MAX_DIGITS) {
    return std::nullopt;
  }
  const double magnitude = static_cast<double>(digits) / POWERS_OF_TEN[fraction_digits];
  return negative ? -magnitude : magnitude;
}

}  // namespace

void skip_space(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && is_space(s[pos])) ++pos;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

Transform Transform::rotate(double degrees) {
  const double r = radians(degrees);
  const double cos = std::cos(r);
  const double sin = std::sin(r);
  return {cos, sin, -sin, cos, 0, 0};
}

namespace {

// The general conversion of the number in s[start, end), which parse_number has scanned, for
// what quick_number does not take. Kept out of line: inlined, its state made every call of
// parse_number save and restore six registers and pass its result through the stack.
[[gnu::noinline]] std::optional<double> convert_number(std::string_view s, std::size_t start, std::size_t end) {
  if (s[start] == '+') ++start;
  double value = 0;
  const auto result = fast_float::from_chars(s.data() + start, s.data() + end, value);
  if (result.ec != std::errc() || result.ptr != s.data() + end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Appends the decimal digits at `p` (before `end`) to `digits`, while it is exact enough for
// quick_number (it wraps past 19 digits, far beyond what quick_number takes); the position past them.
const char* read_digits(const char* p, const char* end, std::uint64_t& digits) {
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  return p;
}

// parse_number, and the number of parse_length_at, parse_length, parse_length_list and
// parse_number_list, each inlined whole into its caller. Speed only: called through one another,
// each level would save registers and return through the stack for every single number and
// length of a text element (x, y, font-size, textLength).
[[gnu::always_inline]] inline std::optional<double> scan_number(std::string_view s, std::size_t& pos) {
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin + pos;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  // The digits' value as an integer while it is exact (quick_number).
  std::uint64_t digits = 0;
  const char* const digits_start = p;
  p = read_digits(p, end, digits);
  const auto integer_digits = static_cast<std::size_t>(p - digits_start);
  std::size_t fraction_digits = 0;
  bool point = false;
  if (p < end && *p == '.') {
    point = true;
    const char* const fraction_start = ++p;
    p = read_digits(p, end, digits);
    fraction_digits = static_cast<std::size_t>(p - fraction_start);
  }
  if (integer_digits + fraction_digits == 0) return std::nullopt;
  bool exponent = false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && is_digit(*q)) {
      while (q < end && is_digit(*q)) ++q;
      p = q;
      exponent = true;
    }
  }
  const auto i = static_cast<std::size_t>(p - begin);
  if (const std::optional<double> quick =
          quick_number(digits, integer_digits, fraction_digits, point, exponent, negative)) {
    pos = i;
    return quick;
  }
  std::optional<double> value = convert_number(s, pos, i);
  if (value) pos = i;
  return value;
}

}  // namespace

std::optional<double> parse_number(std::string_view s, std::size_t& pos) { return scan_number(s, pos); }

void skip_comma_space(std::string_view s, std::size_t& pos) {
  skip_space(s, pos);
  if (pos < s.size() && s[pos] == ',') {
    ++pos;
    skip_space(s, pos);
  }
}

double to_user_units(Length length, const LengthBase& base) {
  switch (length.unit) {
    case Unit::None:
    case Unit::Px: return length.value;
    case Unit::Pt: return length.value * 4.0 / 3.0;
    case Unit::Pc: return length.value * 16.0;
    case Unit::Mm: return length.value * 96.0 / 25.4;
    case Unit::Cm: return length.value * 96.0 / 2.54;
    case Unit::In: return length.value * 96.0;
    case Unit::Em: return length.value * base.font_size;
    case Unit::Ex: return length.value * base.font_size / 2.0;
    case Unit::Percent: return length.value * base.percent_of / 100.0;
  }
  return length.value;
}

double ElementLengths::resolve(std::string_view text, double percent_of, double fallback) const {
  if (text.empty()) return fallback;
  const std::optional<Length> value = parse_length(text);
  if (!value) return fallback;
  return to_user_units(*value, {font_size, percent_of});
}

namespace {

// parse_length_at, inlined whole into its callers (scan_number).
[[gnu::always_inline]] inline std::optional<Length> scan_length(std::string_view s, std::size_t& pos) {
  std::size_t i = pos;
  const std::optional<double> value = scan_number(s, i);
  if (!value) return std::nullopt;
  Length length{*value, Unit::None};
  if (i < s.size() && s[i] == '%') {
    length.unit = Unit::Percent;
    ++i;
  } else if (i + 1 < s.size()) {
    struct Suffix {
      std::string_view text;
      Unit unit;
    };
    static constexpr Suffix SUFFIXES[] = {{"px", Unit::Px}, {"pt", Unit::Pt}, {"pc", Unit::Pc},
                                          {"mm", Unit::Mm}, {"cm", Unit::Cm}, {"in", Unit::In},
                                          {"em", Unit::Em}, {"ex", Unit::Ex}};
    const std::string_view two = s.substr(i, 2);
    for (const Suffix& suffix : SUFFIXES) {
      if (equal_ignoring_ascii_case(two, suffix.text)) {
        length.unit = suffix.unit;
        i += 2;
        break;
      }
    }
  }
  pos = i;
  return length;
}

}  // namespace

std::optional<Length> parse_length_at(std::string_view s, std::size_t& pos) { return scan_length(s, pos); }

std::optional<Length> parse_length(std::string_view s) {
  s = trim(s);
  std::size_t pos = 0;
  std::optional<Length> length = scan_length(s, pos);
  if (!length || pos != s.size()) return std::nullopt;
  return length;
}

bool parse_length_list(std::string_view s, std::vector<Length>& out) {
  out.clear();
  std::size_t pos = 0;
  skip_space(s, pos);
  while (pos < s.size()) {
    std::optional<Length> length = scan_length(s, pos);
    if (!length) return false;
    // Speed only: copied field by field. Copied whole, the value that parse_length_at has just
    // stored field by field would be loaded 16 bytes at once, which has to wait for those
    // narrower stores to reach memory (a store-forwarding stall per length).
    Length& kept = out.emplace_back();
    kept.value = length->value;
    kept.unit = length->unit;
    skip_comma_space(s, pos);
  }
  return true;
}

bool parse_number_list(std::string_view s, std::vector<double>& out) {
  out.clear();
  std::size_t pos = 0;
  skip_space(s, pos);
  while (pos < s.size()) {
    std::optional<double> value = scan_number(s, pos);
    if (!value) return false;
    out.push_back(*value);
    skip_comma_space(s, pos);
  }
  return true;
}

namespace {

// One transform function by its name and arguments; nullopt for an unknown name or a wrong
// number of arguments.
std::optional<Transform> transform_function(std::string_view name, const std::array<double, 6>& args,
                                            std::size_t count) {
  if (name == "matrix" && count == 6) return Transform{args[0], args[1], args[2], args[3], args[4], args[5]};
  if (name == "translate" && (count == 1 || count == 2)) {
    return Transform::translate(args[0], count == 2 ? args[1] : 0);
  }
  if (name == "scale" && (count == 1 || count == 2)) return Transform::scale(args[0], count == 2 ? args[1] : args[0]);
  if (name == "rotate" && (count == 1 || count == 3)) {
    return Transform::translate(args[1], args[2]) * Transform::rotate(args[0]) *
           Transform::translate(-args[1], -args[2]);
  }
  if (name == "skewX" && count == 1) return Transform{1, 0, std::tan(radians(args[0])), 1, 0, 0};
  if (name == "skewY" && count == 1) return Transform{1, std::tan(radians(args[0])), 0, 1, 0, 0};
  return std::nullopt;
}

}  // namespace

std::optional<Transform> parse_transform(std::string_view s) {
  Transform total;
  std::size_t pos = 0;
  skip_space(s, pos);
  while (pos < s.size()) {
    const std::size_t name_start = pos;
    while (pos < s.size() && ((s[pos] >= 'a' && s[pos] <= 'z') || (s[pos] >= 'A' && s[pos] <= 'Z'))) ++pos;
    const std::string_view name = s.substr(name_start, pos - name_start);
    skip_space(s, pos);
    if (pos >= s.size() || s[pos] != '(') return std::nullopt;
    ++pos;
    std::array<double, 6> args{};
    std::size_t count = 0;
    skip_space(s, pos);
    while (pos < s.size() && s[pos] != ')') {
      if (count == args.size()) return std::nullopt;
      std::optional<double> value = parse_number(s, pos);
      if (!value) return std::nullopt;
      if (s.substr(pos, 3) == "deg") {
        pos += 3;
      } else if (s.substr(pos, 2) == "px") {
        pos += 2;
      }
      args[count++] = *value;
      skip_comma_space(s, pos);
    }
    if (pos >= s.size()) return std::nullopt;
    ++pos;  // ')'
    const std::optional<Transform> t = transform_function(name, args, count);
    if (!t) return std::nullopt;
    total = total * *t;
    skip_comma_space(s, pos);
  }
  return total;
}

std::optional<std::array<double, 4>> parse_view_box(std::string_view s) {
  std::vector<double> values;
  if (!parse_number_list(s, values) || values.size() != 4 || !(values[2] > 0) || !(values[3] > 0)) {
    return std::nullopt;
  }
  return std::array<double, 4>{values[0], values[1], values[2], values[3]};
}

}  // namespace svg_reader
