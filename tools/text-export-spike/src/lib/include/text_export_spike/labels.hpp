#pragma once
// Label collection: the texts that the drift measurement lays out.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillfern_paint/record.hpp"

namespace text_export_spike {

// One text to lay out.
struct Label {
  std::string text;                 // exactly as the operation or the sample table holds it
  float size = 0.0f;                // font size in points
  std::optional<float> wrap_width;  // points; absent: one line per line break, no wrapping

  bool operator==(const Label&) const = default;
};

// One entry of the built-in sample table.
struct Sample {
  std::string_view text;
  float size;
  std::optional<float> wrap_width;
};

// Kerning pairs, ligature sequences, symbols and units, and two long sentences that wrap.
extern const std::array<Sample, 9> SAMPLES;

// The wrap widths tried for every sample that wraps: 60, 63, ... 399 points.
inline constexpr int SWEEP_FIRST = 60;
inline constexpr int SWEEP_STEP = 3;
inline constexpr int SWEEP_END = 400;

// The labels of a draw list's text operations (Text and RotatedText unwrapped, TextWrapped at its
// max_width) in list order, then the samples, each sample that wraps followed by its sweep. A label
// whose (text, size bits, wrap width bits) was met before is dropped, so the list keeps first-seen
// order. With an empty draw list: 7 unwrapped samples + 2 x 114 wrapped ones = 235 labels.
std::vector<Label> collect_labels(const std::vector<quillfern_paint::DrawOp>& operations);

// The operation index that stands for a sample in LabelsResult::operations.
inline constexpr std::size_t SAMPLE_LABEL = static_cast<std::size_t>(-1);

// Whether the samples and their sweeps follow a draw list's labels.
enum class Samples { Add, Omit };

// Reads and parses the draw-list file at `path` and collects its labels (with Samples::Omit, the
// draw list's alone). A failure is the text "{path}: {reason}", the reason being the system's
// (unreadable file, text that is not UTF-8) or the draw-list reader's diagnostic.
struct LabelsResult {
  std::vector<Label> labels;
  // Per label: the index in the draw list of the first operation that holds it (counting every
  // operation from 0), or SAMPLE_LABEL.
  std::vector<std::size_t> operations;
  std::size_t from_drawlist = 0;  // the labels of the draw list; the samples follow them
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};
LabelsResult labels_from(const std::string& path, Samples samples = Samples::Add);

// The same for a draw list's text already read; `path` only names it in a failure.
LabelsResult labels_from_text(std::string_view path, std::string_view text, Samples samples = Samples::Add);

// The draw list the harness measures, fixed when the program is built: the tool's source
// directory followed by "/../tessellation-bench/drawlist_world.json". Defined by each program.
std::string_view drawlist_path();

// labels_from(drawlist_path()).
LabelsResult labels();

}  // namespace text_export_spike
