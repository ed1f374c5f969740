#pragma once
// A strict JSON (RFC 8259) pull reader over UTF-8 text held in memory, made for typed record
// readers: the caller asks for the kind of the next value and reads it with the matching call,
// walking arrays and objects element by element and key by key, in one forward pass.
//
// Failures. The first failure stops the reader for good: the call returns false (or
// Kind::Failed), failed() turns true and error() holds the diagnostic followed by the place where
// reading stopped, "{diagnostic} at line {line} column {column}". Lines count from 1; the column
// is the number of characters (not bytes) read on that line, so it points at the last character
// read, which for a syntax error is the offending one. Every later call returns false.
//
// The reader's own wording (the only texts it produces):
//   syntax           "unexpected end of input", "expected a value", "expected a string key",
//                    "expected `:`", "expected `,` or `]`", "expected `,` or `}`",
//                    "expected `]`" and "expected `}`" (an array or object that must close here),
//                    "invalid literal", "invalid number", "invalid escape",
//                    "unpaired surrogate in escape", "control character in string",
//                    "invalid UTF-8 in string", "trailing characters" (after the top-level value),
//                    "nesting deeper than 128 levels",
//                    "expected a string or an object with one key" (an enumeration value),
//                    "expected a variant name" (an enumeration value written as {}),
//                    and for a read_* call that meets another kind of value without asking
//                    peek() first: "expected a string", "expected a number",
//                    "expected a boolean", "expected null", "expected `[`", "expected `{`".
//   value found      string "abc" (escaped like JSON), integer `300`, floating point `1.5`
//                    (numbers as written), boolean `true`, null, map, sequence.
//   type expected    F32 "f32" (32-bit float), U8 "u8" (unsigned 8-bit integer), UNIT "unit"
//                    (the empty value, null).
// A wrong type reads "invalid type: {found}, expected {expected}", a wrong value
// "invalid value: {found}, expected {expected}", e.g.
// "invalid value: integer `300`, expected u8 at line 1 column 7".
//
// Strings come back unescaped as views that stay valid until the next call on the reader: a view
// into the input when the string holds no escape, otherwise into a buffer the reader reuses.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace json_reader {

inline constexpr std::size_t MAX_DEPTH = 128;

inline constexpr std::string_view F32 = "f32";
inline constexpr std::string_view U8 = "u8";
inline constexpr std::string_view UNIT = "unit";

// The kind of the next value, judged by its first character. Failed: there is no value there
// (end of input or a character that starts no value); the reader has stopped.
enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object, Failed };

// A number as written. integer: no fraction and no exponent ("-12" but not "1.0" or "1e2").
struct Number {
  std::string_view text;
  bool integer = false;
  // For the quick conversion: the digits as an integer and the power of ten that scales them
  // ("-12.50" is 1250 and -2), valid when short_form is set (at most 19 digits, no exponent part).
  std::uint64_t digits = 0;
  std::int32_t scale = 0;
  bool short_form = false;
};

