#include "text_export_explorer/explore_run.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include <fmt/format.h>

#include "text_export_spike/drift.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/read_text_file.hpp"
#include "text_export_spike/text_forms.hpp"
#include "text_export_explorer/tasks.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Adds the wall and CPU time from its construction to `stop` (or its end) to one stage, when
// timing is asked for.
class StageTimer {
 public:
  StageTimer(ExploreTimes* times, StageTime ExploreTimes::*stage)
      : times_(times), stage_(stage), cpu_start_(times ? process_cpu_seconds() : 0.0) {}
  ~StageTimer() { stop(); }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;
  void stop() {
    if (times_ == nullptr) return;
    (times_->*stage_).wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    (times_->*stage_).cpu += process_cpu_seconds() - cpu_start_;
    times_ = nullptr;
  }

 private:
  ExploreTimes* times_;
  StageTime ExploreTimes::*stage_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double cpu_start_;
};

// Checks that a reader gave one row per element, each with one entry per character.
std::string contract_error(const DocumentReader& reader, const ReadResult& read, std::span<const ExploreRow> rows) {
  if (read.rows.size() != rows.size()) {
    return fmt::format("{}: read {} elements of {}", reader.name(), read.rows.size(), rows.size());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReaderRow& placed = read.rows[i];
    const std::size_t chars = rows[i].painter_x.size();
    if (placed.x.size() != chars || placed.state.size() != chars) {
      return fmt::format("{}: element {} has {} characters, not {}", reader.name(), i, placed.x.size(), chars);
    }
  }
  return {};
}

// One scale between its stages: the painter's rows and the documents, kept until measured.
struct ScaleWork {
  std::vector<KeptRow> kept;
  std::vector<RowFacts> facts;
  // Per mode, until read: the document's text, or nothing once it is written to its file (read
  // back from there when it is read, so that a large run does not hold every document at once).
  std::vector<std::string> documents;
  std::vector<std::size_t> document_hashes;  // per mode, of the text
  std::vector<ExportDocument> to_read;  // per mode
  // Per mode: the scale whose reading of an identical document this scale takes over (itself
  // when it reads its own).
  std::vector<std::size_t> source;
  std::vector<std::vector<ReadResult>> reads;  // per reader, per mode
  std::string error;                           // of laying out or writing
};

// Lays a scale out and writes its documents.
void prepare(ScaleWork& w, ScaleResult& out, std::span<const Label> labels, const ExploreSettings& settings,
             FontEmbedder& embedder) {
  const std::size_t modes = settings.modes.size();
  // A coverage of its own: its cache of advances is not shared between threads.
  const FontCoverage coverage(settings.fonts);
  Layouter layouter(true, settings.fonts);
  w.kept = kept_rows(labels, layouter, out.scale);
  out.rows.reserve(w.kept.size());
  w.facts.reserve(w.kept.size());
  for (const KeptRow& row : w.kept) {
    out.rows.push_back(painter_row(row));
    out.rows.back().modes.resize(modes);
    w.facts.push_back(row_facts(row, out.rows.back().groups, coverage));
  }
  const FontEmbedder::Fonts fonts = embedder.fonts_for(w.kept, coverage);
  if (!fonts.ok()) {
    w.error = fonts.error;
    return;
  }
  std::uint64_t font_bytes = 0;
  for (const FontData& font : fonts.fonts) font_bytes += font.bytes().size();
  w.documents.resize(modes);
  w.document_hashes.resize(modes);
  w.to_read.resize(modes);
  out.modes.resize(modes);
  for (std::size_t m = 0; m < modes; ++m) {
    ModeResult& mode_result = out.modes[m];
    mode_result.mode = settings.modes[m];
    mode_result.document = document_name(out.scale, mode_result.mode);
    w.documents[m] = export_document(w.kept, mode_result.mode, fonts.fonts);
    mode_result.document_bytes = w.documents[m].size();
    w.document_hashes[m] = std::hash<std::string_view>()(w.documents[m]);
    mode_result.font_bytes = font_bytes;
    w.to_read[m] = {mode_result.document, w.documents[m], {}};
    if (!settings.documents_dir.empty()) {
      w.to_read[m].file = settings.documents_dir + "/" + mode_result.document;
      const std::string error = write_whole_file(w.to_read[m].file, w.documents[m]);
      if (!error.empty()) {
        w.error = fmt::format("cannot write {}: {}", w.to_read[m].file, error);
        return;
      }
      w.to_read[m].text = {};
      std::string().swap(w.documents[m]);
    }
  }
}

