// Prints the painter's glyph runs of the samples; scripts/regen_golden.sh keeps the reviewed copy.
#include <cstdio>

#include "text_export_spike/glyph_runs.hpp"

int main() {
  const std::string text = text_export_spike::golden_glyph_runs();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