namespace detail {
inline constexpr float POWERS_OF_TEN[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
inline constexpr double POWERS_OF_TEN_64[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
float to_f32_general(const Number& number);
}  // namespace detail

// The nearest 32-bit float to a number's decimal value (ties to even); beyond the float range it
// is an infinity of the number's sign: "1e39" gives +inf, "-1e39" -inf, "1e-50" 0.
//
// Two quick paths, each one correctly rounded division, cover the numbers a drawing holds:
// - the digits fit a float's 24-bit significand and the scale is a power of ten that a float holds
//   exactly (up to 10^10): "123.4567" is 1234567 / 10^4 in floats;
// - the digits are below 2^52 and the scale is at most 10^8: the quotient is rounded to a double
//   and then to a float. Rounding twice gives the nearest float, as the exact quotient
//   q = digits / 10^k (k <= 8) is never within half a double step (at most m * 2^-53) of a point m
//   halfway between two floats unless it is m: m has at most 25 significant bits, so when it has
//   a fraction part |q - m| >= m / (2^25 * 10^k) > m * 2^-52, and when it is whole
//   |q - m| >= 1 / 10^k > m * 2^-53 (m < 2^53 / 10^k). "836.26667" is 83626667 / 10^5.
// Everything else (exponents, more than 19 digits, more fraction digits) goes through the general
// decimal conversion.
inline float to_f32(const Number& number) {
  float magnitude;
  if (number.short_form && number.digits < (std::uint64_t{1} << 52) && number.scale >= -8) {
    magnitude = static_cast<float>(static_cast<double>(number.digits) / detail::POWERS_OF_TEN_64[-number.scale]);
  } else if (number.short_form && number.digits <= (std::uint64_t{1} << 24) && number.scale >= -10) {
    magnitude = static_cast<float>(number.digits) / detail::POWERS_OF_TEN[-number.scale];
  } else {
    return detail::to_f32_general(number);
  }
  return number.text.front() == '-' ? -magnitude : magnitude;
}

namespace detail {

// Eight bytes of text at a time, the first byte the lowest (the loads are little-endian).
static_assert(std::endian::native == std::endian::little, "the eight-byte scans take the first byte as the lowest");
inline constexpr std::uint64_t ONES = 0x0101010101010101ull;
inline constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
inline constexpr std::uint64_t ZEROS = ONES * '0';

inline std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Marks the bytes of v that are not digits ('0'..'9') with their high bit: XOR with '0' turns
// exactly the digits into the byte values 0..9, and adding 0x76 to the low seven bits of any
// other value sets the byte's high bit without carrying into the next byte.
inline std::uint64_t non_digits(std::uint64_t v) {
  const std::uint64_t values = v ^ ZEROS;
  return (((values & (ONES * 0x7F)) + ONES * 0x76) | values) & HIGHS;
}

// The number of leading digits that the marks of non_digits() give, 0..8.
inline unsigned leading_digits(std::uint64_t stops) {
  return stops == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(stops)) / 8;
}

// The value of the first n digits (1..8) of the eight bytes v: they are moved to the top, so the
// zero bytes shifted in below them read as leading zeros, then combined pairwise in three
// multiplications ("12345678": 1|2|3|4|5|6|7|8 -> 12|34|56|78 -> 1234|5678 -> 12345678).
// digit_values_value takes the digits' values (bytes 0..9, as v ^ ZEROS gives them).
inline std::uint64_t digit_values_value(std::uint64_t values, unsigned n) {
  std::uint64_t x = values << (8 * (8 - n));
  x = (x * 2561) >> 8 & 0x00FF00FF00FF00FFull;
  x = (x * 6553601) >> 16 & 0x0000FFFF0000FFFFull;
  return (x * 42949672960001ull) >> 32;
}
inline std::uint64_t digits_value(std::uint64_t v, unsigned n) { return digit_values_value(v ^ ZEROS, n); }

inline constexpr std::uint64_t POWERS_OF_TEN_INT[] = {1,      10,      100,      1000,     10000,
                                                      100000, 1000000, 10000000, 100000000};

}  // namespace detail

// The quick form of a number, read without the general scan and never diagnosed: an optional
// '-', 1 to 7 integer digits (no leading zero), optionally '.' and 1 to 7 fraction digits, no
// exponent, at the start of `text`, which must hold at least QUICK_F32_LOOKAHEAD bytes (it is read
// eight bytes at a time). Returns the number's length and sets `out` to the nearest float (through
// the double path of to_f32: at most 14 digits, at most 7 of them fraction digits), or returns 0
// for anything else: "-12.5," -> 5; "1e5", "01", "1.", "123456789" -> 0.
// When the digits number 8 at most, the fraction's are moved in beside the integer's and the
// value takes one conversion: "112.8758" is 1128758 / 10^4. When the number (after its sign)
// ends within the first eight bytes or right after them, as a drawing's coordinates do, those
// eight bytes hold the point and the fraction too: the point is cut out of them and the fraction
// needs no load and scan of its own (see scan_short_fraction).
inline constexpr std::size_t QUICK_F32_LOOKAHEAD = 17;

namespace detail {

// For scan_quick_f32: the number at q, after its sign, whose eight bytes are `integer` with the
// non-digit marks `stops`, has n integer digits followed by '.'. When its fraction ends within the
// eight bytes or right after them, sets the digits' value (the point cut out, "34.1333" gives
// 341333) and the fraction digits' count, and returns the number's length: 0 when the point is
// followed by no digit. Returns 8 + 1 when the fraction goes on beyond the eight bytes: the
// caller reads it by a load of its own.
// Saves a second eight-byte load, digit scan and merge per number: callgrind, t2_drift: the three
// reads of the world draw list 276.1 M -> 268.8 M instructions.
inline unsigned scan_short_fraction(const char* q, std::uint64_t integer, std::uint64_t stops, unsigned n,
                                    std::uint64_t& digits, unsigned& fraction_digits) {
  const std::uint64_t later_stops = stops & (stops - 1);  // the point's mark cleared
  unsigned end = 8;
  if (later_stops != 0) {
    end = static_cast<unsigned>(__builtin_ctzll(later_stops)) / 8;
  } else if (static_cast<unsigned char>(q[8] - '0') <= 9) {
    return 8 + 1;
  }
  if (end == n + 1) return 0;
  // n < 8, so the mask stays below 64 bits; the bytes above the point move down one.
  const std::uint64_t below_point = (std::uint64_t{1} << (8 * n)) - 1;
  const std::uint64_t values = integer ^ ZEROS;
  digits = digit_values_value((values & below_point) | ((values >> 8) & ~below_point), end - 1);
  fraction_digits = end - 1 - n;
  return end;
}

}  // namespace detail

inline std::size_t scan_quick_f32(std::string_view text, float& out) {
  using namespace detail;
  if (text.size() < QUICK_F32_LOOKAHEAD) return 0;
  const char* const p = text.data();
  const bool negative = *p == '-';
  const char* q = p + negative;
  const std::uint64_t integer = load8(q);
  const std::uint64_t stops = non_digits(integer);
  const unsigned n = leading_digits(stops);
  if (n == 0 || n == 8 || (*q == '0' && n != 1)) return 0;
  std::uint64_t digits;
  unsigned fraction_digits = 0;
  if (q[n] == '.') {
    const unsigned length = scan_short_fraction(q, integer, stops, n, digits, fraction_digits);
    if (length == 0) return 0;
    if (length <= 8) {
      q += length;
    } else {
      q += n;
      const std::uint64_t fraction = load8(q + 1);
      const unsigned m = leading_digits(non_digits(fraction));
      if (m == 8) return 0;
      if (n + m <= 8) {
        // n < 8, so the mask and the shift stay below 64 bits.
        digits = digits_value((integer & ((std::uint64_t{1} << (8 * n)) - 1)) | fraction << (8 * n), n + m);
      } else {
        digits = digits_value(integer, n) * POWERS_OF_TEN_INT[m] + digits_value(fraction, m);
      }
      fraction_digits = m;
      q += 1 + m;
    }
  } else {
    digits = digits_value(integer, n);
    q += n;
  }
  if (*q == 'e' || *q == 'E') return 0;
  const auto magnitude = static_cast<float>(static_cast<double>(digits) / detail::POWERS_OF_TEN_64[fraction_digits]);
  out = negative ? -magnitude : magnitude;
  return static_cast<std::size_t>(q - p);
}

// The quick form of an integer from 0 to 255: 1 to 3 digits, no leading zero, at `p`, which must
// hold eight bytes. Returns the number of digits and sets `out`, or returns 0 for anything else
// ("256", "01", "1234", "-1"); the caller judges the byte after the digits ("1.5" gives 1 here).
inline unsigned scan_quick_u8(const char* p, std::uint8_t& out) {
  using namespace detail;
  const std::uint64_t v = load8(p);
  const unsigned n = leading_digits(non_digits(v));
  if (n == 0 || n > 3 || (*p == '0' && n != 1)) return 0;
  const std::uint64_t value = digits_value(v, n);
  if (value > 255) return 0;
  out = static_cast<std::uint8_t>(value);
  return n;
}

namespace detail {
constexpr std::array<Kind, 256> make_kind_table() {
  std::array<Kind, 256> table{};
  for (auto& kind : table) kind = Kind::Failed;
  table['n'] = Kind::Null;
  table['t'] = Kind::Boolean;
  table['f'] = Kind::Boolean;
  table['-'] = Kind::Number;
  for (int c = '0'; c <= '9'; ++c) table[c] = Kind::Number;
  table['"'] = Kind::String;
  table['['] = Kind::Array;
  table['{'] = Kind::Object;
  return table;
}
inline constexpr std::array<Kind, 256> KIND_OF = make_kind_table();

// Bytes that a string can hold as they are: printable ASCII other than '"' and '\'.
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}
inline constexpr std::array<bool, 256> PLAIN = make_plain_table();
}  // namespace detail