// Measures a scale: every reader's placements against the painter, the summaries (the causes are
// taken when the SVG reader reads).
// Placements taken over from another scale are copied; a scale's own are moved unless a later
// scale takes them over too.
std::string measure_scale(std::size_t s, std::vector<ScaleWork>& work, std::vector<ScaleResult>& scales,
                          std::span<DocumentReader* const> readers, const ExploreSettings& settings) {
  ScaleWork& w = work[s];
  ScaleResult& out = scales[s];
  const std::size_t modes = settings.modes.size();
  for (std::size_t r = 0; r < readers.size(); ++r) {
    for (std::size_t m = 0; m < modes; ++m) {
      ReadResult& read = work[w.source[m]].reads[r][m];
      if (!read.ok()) return fmt::format("{}: {}", readers[r]->name(), read.error);
      if (std::string error = contract_error(*readers[r], read, out.rows); !error.empty()) return error;
      bool shared = w.source[m] != s;
      for (std::size_t later = s + 1; later < work.size(); ++later) shared = shared || work[later].source[m] == s;
      for (std::size_t i = 0; i < out.rows.size(); ++i) {
        ExploreRow& row = out.rows[i];
        ReaderRow placed = shared ? read.rows[i] : std::move(read.rows[i]);
        row.modes[m].readers.push_back(measure_row(row, std::move(placed)));
      }
    }
  }
  for (std::size_t m = 0; m < modes; ++m) {
    for (std::size_t r = 0; r < readers.size(); ++r) out.modes[m].readers.push_back(summarise(out.rows, m, r));
  }
  return {};
}

// The labels that a document can hold, in order; those it cannot go to `not_exported`. The
// labels are copied only when some are left out.
std::span<const Label> exportable_labels(std::span<const Label> labels, const ExploreSettings& settings,
                                         std::vector<Label>& kept, std::vector<NotExported>& not_exported) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::optional<char32_t> bad = first_non_xml_character(labels[i].text);
    if (!bad) continue;
    const std::size_t operation = i < settings.label_operations.size() ? settings.label_operations[i] : SAMPLE_LABEL;
    not_exported.push_back({i, operation, labels[i].text, *bad});
  }
  if (not_exported.empty()) return labels;
  kept.reserve(labels.size() - not_exported.size());
  std::size_t next_out = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (next_out < not_exported.size() && not_exported[next_out].label == i) {
      ++next_out;
    } else {
      kept.push_back(labels[i]);
    }
  }
  return kept;
}

}  // namespace

namespace {

// One run of explore(), stage by stage. Each stage returns an error, "interrupted" when progress
// said stop, or nothing.
class ExploreRun {
 public:
  ExploreRun(std::span<const Label> labels, const ExploreSettings& settings, std::span<DocumentReader* const> readers,
             const std::function<bool(const Progress&)>& progress, ExploreTimes* times, Exploration& out)
      : labels_(labels), settings_(settings), readers_(readers), progress_(progress), times_(times),
        outs_(out.scales), work_(settings.scales.size()), embedder_(settings.fonts, settings.embed) {
    outs_.resize(settings.scales.size());
    for (std::size_t s = 0; s < outs_.size(); ++s) outs_[s].scale = settings.scales[s];
  }

  // Every scale laid out and its documents written, the scales side by side.
  std::string lay_out() {
    StageTimer timer(times_, &ExploreTimes::layout);
    const std::size_t scales = outs_.size();
    if (!go_on({Progress::Stage::Layout, 0, scales, {}, {}}) ||
        !run_tasks(
            scales, true, [&](std::size_t s) { prepare(work_[s], outs_[s], labels_, settings_, embedder_); },
            [&](std::size_t done, std::size_t s) {
              return go_on({Progress::Stage::Layout, done, scales,
                            fmt::format("scale {}: {} rows", plain_float(outs_[s].scale), outs_[s].rows.size()), {}});
            })) {
      return "interrupted";
    }
    for (const ScaleWork& w : work_) {
      if (!w.error.empty()) return w.error;
    }
    share_identical_documents();
    return {};
  }

