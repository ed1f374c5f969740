#pragma once
// The explorer's run: for each display scale the labels laid out by the painter (kept_rows), and
// for each export mode the document written, read by every reader, measured and summarised.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text_export_spike/explore_model.hpp"
#include "text_export_spike/font_data.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/readers.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {

struct ExploreSettings {
  std::vector<float> scales = {1.0f, 4.0f, 8.0f};
  std::vector<Pin> modes = {Pin::Free, Pin::Pinned, Pin::Glyphs};
  FontData font = FontData::embedded();
  // Where the documents are written (as document_name() in it) before they are read; empty: they
  // are only read.
  std::string documents_dir;
};

// Where a run stands, handed out as it goes.
struct Progress {
  enum class Stage { Layout, Read, Measure };
  float scale = 1.0f;
  std::optional<Pin> mode;  // none while laying out and reading
  Stage stage = Stage::Layout;
  std::size_t done = 0;   // labels laid out, documents read (one per reader) or rows measured
  std::size_t total = 0;
};

// Seconds spent in each stage of a run, summed over scales and modes.
struct ExploreTimes {
  double layout = 0.0;     // the painter's layout, and the rows' painter positions and facts
  double write = 0.0;      // writing the documents, and storing them
  double read = 0.0;       // the readers' work, pairing included
  double measure = 0.0;    // drifts, causes and summaries
};

// Everything a run found.
struct Exploration {
  std::vector<std::string> readers;  // the readers' names, in run order
  std::vector<ScaleResult> scales;   // in run order
};

struct ExploreResult {
  Exploration exploration;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};

// Runs the scales and modes of `settings` over the labels. readers[0] must be the SVG reader of
// the run's font (the causes come from its layout); the others are measured beside it. Per scale,
// every mode's document is written first, then each reader reads them (a reader that
// reads_concurrently() on as many threads as there are cores), then they are measured. `progress`
// is called often (every stage, and every few hundred rows); when it returns false the run stops
// with the error "interrupted". Other failures: a document that cannot be written ("cannot write
// {file}: {reason}"), a reader's error ("{reader}: {error}"), or a reader that breaks its contract
// ("{reader}: read {n} elements of {m}", "{reader}: element {i} has {n} characters, not {m}").
// With `times`, the stages are timed.
ExploreResult explore(std::span<const Label> labels, const ExploreSettings& settings,
                      std::span<DocumentReader* const> readers,
                      const std::function<bool(const Progress&)>& progress = {}, ExploreTimes* times = nullptr);

}  // namespace text_export_spike