// Appends the JSON string literal of UTF-8 text to `out`: in double quotes, with '"' and '\' escaped
// by a backslash, line feed, carriage return and tab as \n, \r and \t, the other control
// characters as \u00XX, and every other byte unchanged. The reader quotes the strings it found
// in its diagnostics so; writers of small JSON texts (protocol messages) use it too.
//   a"b\c<LF><U+0001>é -> "a\"b\\c\n\u0001é"
void append_quoted(std::string& out, std::string_view utf8);

class Reader {
 public:
  explicit Reader(std::string_view text) noexcept : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Skips white space and tells the kind of the next value without consuming it.
  Kind peek() {
    skip_white_space();
    if (p_ == end_) {
      fail_at_end();
      return Kind::Failed;
    }
    const Kind kind = detail::KIND_OF[static_cast<unsigned char>(*p_)];
    if (kind == Kind::Failed) fail_at_next("expected a value");
    return kind;
  }

  // Arrays: begin_array() consumes '['; then each next_element() returns true when an element
  // follows (the caller reads it) and false when the array has closed or the reader failed.
  //   r.begin_array(); while (r.next_element()) read(r); if (r.failed()) ...
  bool begin_array() { return begin_container('['); }
  bool next_element() {
    skip_white_space();
    if (first_) {
      first_ = false;
      if (p_ != end_ && *p_ == ']') return close_container();
      return !failed_;
    }
    if (p_ != end_ && *p_ == ',') {
      ++p_;
      return !failed_;
    }
    if (p_ != end_ && *p_ == ']') return close_container();
    return fail_separator("expected `,` or `]`");
  }
  // The array must close right here (after a fixed number of elements).
  bool end_array() { return end_container(']', "expected `]`"); }

