// Throughput of the painter's text layout engine on the labels of the recorded world-map draw
// list and the samples, at the three display scales: cold (a new font set for every round, so
// faces, advances, kerning pairs and laid-out blocks are all measured anew) and warm (one font
// set whose faces and advances are known). Warm runs come three ways: with a pass per label,
// where a pass start drops every block the previous label did not use; with one pass per round,
// where every label comes from the block cache; and past the cache, into one reused block, as the
// text-export layouter lays labels out.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "painter_text/painter_text.hpp"
#include "quillfern_paint/font.hpp"
#include "text_export_spike/labels.hpp"

namespace {

const std::vector<text_export_spike::Label>& world_labels() {
  static const std::vector<text_export_spike::Label> labels = [] {
    const std::string path = QF_SOURCE_DIR "/tools/tessellation-bench/drawlist_world.json";
    auto result = text_export_spike::labels_from(path);
    if (!result.ok()) {
      fmt::print(stderr, "{}\n", result.error);
      std::exit(1);
    }
    return std::move(result.labels);
  }();
  return labels;
}

painter_text::FontSet make_fonts() {
  painter_text::FontSetup setup = painter_text::FontSetup::empty();
  setup.entries.emplace("roboto", painter_text::FontEntry::from_static(quillfern_paint::ROBOTO));
  setup.families[painter_text::Family::Proportional] = {"roboto"};
  return painter_text::FontSet(painter_text::EngineOptions{}, std::move(setup));
}

// Lays every label out once at each scale; returns the glyphs placed.
std::size_t lay_all(painter_text::FontSet& fonts, const std::vector<text_export_spike::Label>& labels,
                    bool pass_per_label) {
  std::size_t glyphs = 0;
  fonts.begin_pass(fonts.options());
  for (float ppp : {1.0f, 4.0f, 8.0f}) {
    for (const auto& label : labels) {
      if (pass_per_label) fonts.begin_pass(fonts.options());
      painter_text::Format format;
      format.size = label.size;
      auto request = painter_text::LayoutRequest::single(
          label.text, format, label.wrap_width.value_or(std::numeric_limits<float>::infinity()));
      glyphs += fonts.layout(std::move(request), true, ppp)->glyph_count();
    }
  }
  return glyphs;
}

void report(benchmark::State& state, std::size_t labels, std::size_t glyphs) {
  state.counters["labels/s"] = benchmark::Counter(static_cast<double>(labels), benchmark::Counter::kIsRate);
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}

void BM_layout_cold(benchmark::State& state) {
  const auto& labels = world_labels();
  std::size_t total_labels = 0, total_glyphs = 0;
  for (auto _ : state) {
    painter_text::FontSet fonts = make_fonts();
    total_glyphs += lay_all(fonts, labels, true);
    total_labels += 3 * labels.size();
  }
  report(state, total_labels, total_glyphs);
}
BENCHMARK(BM_layout_cold)->Unit(benchmark::kMillisecond);

void BM_layout_warm(benchmark::State& state) {
  const bool pass_per_label = state.range(0) != 0;
  const auto& labels = world_labels();
  painter_text::FontSet fonts = make_fonts();
  lay_all(fonts, labels, pass_per_label);
  std::size_t total_labels = 0, total_glyphs = 0;
  for (auto _ : state) {
    total_glyphs += lay_all(fonts, labels, pass_per_label);
    total_labels += 3 * labels.size();
  }
  report(state, total_labels, total_glyphs);
}
BENCHMARK(BM_layout_warm)->ArgName("pass_per_label")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_layout_uncached(benchmark::State& state) {
  const auto& labels = world_labels();
  painter_text::FontSet fonts = make_fonts();
  painter_text::Block block;
  auto lay_all_uncached = [&] {
    std::size_t glyphs = 0;
    for (float ppp : {1.0f, 4.0f, 8.0f}) {
      for (const auto& label : labels) {
        painter_text::Format format;
        format.size = label.size;
        const auto request = painter_text::LayoutRequest::single(
            label.text, format, label.wrap_width.value_or(std::numeric_limits<float>::infinity()));
        fonts.lay_out_uncached(request, ppp, block);
        glyphs += block.glyph_count();
      }
    }
    return glyphs;
  };
  lay_all_uncached();
  std::size_t total_labels = 0, total_glyphs = 0;
  for (auto _ : state) {
    total_glyphs += lay_all_uncached();
    total_labels += 3 * labels.size();
  }
  report(state, total_labels, total_glyphs);
}
BENCHMARK(BM_layout_uncached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
