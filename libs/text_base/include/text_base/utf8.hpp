#pragma once
// UTF-8 (and the UTF-16 counts that go with it) for every engine: one strict reading for
// validation, one lenient reading for display, one encoder. Scalars are char32_t.
//
// Well-formed UTF-8: a sequence encodes a scalar value
// (U+0000..U+10FFFF without the surrogates U+D800..U+DFFF) in its shortest form. So overlong forms
// ("C0 AF" for '/', "E0 80 AF"), encoded surrogates ("ED A0 80") and values above U+10FFFF
// ("F4 90 80 80", or any lead byte F5..FF) are ill-formed, and so is a sequence cut short.
//
// Which reading to use:
// - sequence_length(), valid_length(), is_valid(): strict, for input that must be refused when
//   ill-formed (the JSON reader's strings, a text file read as UTF-8).
// - decode(), count_scalars_lenient(): lenient, for text that is shown whatever it holds (the
//   painter's layout, the SVG reader): every byte that does not begin a well-formed sequence
//   reads as one U+FFFD.
// - count_scalars(), decode_valid(): fast, for text already known to be valid.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text_base::utf8 {

inline constexpr char32_t REPLACEMENT = U'\uFFFD';
inline constexpr char32_t MAX_SCALAR = U'\U0010FFFF';

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A Unicode scalar value: a code point that is not a surrogate. 0x10FFFF is, 0x110000 and 0xD800
// are not.
constexpr bool is_scalar(char32_t c) { return c <= MAX_SCALAR && !is_surrogate(c); }

// A byte that continues a multi-byte sequence (10xxxxxx).
constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// ---- Strict reading -------------------------------------------------------------------------

// The length (2..4) of the well-formed multi-byte sequence that starts at p, a byte of 0x80 or
// above, or 0 when it is ill-formed or cut short by `end`:
//   "C3 A9" -> 2, "E2 82 AC" -> 3, "F0 9F 98 80" -> 4,
//   "80" (a lone continuation byte) -> 0, "C0 AF" (overlong) -> 0, "ED A0 80" (surrogate) -> 0,
//   "F4 90 80 80" (above U+10FFFF) -> 0, "E2 82" at the end -> 0.
// The second byte's range carries the rules: after E0 it must be A0..BF (no overlong form),
// after ED 80..9F (no surrogate), after F0 90..BF, after F4 80..8F (nothing above U+10FFFF).
inline std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  const std::size_t left = static_cast<std::size_t>(end - p);
  auto cont = [&](std::size_t i) { return i < left && is_continuation(p[i]); };
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 2) return 0;
    const unsigned char b1 = p[1];
    const unsigned char low = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = b0 == 0xED ? 0x9F : 0xBF;
    return b1 >= low && b1 <= high && cont(2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 2) return 0;
    const unsigned char b1 = p[1];
    const unsigned char low = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b0 == 0xF4 ? 0x8F : 0xBF;
    return b1 >= low && b1 <= high && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// The length of the longest start of `text` that is well-formed UTF-8, which is the offset of
// the first byte that begins no well-formed sequence, or text.size() when all of it is
// well-formed: "ab\xFF" -> 2, "a\xE2\x82" -> 1 (the sequence from offset 1 is cut short),
// "h\xC3\xA9" -> 3. Runs of ASCII are checked eight bytes at a time.
std::size_t valid_length(std::string_view text);

// True when all of `text` is well-formed UTF-8 (the empty text is).
inline bool is_valid(std::string_view text) { return valid_length(text) == text.size(); }

// ---- Lenient reading ------------------------------------------------------------------------

