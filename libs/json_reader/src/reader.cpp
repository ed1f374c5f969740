#include "json_reader/reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "text_base/utf8.hpp"

namespace json_reader {

namespace {

using detail::PLAIN;

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// A mask whose lowest set bit marks the first byte of the eight that is not plain (a quote, a
// backslash, a control character or a non-ASCII byte); zero when all eight are plain. Bits above
// the first marked byte may be wrong, which is fine: only the lowest one is used.
inline std::uint64_t special_bytes(std::uint64_t v) {
  const std::uint64_t quote = v ^ (ONES * '"');
  const std::uint64_t backslash = v ^ (ONES * '\\');
  const std::uint64_t zero_quote = (quote - ONES) & ~quote;
  const std::uint64_t zero_backslash = (backslash - ONES) & ~backslash;
  const std::uint64_t control = v - ONES * 0x20;  // borrows into bit 7 for bytes below 0x20
  return (zero_quote | zero_backslash | control | v) & HIGHS;
}

using detail::digits_value;
using detail::leading_digits;
using detail::non_digits;
using detail::POWERS_OF_TEN_INT;

// Reads the digits from p on into value (value * 10^count + the digits, wrapping around beyond 19
// digits) and returns where they end; eight bytes at a time while eight are left.
const char* read_long_digits(const char* p, const char* end, std::uint64_t& value) {
  while (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const unsigned n = leading_digits(non_digits(v));
    if (n == 0) return p;
    value = value * POWERS_OF_TEN_INT[n] + digits_value(v, n);
    p += n;
    if (n < 8) return p;
  }
  while (p != end && static_cast<unsigned char>(*p - '0') <= 9) value = value * 10 + static_cast<unsigned>(*p++ - '0');
  return p;
}

// read_long_digits, inline for the common run: 1 to 7 digits, all in the next eight bytes.
inline const char* read_digits(const char* p, const char* end, std::uint64_t& value) {
  if (end - p >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    const unsigned n = leading_digits(non_digits(v));
    if (n >= 1 && n <= 7) {
      value = value * POWERS_OF_TEN_INT[n] + digits_value(v, n);
      return p + n;
    }
  }
  return read_long_digits(p, end, value);
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void append_quoted(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

namespace detail {

float to_f32_general(const Number& number) {
  float value = 0.0f;
  fast_float::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
  return value;
}

}  // namespace detail

bool Reader::fail_at(std::size_t offset, std::string_view message) {
  if (failed_) return false;
  failed_ = true;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (begin_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Characters are counted by their lead bytes, so a stray continuation byte counts as none.
  const std::size_t column = text_base::utf8::count_scalars(std::string_view(begin_ + line_start, offset - line_start));
  error_ = fmt::format("{} at line {} column {}", message, line, column);
  p_ = end_;
  first_ = false;
  return false;
}

bool Reader::fail_at_next(std::string_view message) {
  if (p_ == end_) return fail_at_end();
  return fail_at(offset() + 1, message);
}

bool Reader::fail_at_end() { return fail_at(static_cast<std::size_t>(end_ - begin_), "unexpected end of input"); }

bool Reader::fail_separator(std::string_view message) { return fail_at_next(message); }

bool Reader::fail_container_start(char open) {
  if (p_ == end_) return fail_at_end();
  if (*p_ != open) return fail_at_next(open == '[' ? "expected `[`" : "expected `{`");
  return fail_at_next("nesting deeper than 128 levels");
}

bool Reader::next_key_general(std::string_view& key) {
  const char* p = skip_white_space(p_, end_);
  const char* const end = end_;
  if (first_) {
    first_ = false;
    if (p != end && *p == '}') {
      p_ = p;
      close_container();
      return false;
    }
  } else if (p != end && *p == ',') {
    p = skip_white_space(p + 1, end);
  } else if (p != end && *p == '}') {
    p_ = p;
    close_container();
    return false;
  } else {
    p_ = p;
    return fail_separator("expected `,` or `}`");
  }
  p_ = p;
  if (p == end) return fail_at_end();
  if (*p != '"') return fail_at_next("expected a string key");
  // Keys are short and plain: a byte loop finds the closing quote; anything else (an escape, a
  // control character, a multi-byte character, the end) goes the general way.
  const char* const start = ++p;
  while (p != end && PLAIN[static_cast<unsigned char>(*p)]) ++p;
  if (p != end && *p == '"') {
    key = std::string_view(start, static_cast<std::size_t>(p - start));
    ++p;
  } else {
    if (!read_string(key)) return false;
    p = p_;
  }
  key_end_ = static_cast<std::size_t>(p - begin_);
  p = skip_white_space(p, end);
  p_ = p;
  if (p == end) return fail_at_end();
  if (*p != ':') return fail_at_next("expected `:`");
  p_ = p + 1;
  return true;
}

bool Reader::read_string(std::string_view& out) {
  const char* p = skip_white_space(p_, end_);
  const char* const end = end_;
  p_ = p;
  if (p == end) return fail_at_end();
  if (*p != '"') return fail_at_next("expected a string");
  const char* const start = ++p;
  for (;;) {
    while (end - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      const std::uint64_t special = special_bytes(v);
      if (special == 0) {
        p += 8;
        continue;
      }
      p += __builtin_ctzll(special) / 8;
      break;
    }
    if (p == end) return fail_at_end();
    const auto c = static_cast<unsigned char>(*p);
    if (PLAIN[c]) {
      ++p;
      continue;
    }
    if (c == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p - start));
      p_ = p + 1;
      return true;
    }
    p_ = p;
    if (c == '\\') return read_escaped_string(start, out);
    if (c < 0x20) return fail_at_next("control character in string");
    const std::size_t n = text_base::utf8::sequence_length(reinterpret_cast<const unsigned char*>(p),
                                                           reinterpret_cast<const unsigned char*>(end));
    if (n == 0) return fail_at_next("invalid UTF-8 in string");
    p += n;
  }
}

// The slow path of read_string, from the first backslash on: the text so far and every unescaped
// piece after it go into the scratch buffer.
bool Reader::read_escaped_string(const char* start, std::string_view& out) {
  scratch_.assign(start, p_);
  for (;;) {
    if (p_ == end_) return fail_at_end();
    const auto c = static_cast<unsigned char>(*p_);
    if (PLAIN[c]) {
      const char* run = p_;
      while (p_ != end_ && PLAIN[static_cast<unsigned char>(*p_)]) ++p_;
      scratch_.append(run, p_);
      continue;
    }
    if (c == '"') {
      ++p_;
      out = scratch_;
      return true;
    }
    if (c < 0x20) return fail_at_next("control character in string");
    if (c >= 0x80) {
      const std::size_t n = text_base::utf8::sequence_length(reinterpret_cast<const unsigned char*>(p_),
                                                         reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) return fail_at_next("invalid UTF-8 in string");
      scratch_.append(p_, n);
      p_ += n;
      continue;
    }
    // A backslash.
    ++p_;
    if (p_ == end_) return fail_at_end();
    const char e = *p_;
    switch (e) {
      case '"': scratch_.push_back('"'); break;
      case '\\': scratch_.push_back('\\'); break;
      case '/': scratch_.push_back('/'); break;
      case 'b': scratch_.push_back('\b'); break;
      case 'f': scratch_.push_back('\f'); break;
      case 'n': scratch_.push_back('\n'); break;
      case 'r': scratch_.push_back('\r'); break;
      case 't': scratch_.push_back('\t'); break;
      case 'u': {
        // Four hex digits; a leading surrogate must be followed by an escaped trailing one:
        // "\ud83d\ude00" is U+1F600, "\ud83d" alone or "\ude00" alone fails.
        auto read_hex4 = [this](char32_t& unit) {
          unit = 0;
          for (int i = 0; i < 4; ++i) {
            ++p_;
            if (p_ == end_) return fail_at_end();
            const int d = hex_value(*p_);
            if (d < 0) return fail_at_next("invalid escape");
            unit = unit * 16 + static_cast<char32_t>(d);
          }
          return true;
        };
        char32_t unit = 0;
        if (!read_hex4(unit)) return false;
        if (text_base::utf8::is_low_surrogate(unit)) return fail_at_next("unpaired surrogate in escape");
        if (text_base::utf8::is_high_surrogate(unit)) {
          // p_ is on the last digit: a "\\u" must follow.
          if (end_ - p_ < 2) return fail_at_end();
          if (p_[1] != '\\') return fail_at(offset() + 2, "unpaired surrogate in escape");
          if (end_ - p_ < 3) return fail_at_end();
          if (p_[2] != 'u') return fail_at(offset() + 3, "unpaired surrogate in escape");
          p_ += 2;
          char32_t low = 0;
          if (!read_hex4(low)) return false;
          if (!text_base::utf8::is_low_surrogate(low)) return fail_at_next("unpaired surrogate in escape");
          unit = text_base::utf8::combine_surrogates(unit, low);
        }
        text_base::utf8::append(scratch_, unit);
        break;
      }
      default:
        return fail_at_next("invalid escape");
    }
    ++p_;
  }
}

// Always inlined into its three callers, so that each keeps the position in a register.
[[gnu::always_inline]] inline bool Reader::scan_number(Number& out) {
  // The scan works on a local copy of the position: the compiler must assume that a store to the
  // member could change the bytes read through a char pointer, and would write it back each step.
  const char* p = p_;
  const char* const end = end_;
  const auto is_digit = [&p, end] { return p != end && static_cast<unsigned char>(*p - '0') <= 9; };
  const auto fail_here = [this, &p](std::string_view message) {
    p_ = p;
    return fail_at_next(message);
  };
  const char* const start = p;
  std::uint64_t digits = 0;
  if (p != end && *p == '-') ++p;
  if (p == end) return fail_at_end();
  const char* const first_digit = p;
  if (*p == '0') {
    ++p;
    if (is_digit()) return fail_here("invalid number");
  } else if (static_cast<unsigned char>(*p - '1') <= 8) {
    p = read_digits(p, end, digits);
  } else {
    return fail_here(start == p ? "expected a number" : "invalid number");
  }
  std::size_t digit_count = static_cast<std::size_t>(p - first_digit);
  bool integer = true;
  std::int32_t scale = 0;
  if (p != end && *p == '.') {
    integer = false;
    ++p;
    if (p == end) return fail_at_end();
    const char* const fraction = p;
    p = read_digits(p, end, digits);
    if (p == fraction) return fail_here("invalid number");
    digit_count += static_cast<std::size_t>(p - fraction);
    scale = -static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(p - fraction), 1000));
  }
  out.digits = digits;
  out.scale = scale;
  out.short_form = digit_count <= 19;
  if (p != end && (*p == 'e' || *p == 'E')) {
    out.short_form = false;
    integer = false;
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end) return fail_at_end();
    if (!is_digit()) return fail_here("invalid number");
    while (is_digit()) ++p;
  }
  p_ = p;
  out.text = std::string_view(start, static_cast<std::size_t>(p - start));
  out.integer = integer;
  return true;
}

