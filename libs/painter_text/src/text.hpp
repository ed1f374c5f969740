#pragma once
// Text helpers of the layout: UTF-8 decoding with byte offsets, and which format run a byte
// belongs to.

#include <cstdint>
#include <string_view>
#include <vector>

#include "painter_text/painter_text.hpp"

namespace painter_text::detail {

struct Scalar {
  char32_t chr = 0;
  std::uint32_t byte = 0;  // Offset of its first byte in the text.
  std::uint32_t run = 0;   // Index of its format run.
};

// Decodes UTF-8; every byte of an invalid or truncated sequence, an encoded surrogate or an
// overlong form reads as U+FFFD. Example: "a\xffb" -> 'a', U+FFFD, 'b'.
std::vector<Scalar> decode_utf8(std::string_view text);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t chr);

// The run a byte belongs to: the first run in list order whose range holds it, else the run
// with the greatest start at or before it, else run 0. With no runs at all, 0.
// Example: runs [0,3) and [5,9): byte 4 -> run 0, byte 6 -> run 1.
std::uint32_t run_at_byte(const std::vector<FormatRun>& runs, std::uint32_t byte);

// Sets `run` of every scalar.
void assign_runs(std::vector<Scalar>& scalars, const std::vector<FormatRun>& runs);

}  // namespace painter_text::detail