// Decodes the scalar that starts at byte `at` (which must be below text.size()) and moves `at`
// past it. A byte that does not begin a well-formed sequence reads as U+FFFD and is the only
// byte consumed, so the next call starts at the byte after it:
//   61 FF 62                     -> 'a', U+FFFD, 'b'
//   E2 82 61     (cut short)     -> U+FFFD, U+FFFD, 'a'   (E2, then the stray 82)
//   C0 AF        (overlong '/')  -> U+FFFD, U+FFFD
//   ED A0 80     (surrogate)     -> U+FFFD, U+FFFD, U+FFFD
//   F4 90 80 80  (above U+10FFFF) -> U+FFFD four times
// A U+FFFD decoded from the three bytes EF BF BD looks the same; compare `at` if it matters.
inline char32_t decode(std::string_view text, std::size_t& at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const unsigned char b0 = *p;
  if (b0 < 0x80) {
    ++at;
    return b0;
  }
  const std::size_t n = sequence_length(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size());
  if (n == 0) {
    ++at;
    return REPLACEMENT;
  }
  at += n;
  // The lead byte keeps 7 - n value bits: 5 for a two-byte sequence, 4 for three, 3 for four.
  char32_t c = b0 & (0x7Fu >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3Fu);
  return c;
}

// The number of scalars decode() reads from `text`, U+FFFD included: "a\xE2\x82" -> 3.
inline std::size_t count_scalars_lenient(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) decode(text, at);
  return n;
}

// ---- Text known to be valid -----------------------------------------------------------------

// The number of scalars of valid UTF-8: the bytes that are not continuation bytes. "é" (C3 A9)
// counts 1, "a€" (61 E2 82 AC) counts 2. On ill-formed text this counts lead bytes, not what
// decode() reads: a stray continuation byte counts 0, a cut-short sequence 1.
inline std::size_t count_scalars(std::string_view valid) {
  std::size_t n = 0;
  for (const char c : valid) n += !is_continuation(static_cast<unsigned char>(c));
  return n;
}

// Decodes the scalar that starts at byte `at` of valid UTF-8 text and moves `at` past it,
// without the checks of decode(), for loops over text that was validated or written by append().
// The lead byte alone gives the length. On ill-formed text it still never reads past the end,
// but what it returns is unspecified (use decode() for such text).
inline char32_t decode_valid(std::string_view valid, std::size_t& at) {
  const auto b0 = static_cast<unsigned char>(valid[at++]);
  if (b0 < 0x80) return b0;
  const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
  char32_t c = b0 & (0x3Fu >> extra);
  for (int i = 0; i < extra && at < valid.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(valid[at++]) & 0x3Fu);
  return c;
}

// ---- Writing --------------------------------------------------------------------------------

// Appends the UTF-8 form (1..4 bytes) of `c` to `out` (a std::string, or anything with
// push_back of a char). A value that is not a scalar, a surrogate or anything above U+10FFFF, is
// written as U+FFFD:
//   U+0041 -> 41, U+00E9 -> C3 A9, U+20AC -> E2 82 AC, U+1F600 -> F0 9F 98 80,
//   U+D800 -> EF BF BD, 0x110000 -> EF BF BD.
// (Declared inline and written byte by byte so that it inlines into per-glyph loops.)
template <class Bytes>
inline void append(Bytes& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000 || c > MAX_SCALAR) {
    // Three bytes, which is also the length of the U+FFFD that stands for a non-scalar.
    if (!is_scalar(c)) c = REPLACEMENT;
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// ---- UTF-16 ---------------------------------------------------------------------------------

// The number of UTF-16 code units append_utf16 writes for `c`: 2 for a scalar above U+FFFF (a
// surrogate pair), else 1 (a non-scalar is written as U+FFFD).
constexpr std::size_t utf16_length(char32_t c) { return c > 0xFFFF && c <= MAX_SCALAR ? 2 : 1; }

// The scalar of a surrogate pair: (D83D, DE00) -> U+1F600. Both units must be checked first.
constexpr char32_t combine_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends the UTF-16 code units of `c` to `out` (anything with push_back of a 16-bit unit). As in
// append(), a value that is not a scalar, a surrogate or anything above U+10FFFF, is written as
// U+FFFD: U+00E9 -> 00E9, U+1F600 -> D83D DE00, U+D800 -> FFFD, 0x110000 -> FFFD.
template <class Units>
void append_utf16(Units& out, char32_t c) {
  using Unit = typename Units::value_type;
  if (!is_scalar(c)) c = REPLACEMENT;
  if (c > 0xFFFF) {
    out.push_back(static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<Unit>(c));
  }
}

}  // namespace text_base::utf8