  // Objects: begin_object() consumes '{'; then each next_key() reads one key and its ':' and
  // returns true (the caller reads the value), or false when the object has closed or the reader
  // failed.
  bool begin_object() { return begin_container('{'); }
  bool next_key(std::string_view& key) {
    // The quick form, inline: the separator (none before the first key), a key of plain bytes
    // and the colon, with no white space between them. Everything else takes the general way.
    const char* p = p_;
    if (!first_ && p != end_ && *p == ',') ++p;
    else if (!first_) return next_key_general(key);
    if (p != end_ && *p == '"') {
      const char* const start = ++p;
      while (p != end_ && detail::PLAIN[static_cast<unsigned char>(*p)]) ++p;
      if (end_ - p >= 2 && p[0] == '"' && p[1] == ':') {
        key = std::string_view(start, static_cast<std::size_t>(p - start));
        key_end_ = static_cast<std::size_t>(p + 1 - begin_);
        p_ = p + 2;
        first_ = false;
        return true;
      }
    }
    return next_key_general(key);
  }
  // The object must close right here (after the one key of an enumeration value).
  bool end_object() { return end_container('}', "expected `}`"); }

  // Scalars. Each first checks that the next value has the right kind.
  bool read_string(std::string_view& out);
  bool read_number(Number& out);
  bool read_bool(bool& out);
  bool read_null();

