#pragma once
// Well-formed UTF-8 sequences (RFC 3629, table 3-7 of the Unicode standard).

#include <cstddef>

namespace json_reader::detail {

// The length of the well-formed multi-byte sequence that starts at p (a byte of 0x80 or above),
// or 0 when it is ill-formed or cut short by end. Overlong forms ("C0 AF"), surrogates
// ("ED A0 80") and values above U+10FFFF ("F4 90 80 80") are ill-formed.
inline std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  const std::size_t left = static_cast<std::size_t>(end - p);
  auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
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

}  // namespace json_reader::detail
