/*
 * Lays out the sample table at two scales and prints one line per character with its left and
 * right edges, so two outputs can be compared as plain text.
 */
#include "text_export_spike/glyph_runs.hpp"

#include <fmt/format.h>

#include "text_base/utf8.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {

std::string golden_glyph_runs() {
  std::string out;
  for (const float scale : {1.0f, 8.0f}) {
    // One layouter serves every sample of a scale, and the next scale starts with a new one.
    Layouter layouter(true);
    for (std::size_t s = 0; s < SAMPLES.size(); ++s) {
      const Sample& sample = SAMPLES[s];
      const Label label{std::string(sample.text), sample.size, sample.wrap_width};
      fmt::format_to(std::back_inserter(out), "# scale {} sample {} size {}: {}\n", plain_float(scale), s,
                     plain_float(sample.size), quoted(sample.text));
      const std::vector<Row> rows = layouter.lay(label, 1.0f, scale);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        std::size_t at = 0;
        // Two counters run together: `at` counts bytes and `g` characters. For "éa" the passes
        // start at bytes 0 and 2 while g is 0 and 1, so each row needs an edge pair per code
        // point.
        for (std::size_t g = 0; at < row.text.size(); ++g) {
          const std::size_t start = at;
          text_base::utf8::decode_valid(row.text, at);
          fmt::format_to(std::back_inserter(out), "{} {} {} {} {} {}\n", plain_float(scale), s, r,
                         quoted(std::string_view(row.text).substr(start, at - start)), plain_float(row.glyph_left[g]),
                         plain_float(row.glyph_right[g]));
        }
      }
    }
  }
  return out;
}

}  // namespace text_export_spike
