#pragma once
// Text helpers of the layout: the scalars of a text with their byte offsets, and which format run
// a byte belongs to.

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

// The scalars of UTF-8 text, read leniently (text_base::utf8::decode): every byte that does not
// begin a well-formed sequence reads as U+FFFD. Example: "a\xffb" -> 'a', U+FFFD, 'b'. Every
// scalar's run is 0. Replaces what `scalars` held.
void scalars_of(std::string_view text, std::vector<Scalar>& scalars);

// The run a byte belongs to: the first run in list order whose range holds it, else the run
// with the greatest start at or before it, else run 0. With no runs at all, 0.
// Example: runs [0,3) and [5,9): byte 4 -> run 0, byte 6 -> run 1.
std::uint32_t run_at_byte(const std::vector<FormatRun>& runs, std::uint32_t byte);

// Sets `run` of every scalar.
void assign_runs(std::vector<Scalar>& scalars, const std::vector<FormatRun>& runs);

}  // namespace painter_text::detail
