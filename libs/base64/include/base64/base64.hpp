#pragma once
// Base64 encoding with the standard alphabet (A-Z, a-z, 0-9, "+", "/"), "=" fill up to a
// multiple of four characters, and no line breaks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base64 {

// Number of characters that encode() writes for `byte_count` bytes: 4 for every started group
// of 3 bytes. So 0 -> 0, 1 -> 4, 3 -> 4, 4 -> 8.
constexpr std::size_t encoded_size(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

// Encodes `bytes` in one pass into a string sized once. "fo" -> "Zm8=", "foo" -> "Zm9v".
// Six bytes become eight characters at a time, through a table of the two characters of every
// 12-bit value.
std::string encode(std::span<const std::uint8_t> bytes);

// Encodes the bytes of `text` as they are (no character conversion).
std::string encode(std::string_view text);

// Decodes what encode() writes, strictly: the standard alphabet only, a length that is a multiple
// of four, "=" only as the fill of the last group (one or two of them), and zero bits in what the
// fill leaves over, so that every byte string has exactly one accepted text. "Zm8=" -> "fo".
// The failures, offsets counting from 0:
//   "length 5 is not a multiple of 4"          "Zm9vY"
//   "invalid character 0x2D at offset 2"        "Zm-v" (a byte outside the alphabet, in hex)
//   "misplaced fill at offset 1"                "Z=8=" (fill in the first half of a group)
//   "misplaced fill at offset 2"                "Zg==Zm8=" (fill before the last group), "Zg=A"
//   "nonzero bits under the fill at offset 1"   "Zh==" (decodes to "f" only with "Zg==")
struct DecodeResult {
  std::vector<std::uint8_t> bytes;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};
DecodeResult decode(std::string_view text);

}  // namespace base64
