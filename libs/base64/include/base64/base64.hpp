#pragma once
// Base64 encoding with the standard alphabet (A-Z, a-z, 0-9, "+", "/"), "=" fill up to a
// multiple of four characters, and no line breaks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base64 {

// Number of characters that encode() writes for `byte_count` bytes: 4 for every started group
// of 3 bytes. So 0 -> 0, 1 -> 4, 3 -> 4, 4 -> 8.
constexpr std::size_t encoded_size(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

// Encodes `bytes` in one pass into a string sized once. "fo" -> "Zm8=", "foo" -> "Zm9v".
std::string encode(std::span<const std::uint8_t> bytes);

// Encodes the bytes of `text` as they are (no character conversion).
std::string encode(std::string_view text);

}  // namespace base64