  // Every reader reads every document that needs reading: all at once where it can. The next
  // reader gets ready meanwhile, and each one is done once it has read its documents.
  std::string read() {
    StageTimer timer(times_, &ExploreTimes::read);
    for (std::size_t r = 0; r < readers_.size(); ++r) {
      if (r + 1 < readers_.size()) readers_[r + 1]->prepare();
      std::string error = read_with(r);
      readers_[r]->finish();
      if (!error.empty()) return error;
    }
    // The causes and t2_drift's figures are taken: the painter's rows are done with.
    for (ScaleWork& w : work_) {
      w.to_read.clear();
      w.documents.clear();
      std::vector<KeptRow>().swap(w.kept);
      std::vector<RowFacts>().swap(w.facts);
    }
    return {};
  }

  // Every scale measured, side by side.
  std::string measure_all() {
    StageTimer timer(times_, &ExploreTimes::measure);
    const std::size_t scales = outs_.size();
    std::vector<std::string> errors(scales);
    if (!go_on({Progress::Stage::Measure, 0, scales, {}, {}}) ||
        !run_tasks(
            scales, true, [&](std::size_t s) { errors[s] = measure_scale(s, work_, outs_, readers_, settings_); },
            [&](std::size_t done, std::size_t s) {
              return go_on(
                  {Progress::Stage::Measure, done, scales, fmt::format("scale {}", plain_float(outs_[s].scale)), {}});
            })) {
      return "interrupted";
    }
    for (const std::string& error : errors) {
      if (!error.empty()) return error;
    }
    return {};
  }

 private:
  bool go_on(const Progress& p) const { return !progress_ || progress_(p); }

  // A free document does not depend on the scale once the rows are the same: a document
  // identical to an earlier scale's is not read again, that scale's placements are taken over.
  void share_identical_documents() {
    const std::size_t modes = settings_.modes.size();
    for (std::size_t s = 0; s < work_.size(); ++s) {
      work_[s].source.resize(modes);
      for (std::size_t m = 0; m < modes; ++m) {
        work_[s].source[m] = s;
        for (std::size_t earlier = 0; earlier < s; ++earlier) {
          if (work_[earlier].source[m] == earlier && same_documents(earlier, s, m)) {
            work_[s].source[m] = earlier;
            break;
          }
        }
      }
    }
  }

  // Whether the documents of mode m at scales a and b are the same text: from their files where
  // they were written, read only when their sizes and hashes agree.
  bool same_documents(std::size_t a, std::size_t b, std::size_t m) const {
    const ScaleWork& first = work_[a];
    const ScaleWork& second = work_[b];
    if (outs_[a].modes[m].document_bytes != outs_[b].modes[m].document_bytes ||
        first.document_hashes[m] != second.document_hashes[m]) {
      return false;
    }
    if (first.to_read[m].file.empty()) return first.documents[m] == second.documents[m];
    const TextFileResult first_text = read_file_bytes(first.to_read[m].file);
    const TextFileResult second_text = read_file_bytes(second.to_read[m].file);
    return first_text.ok() && second_text.ok() && first_text.text == second_text.text;
  }

  // Reader r reads the documents no earlier scale's identical one stands for.
  std::string read_with(std::size_t r) {
    const std::size_t modes = settings_.modes.size();
    std::vector<std::pair<std::size_t, std::size_t>> unread;  // (scale, mode)
    for (std::size_t s = 0; s < work_.size(); ++s) {
      work_[s].reads.resize(readers_.size());
      work_[s].reads[r].resize(modes);
      for (std::size_t m = 0; m < modes; ++m) {
        if (work_[s].source[m] == s) unread.emplace_back(s, m);
      }
    }
    const std::string reader_name(readers_[r]->name());
    const auto read_progress = [&](std::size_t done, std::size_t k) {
      const auto [s, m] = unread[k];
      return go_on({Progress::Stage::Read, done, unread.size(), outs_[s].modes[m].document, reader_name});
    };
    const auto read_one = [&](std::size_t k) {
      const auto [s, m] = unread[k];
      // A document written to its file is read back from there for the time of its reading.
      ExportDocument document = work_[s].to_read[m];
      TextFileResult written;
      if (!document.file.empty()) {
        written = read_file_bytes(document.file);
        if (!written.ok()) {
          work_[s].reads[r][m] = ReadResult::failure(fmt::format("cannot read {}: {}", document.file, written.error));
          return;
        }
        document.text = written.text;
      }
      ReadResult& result = work_[s].reads[r][m] = readers_[r]->read(document, outs_[s].rows);
      if (r == 0) {
        take_t2_drift_figures(s, m, result);
        take_causes(s, m, result);
      }
      result.glyph_rows = {};
      if (!settings_.keep_clusters) {
        for (ReaderRow& row : result.rows) std::vector<ReaderCluster>().swap(row.clusters);
      }
      // Read by every reader: only its size is kept.
      if (r + 1 == readers_.size()) {
        work_[s].to_read[m].text = {};
        std::string().swap(work_[s].documents[m]);
      }
    };
    if (!go_on({Progress::Stage::Read, 0, unread.size(), {}, reader_name}) ||
        !run_tasks(unread.size(), readers_[r]->reads_concurrently(), read_one, read_progress)) {
      return "interrupted";
    }
    return {};
  }

