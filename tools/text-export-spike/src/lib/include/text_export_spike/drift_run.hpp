#pragma once
// The whole drift run: for each display scale, the labels laid out by the painter; for each export
// mode, the document written, read back and measured.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_spike/drift.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {

// The display scales of a run (pixels per point) and the export modes of each scale, in run order.
inline constexpr std::array<float, 3> SCALES = {1.0f, 4.0f, 8.0f};
inline constexpr std::array<Pin, 2> MODES = {Pin::Free, Pin::Pinned};

// Every label laid out at `scale` (zoom 1), in label order; each row that is not blank is kept
// beside its label's size. Both export modes of the scale share these rows.
std::vector<KeptRow> kept_rows(std::span<const Label> labels, Layouter& layouter, float scale);

// Seconds spent in each stage of a run, summed over scales and modes.
struct StageTimes {
  double labels = 0.0;     // reading and parsing the draw list, collecting labels
  double layout = 0.0;     // the painter's layout of every label
  double write = 0.0;      // writing the documents
  double read_back = 0.0;  // the SVG reader's parse and layout, and the glyph rows
  double measure = 0.0;    // pairing glyphs and the summaries
};

// Keeps freed memory in the process for the rest of the run; programs call it first thing in main.
// Every stage of a run builds and drops large short-lived values (the draw list's text, the
// reader's trees), and by default the allocator hands such blocks back to the kernel (mmap for blocks over
// 128 KiB, trimming the heap top when 128 KiB are free), so each stage faults the same pages in
// again. Keeping them costs no more than the run's peak, which the process reaches anyway. The
// heap is also grown once up front, on huge pages where the kernel allows (see drift_run.cpp).
void keep_freed_memory();

// Runs the scales 1, 4 and 8 and, for each, the modes Free then Pinned, handing every report line
// (ending in a line feed) to `print` as soon as it is known: the scale's header, then each mode's
// two-line summary. `labels` is asked once per scale, after its header. Returns the message of the
// first failure (the labels' error, "the SVG parses: {}", or the row-count assertion), after which
// nothing more is printed; an empty string after a full run. With `times`, the stages are timed.
std::string run_drift(const std::function<LabelsResult()>& labels,
                      const std::function<void(std::string_view)>& print, StageTimes* times = nullptr);

}  // namespace text_export_spike