  // Typed numbers: any number as the nearest 32-bit float (see to_f32); an integer from 0 to
  // 255. A value of another kind fails with "invalid type", an integer out of range with
  // "invalid value".
  bool read_f32(float& out);
  bool read_u8(std::uint8_t& out);

  // Consumes one whole value of any kind, validating it fully.
  bool skip_value();

  // Only white space may follow the top-level value.
  bool finish();

  bool failed() const noexcept { return failed_; }
  const std::string& error() const noexcept { return error_; }

  // The number of bytes read so far, and the offset just past the last key read by next_key.
  std::size_t offset() const noexcept { return static_cast<std::size_t>(p_ - begin_); }
  std::size_t key_end() const noexcept { return key_end_; }

  // For the quick forms of small records, read by the record's own scan of the text (see
  // quillfern_geom::read_pos2): the text from where reading stands, white space not skipped;
  // whether `levels` more levels of nesting are allowed there; and consuming the `length` bytes of one
  // whole value found at the start of rest() (a container closed within them). A record takes
  // its general way, with every diagnostic, whenever its quick form does not match.
  std::string_view rest() const noexcept { return {p_, static_cast<std::size_t>(end_ - p_)}; }
  bool can_nest(std::size_t levels = 1) const noexcept { return depth_ + levels <= MAX_DEPTH; }
  void consume(std::size_t length) noexcept { p_ += length; }
  // The same for a run of whole elements of the array being read, right after begin_array() or
  // a read element: `length` bytes of elements, each after its separator (none before the first),
  // the last one complete. Then next_element() goes on after them.
  void consume_elements(std::size_t length) noexcept {
    p_ += length;
    first_ = false;
  }

  // Stops the reader with a diagnostic placed after the first `offset` bytes (by default, where
  // reading stands). Returns false; a second failure keeps the first diagnostic.
  bool fail(std::string_view message) { return fail_at(offset(), message); }
  bool fail_at(std::size_t offset, std::string_view message);

  // Describes the next value ("string \"abc\"", "map", ...) and stops with
  // "invalid type: {found}, expected {expected}". A scalar is read to describe it, so the
  // position lies after it; for an array or object the position is its opening bracket.
  bool fail_invalid_type(std::string_view expected);

 private:
  // The first byte from p on that is not white space (or end).
  static const char* skip_white_space(const char* p, const char* end) {
    while (p != end && static_cast<unsigned char>(*p) <= ' ' && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
      ++p;
    return p;
  }
  void skip_white_space() { p_ = skip_white_space(p_, end_); }
  bool begin_container(char open) {
    const char* const p = skip_white_space(p_, end_);
    p_ = p;
    if (p == end_ || *p != open || depth_ == MAX_DEPTH) return fail_container_start(open);
    p_ = p + 1;
    ++depth_;
    first_ = true;
    return true;
  }
  bool fail_container_start(char open);
  bool close_container() {
    ++p_;
    --depth_;
    return false;
  }
  bool end_container(char close, std::string_view message) {
    const char* const p = skip_white_space(p_, end_);
    p_ = p;
    if (p == end_ || *p != close) return fail_at_next(message);
    p_ = p + 1;
    --depth_;
    first_ = false;
    return true;
  }
  bool fail_separator(std::string_view message);
  bool fail_at_next(std::string_view message);  // the offending character counts as read
  bool fail_at_end();
  bool read_escaped_string(const char* start, std::string_view& out);
  bool scan_number(Number& out);  // at '-' or a digit
  bool next_key_general(std::string_view& key);
  bool read_f32_general(float& out);
  bool read_u8_general(std::uint8_t& out);
  bool expect_literal(std::string_view word);
  bool describe_next(std::string& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  std::size_t key_end_ = 0;
  bool first_ = false;  // just after '[' or '{': no separator is due yet
  bool failed_ = false;
  std::string error_;
  std::string scratch_;  // unescaped strings
};

}  // namespace json_reader