  // t2_drift's figures of a free or pinned document read by the SVG reader, for every scale that
  // takes its reading over.
  void take_t2_drift_figures(std::size_t s, std::size_t m, const ReadResult& result) {
    if (!result.ok() || settings_.modes[m] == Pin::Glyphs) return;
    for (std::size_t t = s; t < work_.size(); ++t) {
      if (work_[t].source[m] == s && result.glyph_rows.size() == work_[t].kept.size()) {
        outs_[t].modes[m].t2_drift = measure(work_[t].kept, result.glyph_rows);
      }
    }
  }

  // The causes of mode m's rows (from the SVG reader's layout) for every scale that takes this
  // reading over. The rows' modes are written here, on the reading's own thread: no reader looks
  // at them, and no other reading writes the same scale and mode.
  void take_causes(std::size_t s, std::size_t m, const ReadResult& result) {
    if (!result.ok()) return;
    for (std::size_t t = s; t < work_.size(); ++t) {
      if (work_[t].source[m] != s || result.rows.size() != outs_[t].rows.size()) continue;
      for (std::size_t i = 0; i < result.rows.size(); ++i) {
        outs_[t].rows[i].modes[m].causes = causes(work_[t].kept[i], work_[t].facts[i], settings_.modes[m], result.rows[i]);
      }
    }
  }

  std::span<const Label> labels_;
  const ExploreSettings& settings_;
  std::span<DocumentReader* const> readers_;
  const std::function<bool(const Progress&)>& progress_;
  ExploreTimes* times_;
  std::vector<ScaleResult>& outs_;
  std::vector<ScaleWork> work_;
  FontEmbedder embedder_;
};

// Which font of the chain draws each character of the labels, counted per font.
void count_font_use(std::span<const Label> labels, const FontChain& fonts, Exploration& out) {
  constexpr std::size_t FIRST = 12;  // distinct characters kept per font, to name them
  const FontCoverage coverage(fonts);
  out.font_use.assign(fonts.size(), {});
  std::unordered_set<char32_t> seen;
  for (const Label& label : labels) {
    for (std::size_t at = 0; at < label.text.size();) {
      const char32_t c = text_base::utf8::decode_valid(label.text, at);
      if (c == U'\n') continue;
      const std::optional<std::size_t> font = coverage.font_of(c);
      FontUse& use = font ? out.font_use[*font] : out.no_font;
      ++use.characters;
      if (!seen.insert(c).second) continue;
      ++use.distinct;
      if (use.first.size() < FIRST) use.first.push_back(c);
    }
  }
}

}  // namespace

ExploreResult explore(std::span<const Label> all_labels, const ExploreSettings& settings,
                      std::span<DocumentReader* const> readers,
                      const std::function<bool(const Progress&)>& progress, ExploreTimes* times) {
  ExploreResult result;
  std::vector<Label> exportable;
  const std::span<const Label> labels =
      exportable_labels(all_labels, settings, exportable, result.exploration.not_exported);
  for (DocumentReader* reader : readers) result.exploration.readers.emplace_back(reader->name());
  // HarfBuzz (its list of languages and default language) and ICU (its default locale and line
  // break data) set up process-wide state on first use, behind atomics of their own; one small
  // wrapped, kerned layout on this thread does that before any other thread starts.
  Layouter(true, settings.fonts).lay({"AV a", 12.0f, 10.0f}, 1.0f, 1.0f);
  count_font_use(labels, settings.fonts, result.exploration);

  ExploreRun run(labels, settings, readers, progress, times, result.exploration);
  std::string error = run.lay_out();
  if (error.empty()) error = run.read();
  if (!error.empty()) return {{}, error};
  for (DocumentReader* reader : readers) result.exploration.reader_versions.push_back(reader->version());
  if (std::string measured = run.measure_all(); !measured.empty()) return {{}, measured};
  return result;
}

}  // namespace text_export_spike
