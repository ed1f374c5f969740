// Throughput of the draw-list reader, building every DrawOp or visiting each one as it is read,
// against a DOM parse of the same bytes by simdjson, on the recorded world-map draw list.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "quillfern_paint/record.hpp"
#include "text_export_spike/read_text_file.hpp"

namespace {

// Reads the file on the first call and keeps it for the whole program. Each benchmark makes that
// call before its timed loop, so the disk read is not measured and all of them work on the same
// bytes. An unreadable file ends the program with status 1.
const std::string& draw_list_text() {
  static const std::string text = [] {
    const std::string path = QF_SOURCE_DIR "/tools/tessellation-bench/drawlist_world.json";
    auto file = text_export_spike::read_text_file(path);
    if (!file.ok()) {
      fmt::print(stderr, "{}: {}\n", path, file.error);
      std::exit(1);
    }
    // The text is a member of a local, not a local itself, so without the move the return would
    // copy it.
    return std::move(file.text);
  }();
  return text;
}

void BM_read_draw_list(benchmark::State& state) {
  const std::string& text = draw_list_text();
  std::size_t ops = 0;
  for (auto _ : state) {
    auto result = quillfern_paint::read_draw_list(text);
    if (!result.ok()) {
      state.SkipWithError(result.error.c_str());
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      return;
    }
    // Overwritten every round, so the counter shows the operations of one reading, not a sum.
    ops = result.ops.size();
    benchmark::DoNotOptimize(result.ops.data());
  }
  state.counters["operations"] = static_cast<double>(ops);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_read_draw_list)->Unit(benchmark::kMillisecond);

// Visiting every operation, or (the labels stage of t2_drift) only the texts, the other
// operations checked.
using Visit = std::string (*)(std::string_view, const std::function<void(const quillfern_paint::DrawOp&)>&);

// The visitor is a template argument, so one loop times both functions.
template <Visit VISIT>
void visit_benchmark(benchmark::State& state) {
  const std::string& text = draw_list_text();
  std::size_t ops = 0;
  for (auto _ : state) {
    // Without this reset the count would grow with the number of iterations.
    ops = 0;
    const std::string error = VISIT(text, [&](const quillfern_paint::DrawOp& op) {
      benchmark::DoNotOptimize(&op);
      ++ops;
    });
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["operations"] = static_cast<double>(ops);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_visit_draw_list(benchmark::State& state) { visit_benchmark<quillfern_paint::visit_draw_list>(state); }
BENCHMARK(BM_visit_draw_list)->Unit(benchmark::kMillisecond);

void BM_visit_draw_list_texts(benchmark::State& state) {
  visit_benchmark<quillfern_paint::visit_draw_list_texts>(state);
}
BENCHMARK(BM_visit_draw_list_texts)->Unit(benchmark::kMillisecond);

void BM_simdjson_dom(benchmark::State& state) {
  // simdjson reads past the end of its input, so it needs a padded copy, made here once and
  // untimed. The padding is not part of size().
  const simdjson::padded_string padded(draw_list_text());
  // Reused by every round, so its buffers are not allocated anew each time.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson parse failed");
      return;
    }
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * padded.size()));
}
BENCHMARK(BM_simdjson_dom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
