// Cost of cutting the embedded Roboto down to the text of a document, as the explorer does for
// every document it writes: the world draw list's labels (467 distinct characters) with the axes
// kept and pinned at the default instance, and one short label, which shows the cost every
// document pays whatever its text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "font_subset/font_subset.hpp"
#include "quillfern_paint/font.hpp"
#include "text_export_spike/labels.hpp"

namespace {

// Every label of the world draw list and the samples, one line each.
const std::string& world_text() {
  static const std::string text = [] {
    auto result = text_export_spike::labels_from(QF_SOURCE_DIR "/tools/tessellation-bench/drawlist_world.json");
    if (!result.ok()) {
      fmt::print(stderr, "{}\n", result.error);
      std::exit(1);
    }
    std::string joined;
    for (const auto& label : result.labels) {
      joined += label.text;
      joined += '\n';
    }
    return joined;
  }();
  return text;
}

void subset(benchmark::State& state, const std::string& text, bool pin) {
  font_subset::Options options;
  options.pin_axes_to_default = pin;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const font_subset::Result result = font_subset::subset(quillfern_paint::ROBOTO, 0, text, options);
    if (!result.ok()) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    bytes = result.bytes.size();
    benchmark::DoNotOptimize(result.bytes.data());
  }
  state.counters["subset_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(quillfern_paint::ROBOTO.size()));
}

void subset_world_labels(benchmark::State& state) { subset(state, world_text(), false); }
BENCHMARK(subset_world_labels)->Unit(benchmark::kMillisecond);

void subset_world_labels_pinned(benchmark::State& state) { subset(state, world_text(), true); }
BENCHMARK(subset_world_labels_pinned)->Unit(benchmark::kMillisecond);

void subset_one_label(benchmark::State& state) { subset(state, "office affinity", false); }
BENCHMARK(subset_one_label)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
