/*
 * Decodes UTF-8 into scalars that keep their byte offset, then looks each offset up in the format
 * runs to give the scalar its run.
 */
#include "text.hpp"

#include "text_base/utf8.hpp"

namespace painter_text::detail {

void scalars_of(std::string_view text, std::vector<Scalar>& scalars) {
  scalars.clear();
  scalars.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // Read before decode, which moves `at` past the bytes it consumes.
    const auto byte = static_cast<std::uint32_t>(at);
    scalars.push_back({text_base::utf8::decode(text, at), byte, 0});
  }
}

std::uint32_t run_at_byte(const std::vector<FormatRun>& runs, std::uint32_t byte) {
  std::uint32_t before = 0;
  bool have_before = false;
  std::size_t before_start = 0;
  for (std::uint32_t k = 0; k < runs.size(); ++k) {
    const FormatRun& run = runs[k];
    if (run.byte_begin <= byte && byte < run.byte_end) return k;
    // Strict, so of two runs with the same start the earlier stays the fallback. Runs [0,3) and
    // [5,9), byte 12: run 1 replaces run 0, as 5 > 0.
    if (run.byte_begin <= byte && (!have_before || run.byte_begin > before_start)) {
      before = k, before_start = run.byte_begin, have_before = true;
    }
  }
  return before;
}

void assign_runs(std::vector<Scalar>& scalars, const std::vector<FormatRun>& runs) {
  if (runs.size() <= 1) return;  // Every scalar keeps run 0.
  for (Scalar& s : scalars) s.run = run_at_byte(runs, s.byte);
}

}  // namespace painter_text::detail
