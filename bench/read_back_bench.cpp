// The read-back of a full export document of the world draw list's rows (scale 4, pinned), against
// the bare work any reader must do on the same document: pugixml's parse of its text plus one
// hb_shape call per row.

#include <benchmark/benchmark.h>

#include "floor.hpp"
#include "text_export_spike/read_back.hpp"

namespace tes = text_export_spike;

std::string_view tes::drawlist_path() { return QF_SOURCE_DIR "/tools/tessellation-bench/drawlist_world.json"; }

namespace {

struct World {
  std::vector<tes::KeptRow> kept = bench_floor::world_kept_rows(4.0f);
  std::string document = tes::export_document(kept, tes::Pin::Pinned);
};

const World& world() {
  static const World w;
  return w;
}

void BM_ReadBack(benchmark::State& state) {
  const World& w = world();
  for (auto _ : state) {
    const tes::ReadBackResult read = tes::read_back(w.document, w.kept.size());
    if (!read.ok()) state.SkipWithError("the document did not read back");
    benchmark::DoNotOptimize(read.rows);
  }
  state.counters["rows"] = static_cast<double>(w.kept.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.document.size()));
}
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond);

void BM_BareWork(benchmark::State& state) {
  const World& w = world();
  bench_floor::Shaper shaper;
  for (auto _ : state) benchmark::DoNotOptimize(shaper.bare_read(w.document, w.kept));
  state.counters["rows"] = static_cast<double>(w.kept.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.document.size()));
}
BENCHMARK(BM_BareWork)->Unit(benchmark::kMillisecond);

}  // namespace

// With the allocator setting of the drift programs, so that both sides are measured as a run
// meets them.
int main(int argc, char** argv) {
  tes::keep_freed_memory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
