#pragma once
// The explorer's run: for each display scale the labels laid out by the painter (kept_rows), and
// for each export mode the document written, read by every reader, measured and summarised.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "text_export_explorer/explore_model.hpp"
#include "text_export_explorer/font_embedding.hpp"
#include "text_export_spike/font_data.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_explorer/readers.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {

struct ExploreSettings {
  std::vector<float> scales = {1.0f, 4.0f, 8.0f};
  std::vector<Pin> modes = {Pin::Free, Pin::Pinned, Pin::Glyphs};
  // The fonts, in fallback order: the painter, the documents and every reader take them all.
  FontChain fonts = {FontData::embedded()};
  // What each document carries of them (font_embedding.hpp).
  Embed embed = Embed::Subset;
  // Where the documents are written (as document_name() in it) before they are read: each is then
  // held only while it is read, read back from its file. Empty: they are only read, from memory.
  std::string documents_dir;
  // Whether the rows keep every reader's clusters (ReaderRow::clusters) once the causes are taken
  // from them. Nothing else reads them, so a large run drops them: they take more room than the
  // positions they give.
  bool keep_clusters = true;
  // Per label given to explore(): where it came from (LabelsResult::operations), for the reports
  // of labels that are not exported; empty when not known.
  std::vector<std::size_t> label_operations;
};

// A label that no document can hold: its text has a character that XML cannot carry
// (first_non_xml_character). It is not laid out, exported or measured; the rest of the run is.
struct NotExported {
  std::size_t label = 0;                // index into the labels given to explore()
  std::size_t operation = SAMPLE_LABEL;  // its draw-list operation, when the settings tell it
  std::string text;
  char32_t character = 0;  // the first character XML cannot carry

  bool operator==(const NotExported&) const = default;
};

// Where a run stands, handed out as it goes: the stage, how many of its items (scales laid out,
// documents read by the reader at work, scales measured) are done, and the one just reported
// ("scale 4: 5173 rows", "scale4_pinned.svg", "scale 4"; empty at a stage's start); in stage
// Read the name of the reader at work.
struct Progress {
  enum class Stage { Layout, Read, Measure };
  Stage stage = Stage::Layout;
  std::size_t done = 0;
  std::size_t total = 0;
  std::string item;
  std::string reader;
};

// Seconds spent in each stage of a run: wall time, and the CPU time of all the process's threads.
struct StageTime {
  double wall = 0.0;
  double cpu = 0.0;
};
struct ExploreTimes {
  StageTime layout;   // the painter's layout, the rows' positions and facts, writing the documents
  StageTime read;     // the readers' work, pairing included
  StageTime measure;  // drifts, causes and summaries
};

// How many characters of the exported labels a font draws, and how many distinct ones: the
// first font of the chain that has a character draws it.
struct FontUse {
  std::uint64_t characters = 0;
  std::uint64_t distinct = 0;
  std::vector<char32_t> first;  // the first few distinct ones, in the order met

  bool operator==(const FontUse&) const = default;
};

// What a run was asked, as its reports (drift.json, the report page) name it.
struct RunDescription {
  std::string drawlist;             // the draw list's path as given
  std::size_t labels = 0;           // all labels given to the run
  std::size_t drawlist_labels = 0;  // of them the draw list's; the others are samples
  // Per font of the run's chain: the file as given ("FILE" or "FILE#N"), empty for the embedded
  // font.
  std::vector<std::string> font_files;
  const ExploreSettings* settings = nullptr;  // the run's fonts, modes and embedding
  std::string date;                           // when the run was made, as the page shows it
  float tolerance = 0.5f;                     // of the verdict (explore_verdict.hpp), in px
};

// Everything a run found.
struct Exploration {
  std::vector<std::string> readers;          // the readers' names, in run order
  std::vector<std::string> reader_versions;  // DocumentReader::version() after the reading
  std::vector<ScaleResult> scales;   // in run order
  std::vector<NotExported> not_exported;  // in label order
  std::vector<FontUse> font_use;  // per font of the chain
  FontUse no_font;                // the characters no font has (the painter draws a replacement glyph)
};

struct ExploreResult {
  Exploration exploration;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};

// Runs the scales and modes of `settings` over the labels that can be exported (the others are
// listed in Exploration::not_exported), in three stages:
//   1. every scale laid out (kept_rows), its rows' painter positions and facts taken, and its
//      documents written;
//   2. every reader reads every document, but a document identical to an earlier scale's is not
//      read again (its placements are taken over: a free document does not depend on the scale
//      once the rows are the same);
//   3. every scale measured: drifts, causes, summaries.
// Stages 1 and 3 run the scales side by side on as many threads as there are cores, stage 2 the
// documents, for a reader that reads_concurrently(). Each free and pinned document also gets
// t2_drift's figures (ModeResult::t2_drift): measure() of the scale's rows and the SVG reader's
// glyphs. readers[0] must be the SVG reader of the
// run's font (the causes come from its layout); the others are measured beside it. `progress` is
// called on the calling thread only, at every stage's start and after every item; when it returns
// false the run stops with the error "interrupted". Other failures: a document that cannot be
// written ("cannot write {file}: {reason}"), a reader's error ("{reader}: {error}"), or a reader
// that breaks its contract ("{reader}: read {n} elements of {m}", "{reader}: element {i} has {n}
// characters, not {m}"). With `times`, the stages are timed.
ExploreResult explore(std::span<const Label> labels, const ExploreSettings& settings,
                      std::span<DocumentReader* const> readers,
                      const std::function<bool(const Progress&)>& progress = {}, ExploreTimes* times = nullptr);

}  // namespace text_export_spike
