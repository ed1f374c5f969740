#include "text_export_spike/explore_run.hpp"

#include <chrono>

#include <fmt/format.h>

#include "text_export_spike/drift.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/read_text_file.hpp"

namespace text_export_spike {
namespace {

// Adds the time from its construction to `stop` (or its end) to one stage, when timing is asked
// for.
class StageTimer {
 public:
  StageTimer(ExploreTimes* times, double ExploreTimes::*stage) : times_(times), stage_(stage) {}
  ~StageTimer() { stop(); }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;
  void stop() {
    if (times_ != nullptr) times_->*stage_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    times_ = nullptr;
  }

 private:
  ExploreTimes* times_;
  double ExploreTimes::*stage_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Rows measured between two progress reports.
constexpr std::size_t PROGRESS_ROWS = 512;

// Checks that a reader gave one row per element, each with one entry per character.
std::string contract_error(const DocumentReader& reader, const ReadResult& read, std::span<const ExploreRow> rows) {
  if (read.rows.size() != rows.size()) {
    return fmt::format("{}: read {} elements of {}", reader.name(), read.rows.size(), rows.size());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ReaderRow& placed = read.rows[i];
    const std::size_t chars = rows[i].painter_x.size();
    if (placed.x.size() != chars || placed.state.size() != chars) {
      return fmt::format("{}: {} characters in element {} of {}", reader.name(), placed.x.size(), i, chars);
    }
  }
  return {};
}

}  // namespace

ExploreResult explore(std::span<const Label> labels, const ExploreSettings& settings,
                      std::span<DocumentReader* const> readers,
                      const std::function<bool(const Progress&)>& progress, ExploreTimes* times) {
  const auto go_on = [&](const Progress& p) { return !progress || progress(p); };
  ExploreResult result;
  for (DocumentReader* reader : readers) result.exploration.readers.emplace_back(reader->name());
  const FontCoverage coverage(settings.font);
  // Per mode, the previous scale's document and what each reader made of it. A free document
  // does not depend on the scale once the rows' texts are the same (at scales 4 and 8 of the
  // world list it is the same byte for byte), and an identical document is not read again.
  struct LastRead {
    std::string document;
    std::vector<std::vector<ReaderRow>> rows;  // per reader
  };
  std::vector<LastRead> last_reads(settings.modes.size());

  for (const float scale : settings.scales) {
    if (!go_on({scale, std::nullopt, Progress::Stage::Layout, 0, labels.size()})) return {{}, "interrupted"};
    StageTimer layout_timer(times, &ExploreTimes::layout);
    Layouter layouter(true, settings.font);
    const std::vector<KeptRow> kept = kept_rows(labels, layouter, scale);
    if (!go_on({scale, std::nullopt, Progress::Stage::Layout, labels.size(), labels.size()})) {
      return {{}, "interrupted"};
    }

    ScaleResult& out = result.exploration.scales.emplace_back();
    out.scale = scale;
    out.rows.reserve(kept.size());
    std::vector<RowFacts> facts;
    facts.reserve(kept.size());
    for (const KeptRow& row : kept) {
      out.rows.push_back(painter_row(row));
      out.rows.back().modes.resize(settings.modes.size());
      facts.push_back(row_facts(row, coverage));
    }
    layout_timer.stop();

    for (std::size_t m = 0; m < settings.modes.size(); ++m) {
      const Pin mode = settings.modes[m];
      StageTimer write_timer(times, &ExploreTimes::write);
      ModeResult& mode_result = out.modes.emplace_back();
      mode_result.mode = mode;
      mode_result.document = document_name(scale, mode);
      std::string document = export_document(kept, mode, settings.font);
      mode_result.document_bytes = document.size();
      ExportDocument to_read{mode_result.document, document, {}};
      if (!settings.documents_dir.empty()) {
        to_read.file = settings.documents_dir + "/" + mode_result.document;
        const std::string error = write_whole_file(to_read.file, document);
        if (!error.empty()) return {{}, fmt::format("cannot write {}: {}", to_read.file, error)};
      }
      write_timer.stop();

      LastRead& last = last_reads[m];
      const bool read_before = last.document == document;
      if (!read_before) {
        last.document = std::move(document);
        to_read.text = last.document;
        last.rows.assign(readers.size(), {});
      }
      for (std::size_t r = 0; r < readers.size(); ++r) {
        if (!go_on({scale, mode, Progress::Stage::Read, r, readers.size()})) return {{}, "interrupted"};
        if (!read_before) {
          StageTimer read_timer(times, &ExploreTimes::read);
          ReadResult read = readers[r]->read(to_read, out.rows);
          if (!read.ok()) return {{}, fmt::format("{}: {}", readers[r]->name(), read.error)};
          if (std::string error = contract_error(*readers[r], read, out.rows); !error.empty()) return {{}, error};
          last.rows[r] = std::move(read.rows);
        }
        StageTimer measure_timer(times, &ExploreTimes::measure);
        for (std::size_t i = 0; i < out.rows.size(); ++i) {
          ExploreRow& row = out.rows[i];
          row.modes[m].readers.push_back(measure_row(row, last.rows[r][i]));
          if (r == 0) row.modes[m].causes = causes(kept[i], facts[i], mode, row.modes[m].readers[0].placed);
          if (i % PROGRESS_ROWS == PROGRESS_ROWS - 1 &&
              !go_on({scale, mode, Progress::Stage::Measure, i + 1, out.rows.size()})) {
            return {{}, "interrupted"};
          }
        }
      }
      StageTimer summary_timer(times, &ExploreTimes::measure);
      for (std::size_t r = 0; r < readers.size(); ++r) mode_result.readers.push_back(summarise(out.rows, m, r));
      summary_timer.stop();
      if (!go_on({scale, mode, Progress::Stage::Measure, out.rows.size(), out.rows.size()})) {
        return {{}, "interrupted"};
      }
    }
  }
  return result;
}

}  // namespace text_export_spike
