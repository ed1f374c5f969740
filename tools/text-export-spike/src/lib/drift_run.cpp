#include "text_export_spike/drift_run.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

// The scale's kept rows from a layouter of its own, which is gone before the scale's documents
// are written and read back. Memory only: its faces, glyph sizes and cached blocks are not held
// through the read-backs, where a run peaks.
std::vector<KeptRow> laid_out_rows(std::span<const Label> labels, float scale) {
  Layouter layouter(true);
  return kept_rows(labels, layouter, scale);
}

}  // namespace

void keep_freed_memory() {
  // Blocks up to 32 MiB (the largest threshold glibc accepts) come from the heap, and the heap
  // is never trimmed.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

  // The heap would then grow to the run's peak one 4 KiB page fault at a time, and page faults
  // are dear. So the heap is grown by HEAP_RESERVE at once, through a block that is freed again
  // at once (and kept, as nothing is trimmed), after asking the kernel to back that range with
  // 2 MiB pages where it can: one fault then maps 512 pages. The resident size stays the same,
  // as only the pages the run touches are backed.
  constexpr std::size_t HEAP_RESERVE = 24 * 1024 * 1024;
  constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
  // volatile: the allocation is the point, so it must not be optimised away with its free.
  void* volatile block = std::malloc(HEAP_RESERVE);
  if (block == nullptr) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + HEAP_RESERVE) & ~(HUGE_PAGE - 1);
  // Advice only: where the kernel has no huge pages the run merely stays slower.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  std::free(block);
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
    LabelsResult collected;
    {
      StageTimer timer(times, &StageTimes::labels);
      collected = labels();
    }
    if (!collected.ok()) return collected.error;

    std::vector<KeptRow> kept;
    {
      StageTimer timer(times, &StageTimes::layout);
      kept = laid_out_rows(collected.labels, scale);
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
