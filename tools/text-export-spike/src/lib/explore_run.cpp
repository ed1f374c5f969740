#include "text_export_spike/explore_run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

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
      return fmt::format("{}: element {} has {} characters, not {}", reader.name(), i, placed.x.size(), chars);
    }
  }
  return {};
}

// Runs task(0) .. task(count - 1), on as many threads as the machine has cores when
// `concurrently`, else one after the other on this thread. Without threads to be had, this
// thread does them all.
template <class Task>
void run_tasks(std::size_t count, bool concurrently, const Task& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next++; k < count; k = next++) task(k);
  };
  std::vector<std::thread> helpers;
  if (concurrently) {
    const std::size_t threads = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

ExploreResult explore(std::span<const Label> labels, const ExploreSettings& settings,
                      std::span<DocumentReader* const> readers,
                      const std::function<bool(const Progress&)>& progress, ExploreTimes* times) {
  const auto go_on = [&](const Progress& p) { return !progress || progress(p); };
  const std::size_t modes = settings.modes.size();
  ExploreResult result;
  for (DocumentReader* reader : readers) result.exploration.readers.emplace_back(reader->name());
  const FontCoverage coverage(settings.font);
  // Per mode, the previous scale's document. A free document does not depend on the scale once
  // the rows' texts are the same (at scales 4 and 8 of the world list it is the same byte for
  // byte); an identical document is not read again, its placements are copied from that scale.
  std::vector<std::string> last_documents(modes);

  for (const float scale : settings.scales) {
    if (!go_on({scale, std::nullopt, Progress::Stage::Layout, 0, labels.size()})) return {{}, "interrupted"};
    StageTimer layout_timer(times, &ExploreTimes::layout);
    Layouter layouter(true, settings.font);
    const std::vector<KeptRow> kept = kept_rows(labels, layouter, scale);
    if (!go_on({scale, std::nullopt, Progress::Stage::Layout, labels.size(), labels.size()})) {
      return {{}, "interrupted"};
    }
    const std::size_t n = kept.size();
    const std::size_t scale_index = result.exploration.scales.size();
    ScaleResult& out = result.exploration.scales.emplace_back();
    out.scale = scale;
    out.rows.reserve(n);
    std::vector<RowFacts> facts;
    facts.reserve(n);
    for (const KeptRow& row : kept) {
      out.rows.push_back(painter_row(row));
      out.rows.back().modes.resize(modes);
      facts.push_back(row_facts(row, coverage));
    }
    layout_timer.stop();

    // Every mode's document, written out, and whether the previous scale had the same one.
    StageTimer write_timer(times, &ExploreTimes::write);
    std::vector<std::string> documents(modes);
    std::vector<ExportDocument> to_read(modes);
    std::vector<bool> read_before(modes);
    for (std::size_t m = 0; m < modes; ++m) {
      ModeResult& mode_result = out.modes.emplace_back();
      mode_result.mode = settings.modes[m];
      mode_result.document = document_name(scale, mode_result.mode);
      documents[m] = export_document(kept, mode_result.mode, settings.font);
      mode_result.document_bytes = documents[m].size();
      to_read[m] = {mode_result.document, documents[m], {}};
      if (!settings.documents_dir.empty()) {
        to_read[m].file = settings.documents_dir + "/" + mode_result.document;
        const std::string error = write_whole_file(to_read[m].file, documents[m]);
        if (!error.empty()) return {{}, fmt::format("cannot write {}: {}", to_read[m].file, error)};
      }
      read_before[m] = scale_index > 0 && last_documents[m] == documents[m];
    }
    write_timer.stop();

    for (std::size_t r = 0; r < readers.size(); ++r) {
      if (!go_on({scale, std::nullopt, Progress::Stage::Read, r, readers.size()})) return {{}, "interrupted"};
      // The documents this reader has to read, at once where it can.
      StageTimer read_timer(times, &ExploreTimes::read);
      std::vector<std::size_t> unread;
      for (std::size_t m = 0; m < modes; ++m) {
        if (!read_before[m]) unread.push_back(m);
      }
      std::vector<ReadResult> reads(modes);
      run_tasks(unread.size(), readers[r]->reads_concurrently(),
                [&](std::size_t k) { reads[unread[k]] = readers[r]->read(to_read[unread[k]], out.rows); });
      read_timer.stop();

      StageTimer measure_timer(times, &ExploreTimes::measure);
      for (std::size_t m = 0; m < modes; ++m) {
        if (!read_before[m]) {
          if (!reads[m].ok()) return {{}, fmt::format("{}: {}", readers[r]->name(), reads[m].error)};
          if (std::string error = contract_error(*readers[r], reads[m], out.rows); !error.empty()) return {{}, error};
        }
        const ScaleResult* previous = read_before[m] ? &result.exploration.scales[scale_index - 1] : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
          ExploreRow& row = out.rows[i];
          ReaderRow placed =
              previous != nullptr ? previous->rows[i].modes[m].readers[r].placed : std::move(reads[m].rows[i]);
          row.modes[m].readers.push_back(measure_row(row, std::move(placed)));
          if (r == 0) row.modes[m].causes = causes(kept[i], facts[i], settings.modes[m], row.modes[m].readers[0].placed);
          if (i % PROGRESS_ROWS == PROGRESS_ROWS - 1 &&
              !go_on({scale, settings.modes[m], Progress::Stage::Measure, i + 1, n})) {
            return {{}, "interrupted"};
          }
        }
      }
    }

    StageTimer summary_timer(times, &ExploreTimes::measure);
    for (std::size_t m = 0; m < modes; ++m) {
      for (std::size_t r = 0; r < readers.size(); ++r) out.modes[m].readers.push_back(summarise(out.rows, m, r));
    }
    summary_timer.stop();
    if (!go_on({scale, std::nullopt, Progress::Stage::Measure, n, n})) return {{}, "interrupted"};
    for (std::size_t m = 0; m < modes; ++m) last_documents[m] = std::move(documents[m]);
  }
  return result;
}

}  // namespace text_export_spike
