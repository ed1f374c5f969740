#include "text_export_spike/drift_run.hpp"

#include <malloc.h>

#include <chrono>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "text_export_spike/drift.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/read_back.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

constexpr float ZOOM = 1.0f;

// Adds the time from its construction to its end to one stage (when timing is asked for).
class StageTimer {
 public:
  StageTimer(StageTimes* times, double StageTimes::*stage) : times_(times), stage_(stage) {}
  ~StageTimer() {
    if (times_) times_->*stage_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;

 private:
  StageTimes* times_;
  double StageTimes::*stage_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

void keep_freed_memory() {
  // Blocks up to 32 MiB (the largest threshold glibc accepts) come from the heap, and the heap
  // is never trimmed.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

std::vector<KeptRow> kept_rows(std::span<const Label> labels, Layouter& layouter, float scale) {
  std::vector<KeptRow> kept;
  for (const Label& label : labels) {
    for (Row& row : layouter.lay(label, ZOOM, scale)) {
      if (!is_blank(row.text)) kept.push_back({label.size, std::move(row)});
    }
  }
  return kept;
}

std::string run_drift(const std::function<LabelsResult()>& labels,
                      const std::function<void(std::string_view)>& print, StageTimes* times) {
  for (const float scale : SCALES) {
    print(fmt::format("world laid out at {} pixels per point\n", plain_float(scale)));
    Layouter layouter(true);
    LabelsResult collected;
    {
      StageTimer timer(times, &StageTimes::labels);
      collected = labels();
    }
    if (!collected.ok()) return collected.error;

    std::vector<KeptRow> kept;
    {
      StageTimer timer(times, &StageTimes::layout);
      kept = kept_rows(collected.labels, layouter, scale);
    }

    for (const Pin pin : MODES) {
      std::string document;
      {
        StageTimer timer(times, &StageTimes::write);
        document = export_document(kept, pin);
      }
      ReadBackResult read;
      {
        StageTimer timer(times, &StageTimes::read_back);
        read = read_back(document, kept.size());
      }
      if (!read.ok()) return read.error;
      std::string summary;
      {
        StageTimer timer(times, &StageTimes::measure);
        summary = summary_lines(pin, measure(kept, read.rows));
      }
      print(summary);
    }
  }
  return {};
}

}  // namespace text_export_spike
