#include "base64/base64.hpp"

#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

namespace base64 {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t NOT_IN_ALPHABET = 0xFF;
constexpr std::uint8_t FILL = 0xFE;

constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& v : values) v = NOT_IN_ALPHABET;
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(ALPHABET[i])] = i;
  values['='] = FILL;
  return values;
}
constexpr std::array<std::uint8_t, 256> VALUES = make_values();

// The two characters of every 12-bit value (8 KiB): PAIRS[v] is ALPHABET[v >> 6], ALPHABET[v & 63].
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (unsigned v = 0; v < 4096; ++v) pairs[v] = {ALPHABET[v >> 6], ALPHABET[v & 0x3F]};
  return pairs;
}
constexpr std::array<std::array<char, 2>, 4096> PAIRS = make_pairs();

void put_pair(char* dst, std::uint64_t twelve_bits) { std::memcpy(dst, PAIRS[twelve_bits].data(), 2); }

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out(encoded_size(bytes.size()), '=');
  char* dst = out.data();
  const std::uint8_t* src = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  std::size_t i = 0;
  // Two groups (6 bytes, 8 characters) at a time while 8 bytes can be loaded: the bytes go into
  // the top of a 64-bit number, first byte highest, and each 12 bits give two characters.
  for (; i + 8 <= bytes.size(); i += 6) {
    std::uint64_t word;
    std::memcpy(&word, src + i, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    put_pair(dst, word >> 52);
    put_pair(dst + 2, word >> 40 & 0xFFF);
    put_pair(dst + 4, word >> 28 & 0xFFF);
    put_pair(dst + 6, word >> 16 & 0xFFF);
    dst += 8;
  }
  for (; i < whole; i += 3) {
    const std::uint32_t group = std::uint32_t{src[i]} << 16 | std::uint32_t{src[i + 1]} << 8 | src[i + 2];
    dst[0] = ALPHABET[group >> 18];
    dst[1] = ALPHABET[group >> 12 & 0x3F];
    dst[2] = ALPHABET[group >> 6 & 0x3F];
    dst[3] = ALPHABET[group & 0x3F];
    dst += 4;
  }
  // The last group of one or two bytes: its missing bits are zero, and the characters that
  // stand for no input byte stay "=" from the initial fill ("f" -> "Zg==", "fo" -> "Zm8=").
  const std::size_t rest = bytes.size() - whole;
  if (rest > 0) {
    std::uint32_t group = std::uint32_t{src[whole]} << 16;
    if (rest == 2) {
      group |= std::uint32_t{src[whole + 1]} << 8;
    }
    dst[0] = ALPHABET[group >> 18];
    dst[1] = ALPHABET[group >> 12 & 0x3F];
    if (rest == 2) {
      dst[2] = ALPHABET[group >> 6 & 0x3F];
    }
  }
  return out;
}

std::string encode(std::string_view text) {
  return encode(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

DecodeResult decode(std::string_view text) {
  DecodeResult result;
  if (text.size() % 4 != 0) {
    result.error = fmt::format("length {} is not a multiple of 4", text.size());
    return result;
  }
  result.bytes.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    int fill = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t v = VALUES[static_cast<unsigned char>(text[at + k])];
      if (v == NOT_IN_ALPHABET) {
        result.error = fmt::format("invalid character 0x{:02X} at offset {}", static_cast<unsigned char>(text[at + k]), at + k);
        return result;
      }
      if (v == FILL) {
        // The fill takes only the last one or two places of the last group.
        if (!last || k < 2) {
          result.error = fmt::format("misplaced fill at offset {}", at + k);
          return result;
        }
        ++fill;
        continue;
      }
      if (fill > 0) {  // a character of the alphabet after the fill
        result.error = fmt::format("misplaced fill at offset {}", at + k - fill);
        return result;
      }
      group |= std::uint32_t{v} << (18 - 6 * k);
    }
    const int bytes = 3 - fill;
    if ((fill == 1 && (group & 0xFF) != 0) || (fill == 2 && (group & 0xFFFF) != 0)) {
      result.error = fmt::format("nonzero bits under the fill at offset {}", at + 3 - fill);
      return result;
    }
    for (int b = 0; b < bytes; ++b) result.bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * b)));
  }
  return result;
}

}  // namespace base64
