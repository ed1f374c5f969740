#include "base64/base64.hpp"

namespace base64 {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out(encoded_size(bytes.size()), '=');
  char* dst = out.data();
  const std::uint8_t* src = bytes.data();
  const std::size_t whole = bytes.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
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

}  // namespace base64