bool Reader::read_number(Number& out) {
  skip_white_space();
  return scan_number(out);
}

bool Reader::expect_literal(std::string_view word) {
  for (const char c : word) {
    if (p_ == end_) return fail_at_end();
    if (*p_ != c) return fail_at_next("invalid literal");
    ++p_;
  }
  return true;
}

bool Reader::read_bool(bool& out) {
  skip_white_space();
  if (p_ != end_ && *p_ == 't') {
    out = true;
    return expect_literal("true");
  }
  if (p_ != end_ && *p_ == 'f') {
    out = false;
    return expect_literal("false");
  }
  return fail_at_next("expected a boolean");
}

bool Reader::read_null() {
  skip_white_space();
  if (p_ != end_ && *p_ == 'n') return expect_literal("null");
  return fail_at_next("expected null");
}

bool Reader::read_f32(float& out) {
  p_ = skip_white_space(p_, end_);
  if (const std::size_t n = scan_quick_f32(rest(), out)) {
    p_ += n;
    return true;
  }
  return read_f32_general(out);
}

bool Reader::read_f32_general(float& out) {
  skip_white_space();
  if (p_ != end_ && detail::KIND_OF[static_cast<unsigned char>(*p_)] == Kind::Number) {
    Number number;
    if (!scan_number(number)) return false;
    out = to_f32(number);
    return true;
  }
  const Kind kind = peek();
  return kind == Kind::Failed ? false : fail_invalid_type(F32);
}

