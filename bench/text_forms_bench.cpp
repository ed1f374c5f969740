// Cost of the number and string forms that the SVG writer and the report use per element.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text_export_spike/text_forms.hpp"

namespace {

// Gives the same 1024 positive values on every run, spread over several magnitudes: 0.013, then
// 0.013 * 1.37 + 0.5 = 0.518, then about 1.21. A value above 5000 drops by 4999, so none returned
// exceeds 5000.
std::vector<float> sample_floats() {
  std::vector<float> values;
  float v = 0.013f;
  for (int i = 0; i < 1024; ++i) {
    values.push_back(v);
    v = v * 1.37f + 0.5f;
    if (v > 5000.0f) v -= 4999.0f;
  }
  return values;
}

void plain_float(benchmark::State& state) {
  const std::vector<float> values = sample_floats();
  for (auto _ : state) {
    for (const float v : values) benchmark::DoNotOptimize(text_export_spike::plain_float(v));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(plain_float);

void quoted_label(benchmark::State& state) {
  // Mixes ASCII with multi-byte characters, a no-break space and a combining accent. The
  // throughput below counts UTF-8 bytes, not characters.
  const std::string label = "Thành phố Hồ Chí Minh\u00a0· Reykjavi\u0301k · 東京";
  for (auto _ : state) benchmark::DoNotOptimize(text_export_spike::quoted(label));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * label.size()));
}
BENCHMARK(quoted_label);

// The SVG writer's escaping of every element's text, appended to one document.
void escaped_texts(benchmark::State& state) {
  const std::vector<std::string> texts = {"Buenos Aires", "S\u00e3o Paulo", "office hours", "a & b < c",
                                          "Die Welt \u00b7 Le monde \u00b7 \u4e16\u754c", "Lagos 2024"};
  std::string out;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Clearing keeps the string's capacity, so after the first iterations the loop times the
    // escaping and appending, not allocation.
    out.clear();
    for (const std::string& text : texts) text_export_spike::append_escaped_text(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the input bytes of one iteration, not the longer output that escaping "&" and "<"
  // gives.
  for (const std::string& text : texts) bytes += static_cast<std::int64_t>(text.size());
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(escaped_texts);

}  // namespace

BENCHMARK_MAIN();
