// Where a t2_drift run spends its time, and the floor that any such run has to pay.
//
// Stages: the drift run itself, timed inside the process (reading the draw list and collecting
// labels, the painter's layout, writing the documents, reading them back, measuring).
// Floor: three simdjson DOM parses of the draw list (one per scale), plus for each of the six
// documents pugixml's parse of its text and one hb_shape call per kept row.

#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "floor.hpp"
#include "text_export_spike/drift.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/read_text_file.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace tes = text_export_spike;

std::string_view tes::drawlist_path() { return QF_SOURCE_DIR "/tools/tessellation-bench/drawlist_world.json"; }

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  tes::keep_freed_memory();
  tes::StageTimes stages;
  const auto run_start = Clock::now();
  const std::string failure = tes::run_drift(tes::labels, [](std::string_view) {}, &stages);
  const double run_seconds = seconds_since(run_start);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 101;
  }

  const tes::TextFileResult file = tes::read_text_file(std::string(tes::drawlist_path()));
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(file.text);
  double json_floor = 0.0;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) return 1;
    json_floor += seconds_since(start);
  }

  bench_floor::Shaper shaper;
  double document_floor_seconds = 0.0;
  std::size_t rows = 0;
  for (const float scale : {1.0f, 4.0f, 8.0f}) {
    const std::vector<tes::KeptRow> kept = bench_floor::world_kept_rows(scale);
    rows += kept.size();
    for (const tes::Pin pin : {tes::Pin::Free, tes::Pin::Pinned}) {
      const std::string document = tes::export_document(kept, pin);
      const auto start = Clock::now();
      shaper.bare_read(document, kept);
      document_floor_seconds += seconds_since(start);
    }
  }

  const double floor = json_floor + document_floor_seconds;
  const auto ms = [](double s) { return s * 1000.0; };
  fmt::print("in-process run: {:.1f} ms\n", ms(run_seconds));
  fmt::print("  reading draw lists and labels {:7.1f} ms\n", ms(stages.labels));
  fmt::print("  painter layout                {:7.1f} ms\n", ms(stages.layout));
  fmt::print("  writing documents             {:7.1f} ms\n", ms(stages.write));
  fmt::print("  SVG read-back                 {:7.1f} ms\n", ms(stages.read_back));
  fmt::print("  measuring                     {:7.1f} ms\n", ms(stages.measure));
  fmt::print("floor: {:.1f} ms\n", ms(floor));
  fmt::print("  3 simdjson DOM parses of {:.1f} MB {:7.1f} ms\n", static_cast<double>(file.text.size()) / 1e6,
             ms(json_floor));
  fmt::print("  6 pugixml parses + {} hb_shape calls {:7.1f} ms\n", 2 * rows, ms(document_floor_seconds));
  fmt::print("run / floor: {:.2f}\n", run_seconds / floor);
  return 0;
}