// The quick form first: 1 to 3 digits (no leading zero) up to 255, followed by neither a fraction
// nor an exponent, with 8 bytes to look at. Anything else takes the general way.
bool Reader::read_u8(std::uint8_t& out) {
  const char* const p = skip_white_space(p_, end_);
  if (end_ - p >= 8) {
    std::uint8_t value = 0;
    const unsigned n = scan_quick_u8(p, value);
    if (n != 0 && p[n] != '.' && p[n] != 'e' && p[n] != 'E') {
      out = value;
      p_ = p + n;
      return true;
    }
  }
  return read_u8_general(out);
}

bool Reader::read_u8_general(std::uint8_t& out) {
  skip_white_space();
  if (p_ == end_ || detail::KIND_OF[static_cast<unsigned char>(*p_)] != Kind::Number) {
    const Kind kind = peek();
    return kind == Kind::Failed ? false : fail_invalid_type(U8);
  }
  Number number;
  if (!scan_number(number)) return false;
  std::string_view digits = number.text;
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (!number.integer) return fail(fmt::format("invalid type: floating point `{}`, expected {}", number.text, U8));
  unsigned value = 0;
  if (digits.size() <= 3) {
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // "-0" is the integer zero.
  if (digits.size() > 3 || value > 255 || (negative && value != 0))
    return fail(fmt::format("invalid value: integer `{}`, expected {}", number.text, U8));
  out = static_cast<std::uint8_t>(value);
  return true;
}

bool Reader::skip_value() {
  // Containers are walked without recursion; in_object[d] tells what the container d levels
  // below the start is.
  const std::size_t base = depth_;
  bool in_object[MAX_DEPTH + 1];
  std::string_view text;
  Number number;
  bool flag = false;
  for (;;) {
    switch (peek()) {
      case Kind::Failed: return false;
      case Kind::Null:
        if (!read_null()) return false;
        break;
      case Kind::Boolean:
        if (!read_bool(flag)) return false;
        break;
      case Kind::Number:
        if (!read_number(number)) return false;
        break;
      case Kind::String:
        if (!read_string(text)) return false;
        break;
      case Kind::Array:
        if (!begin_array()) return false;
        in_object[depth_ - base] = false;
        if (next_element()) continue;
        if (failed_) return false;
        break;
      case Kind::Object:
        if (!begin_object()) return false;
        in_object[depth_ - base] = true;
        if (next_key(text)) continue;
        if (failed_) return false;
        break;
    }
    // One value is complete: go on with its container's next element or key, closing every
    // container that ends here.
    for (;;) {
      if (depth_ == base) return true;
      const bool more = in_object[depth_ - base] ? next_key(text) : next_element();
      if (more) break;
      if (failed_) return false;
    }
  }
}

bool Reader::finish() {
  if (failed_) return false;
  skip_white_space();
  if (p_ != end_) return fail_at_next("trailing characters");
  return true;
}

bool Reader::describe_next(std::string& out) {
  switch (peek()) {
    case Kind::Failed: return false;
    case Kind::Null:
      if (!read_null()) return false;
      out = "null";
      return true;
    case Kind::Boolean: {
      bool value = false;
      if (!read_bool(value)) return false;
      out = value ? "boolean `true`" : "boolean `false`";
      return true;
    }
    case Kind::Number: {
      Number number;
      if (!read_number(number)) return false;
      out = fmt::format("{} `{}`", number.integer ? "integer" : "floating point", number.text);
      return true;
    }
    case Kind::String: {
      std::string_view text;
      if (!read_string(text)) return false;
      out = "string ";
      append_quoted(out, text);
      return true;
    }
    case Kind::Array:
      ++p_;  // the bracket counts as read for the position
      out = "sequence";
      return true;
    case Kind::Object:
      ++p_;
      out = "map";
      return true;
  }
  return false;
}

bool Reader::fail_invalid_type(std::string_view expected) {
  std::string found;
  if (!describe_next(found)) return false;
  return fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

}  // namespace json_reader
