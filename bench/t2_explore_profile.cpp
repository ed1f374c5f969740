// Where a t2_explore run on the world draw list spends its time: the run's stages timed inside
// the process (wall time: the stages use every core), then the drift.json text, against the
// in-process t2_drift run.

#include <chrono>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "text_export_spike/drift_run.hpp"
#include "text_export_explorer/explore_json.hpp"
#include "text_export_explorer/explore_run.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_explorer/readers.hpp"

namespace tes = text_export_spike;

// The macro has to expand to a string literal: it is joined with the path at compile time, so the
// returned view points to static storage and stays valid for the whole process.
std::string_view tes::drawlist_path() { return QF_SOURCE_DIR "/tools/tessellation-bench/drawlist_world.json"; }

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main() {
  // Set before either run, so that both are timed under the same allocator setting.
  tes::keep_freed_memory();
  const auto ms = [](double s) { return s * 1000.0; };

  // The drift run goes first, so first-use costs that both runs share fall on it, and the ratio
  // printed below sets a cold run against a warmer one.
  const auto drift_start = Clock::now();
  const std::string failure = tes::run_drift(tes::labels, [](std::string_view) {});
  const double drift_seconds = seconds_since(drift_start);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 101;
  }

  // This start serves two figures: the label stage alone, and the whole explore run up to the end
  // of the JSON text. The whole therefore also holds the set-up between the stages, and the
  // printed stages need not add up to it.
  const auto start = Clock::now();
  const tes::LabelsResult labels = tes::labels();
  const double labels_seconds = seconds_since(start);
  if (!labels.ok()) {
    std::fprintf(stderr, "%s\n", labels.error.c_str());
    return 1;
  }
  tes::ExploreSettings settings;
  tes::SvgDocumentReader svg_reader(settings.fonts);
  // The array holds plain pointers, so the reader has to outlive the explore call.
  tes::DocumentReader* readers[] = {&svg_reader};
  tes::ExploreTimes times;
  const tes::ExploreResult run = tes::explore(labels.labels, settings, readers, {}, &times);
  if (!run.ok()) {
    std::fprintf(stderr, "%s\n", run.error.c_str());
    return 1;
  }
  const auto json_start = Clock::now();
  const std::string json =
      tes::drift_json(run.exploration, {std::string(tes::drawlist_path()), labels.labels.size(), labels.from_drawlist, {}, &settings, {}});
  const double json_seconds = seconds_since(json_start);
  const double explore_seconds = seconds_since(start);

  fmt::print("in-process t2_drift run: {:.1f} ms\n", ms(drift_seconds));
  fmt::print("in-process t2_explore run (no files): {:.1f} ms = {:.2f} x t2_drift\n", ms(explore_seconds),
             explore_seconds / drift_seconds);
  fmt::print("                                      wall        CPU\n");
  fmt::print("  reading the draw list and labels {:7.1f} ms\n", ms(labels_seconds));
  // The names are padded to one width to keep the columns aligned. CPU time above wall time means
  // work on several cores: 40 ms wall with 160 ms CPU is about four busy cores.
  for (const auto& [name, stage] : {std::pair<const char*, const tes::StageTime*>{"layout, row facts and documents ", &times.layout},
                                    {"SVG read-back and pairing        ", &times.read},
                                    {"drifts, causes and summaries     ", &times.measure}}) {
    fmt::print("  {}{:7.1f} ms {:7.1f} ms\n", name, ms(stage->wall), ms(stage->cpu));
  }
  fmt::print("  drift.json text ({:.1f} MB)       {:7.1f} ms\n", static_cast<double>(json.size()) / 1e6, ms(json_seconds));
  return 0;
}
