/*
 * Finds where strict validation stops, skipping ASCII in eight-byte steps and leaving each
 * multi-byte sequence to sequence_length().
 */
#include "text_base/utf8.hpp"

#include <cstring>

namespace text_base::utf8 {

std::size_t valid_length(std::string_view text) {
  constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const auto* p = begin;
  while (p != end) {
    if (end - p >= 8) {
      std::uint64_t v;
      // Copied because p may be unaligned; byte order doesn't matter, as HIGHS tests all eight top
      // bits alike.
      std::memcpy(&v, p, 8);
      if ((v & HIGHS) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t n = sequence_length(p, end);
    if (n == 0) return static_cast<std::size_t>(p - begin);
    p += n;
  }
  return text.size();
}

}  // namespace text_base::utf8
