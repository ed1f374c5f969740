// Where a t2_drift run spends its time, and the floor that any such run has to pay.
//
// Run: the drift run of t2_drift, once and cold, first thing in the process after the same
// allocator setting, timed in the process as a whole and by stage (reading the draw list and
// collecting labels, the painter's layout, writing the documents, reading them back, measuring).
// It pays what the program pays: first allocations, page faults, the engines' first-use tables.
//
// Floor: the least that the run's bare work costs, warm. Its components: three simdjson DOM
// parses of the draw list (one per scale), then for each of the six documents pugixml's parse of
// its text and one hb_shape call per kept row. Every component runs once untimed (the parser's
// buffers, page faults, HarfBuzz's lazily loaded tables), then REPETITIONS times timed; each
// component's figure is the median of its repetitions, and the floor is their sum.
//
// Beside the floor, not in it: the bare hinting work of the painter's layout (bench_floor::
// HintedLoads, one per scale), warmed up and timed the same way. The floor leaves the layout out;
// this tells what the least of it costs.
//
// Output: one "name milliseconds" pair a line (bench/t2_drift_run.sh gathers them over several
// processes), in this order:
//   run  stage.labels  stage.layout  stage.write  stage.read_back  stage.measure
//   floor  floor.json  floor.xml  floor.shaping  hinting
// and the counts "json.megabytes", "documents", "rows" (the number of hb_shape calls),
// "hinting.ppems" and "hinting.loads".

#include <simdjson.h>

#include <algorithm>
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

constexpr int REPETITIONS = 7;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One document of the floor: its text and the rows that it holds.
struct FloorDocument {
  std::string text;
  std::vector<tes::KeptRow> kept;
};

// The seconds of one pass over each floor component.
struct FloorPass {
  double json = 0.0;
  double xml = 0.0;
  double shaping = 0.0;
  double hinting = 0.0;  // Not in the floor.
};

bool floor_pass(simdjson::dom::parser& parser, const simdjson::padded_string& draw_list,
                const std::vector<FloorDocument>& documents, bench_floor::Shaper& shaper,
                std::vector<bench_floor::HintedLoads>& hinted, FloorPass& pass) {
  for (const float scale [[maybe_unused]] : tes::SCALES) {
    const auto start = Clock::now();
    simdjson::dom::element root;
    if (parser.parse(draw_list).get(root) != simdjson::SUCCESS) return false;
    pass.json += seconds_since(start);
  }
  for (const FloorDocument& document : documents) {
    auto start = Clock::now();
    if (!bench_floor::Shaper::parse_xml(document.text)) return false;
    pass.xml += seconds_since(start);
    start = Clock::now();
    shaper.shape_rows(document.kept);
    pass.shaping += seconds_since(start);
  }
  for (bench_floor::HintedLoads& loads : hinted) {
    const auto start = Clock::now();
    if (loads.run() == 0) return false;
    pass.hinting += seconds_since(start);
  }
  return true;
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

  // The inputs of the floor, built outside every timing.
  const tes::TextFileResult file = tes::read_text_file(std::string(tes::drawlist_path()));
  if (!file.ok()) {
    std::fprintf(stderr, "%s\n", file.error.c_str());
    return 1;
  }
  const simdjson::padded_string draw_list(file.text);
  std::vector<FloorDocument> documents;
  std::vector<bench_floor::HintedLoads> hinted;
  std::size_t rows = 0, ppems = 0, loads = 0;
  for (const float scale : tes::SCALES) {
    const std::vector<tes::KeptRow> kept = bench_floor::world_kept_rows(scale);
    hinted.emplace_back(kept, scale);
    ppems += hinted.back().ppems();
    loads += hinted.back().loads();
    for (const tes::Pin pin : tes::MODES) {
      documents.push_back({tes::export_document(kept, pin), kept});
      rows += kept.size();
    }
  }

  simdjson::dom::parser parser;
  bench_floor::Shaper shaper;
  FloorPass warm_up;
  std::vector<double> json, xml, shaping, hinting;
  for (int i = 0; i <= REPETITIONS; ++i) {
    FloorPass pass;
    if (!floor_pass(parser, draw_list, documents, shaper, hinted, i == 0 ? warm_up : pass)) {
      std::fprintf(stderr, "a floor pass failed\n");
      return 1;
    }
    if (i == 0) continue;
    json.push_back(pass.json);
    xml.push_back(pass.xml);
    shaping.push_back(pass.shaping);
    hinting.push_back(pass.hinting);
  }

  const auto print = [](std::string_view name, double seconds) { fmt::print("{} {:.2f}\n", name, seconds * 1000.0); };
  print("run", run_seconds);
  print("stage.labels", stages.labels);
  print("stage.layout", stages.layout);
  print("stage.write", stages.write);
  print("stage.read_back", stages.read_back);
  print("stage.measure", stages.measure);
  print("floor", median(json) + median(xml) + median(shaping));
  print("floor.json", median(json));
  print("floor.xml", median(xml));
  print("floor.shaping", median(shaping));
  print("hinting", median(hinting));
  fmt::print("json.megabytes {:.1f}\ndocuments {}\nrows {}\nhinting.ppems {}\nhinting.loads {}\n",
             static_cast<double>(file.text.size()) / 1e6, documents.size(), rows, ppems, loads);
  return 0;
}
