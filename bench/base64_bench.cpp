// Throughput of the Base64 encoder on the embedded font, the input the SVG writer encodes for
// every document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base64/base64.hpp"
#include "quillfern_paint/font.hpp"

namespace {

void encode_embedded_font(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = base64::encode(quillfern_paint::ROBOTO);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(quillfern_paint::ROBOTO.size()));
}
BENCHMARK(encode_embedded_font);

}  // namespace

BENCHMARK_MAIN();
