#pragma once
// Counting and walking the characters (Unicode scalar values) of UTF-8 text that is already known
// to be valid.

#include <cstddef>
#include <string_view>

namespace text_export_spike {

// The number of Unicode scalar values of valid UTF-8 text: every byte that does not continue a
// sequence starts one. "é" (C3 A9) counts 1, "a€" (61 E2 82 AC) counts 2.
inline std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Decodes the scalar value that starts at byte `at` of valid UTF-8 text and moves `at` past it.
inline char32_t next_char(std::string_view utf8, std::size_t& at) {
  const auto b0 = static_cast<unsigned char>(utf8[at++]);
  if (b0 < 0x80) return b0;
  const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
  char32_t c = b0 & (0x3F >> extra);
  for (int i = 0; i < extra && at < utf8.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[at++]) & 0x3F);
  return c;
}

// Appends the UTF-8 form of one scalar value.
template <class String>
void append_utf8(String& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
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

}  // namespace text_export_spike
