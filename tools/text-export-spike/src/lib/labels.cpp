#include "text_export_spike/labels.hpp"

#include <bit>
#include <cstdint>
#include <functional>
#include <unordered_set>

#include <fmt/format.h>

#include "text_base/utf8.hpp"
#include "text_export_spike/read_text_file.hpp"

namespace text_export_spike {

const std::array<Sample, 9> SAMPLES = {{
    {"AVATAR Wave To Ty Yo P. F. LT", 14.0f, std::nullopt},
    {"office affinity fluff affluent finally", 14.0f, std::nullopt},
    {"Transfer function H(s) = K / (1 + s\u03c4)", 13.0f, std::nullopt},
    {"\u00b15 V \u2192 3.3 V \u00b7 10 \u00b5F \u00b7 47 k\u03a9 \u00b7 25 \u00b0C", 12.0f, std::nullopt},
    {"1,234.56 \u00b7 0x7FFF_FFFF \u00b7 v2.0.1-rc3", 12.0f, std::nullopt},
    {"The regulator keeps the rail within tolerance while the load steps from idle to full draw; the loop "
     "compensation trades overshoot for settling time.",
     12.0f, 180.0f},
    {"Sensor fusion: accelerometer, gyroscope and magnetometer feed an extended Kalman filter whose covariance "
     "is re-seeded on every calibration.",
     16.0f, 240.0f},
    {"Waveform AV-To-Ty kerning", 48.0f, std::nullopt},
    {"office affinity", 48.0f, std::nullopt},
}};

namespace {

// Two labels are the same when their texts are equal byte for byte and their size and wrap width
// have the same bit patterns: 0.0 and -0.0 differ, a NaN matches a NaN of the same bits.
struct LabelKey {
  std::string text;
  std::uint32_t size_bits;
  bool has_wrap;
  std::uint32_t wrap_bits;

  bool operator==(const LabelKey&) const = default;
};

struct LabelKeyHash {
  std::size_t operator()(const LabelKey& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.text);
    h ^= (std::size_t{k.size_bits} << 1) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= (std::size_t{k.wrap_bits} << 2 | std::size_t{k.has_wrap}) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

class LabelList {
 public:
  void insert_or_append(Label candidate, std::size_t operation) {
    LabelKey key{candidate.text, std::bit_cast<std::uint32_t>(candidate.size), candidate.wrap_width.has_value(),
                 candidate.wrap_width ? std::bit_cast<std::uint32_t>(*candidate.wrap_width) : 0u};
    if (!seen_.insert(std::move(key)).second) return;
    labels_.push_back(std::move(candidate));
    operations_.push_back(operation);
  }

  // Adds the label of a text operation, the list's operation `index`; other operations have none.
  void add_label_of(std::size_t index, const quillfern_paint::DrawOp& operation) {
    namespace op = quillfern_paint::op;
    if (const auto* t = std::get_if<op::Text>(&operation)) {
      insert_or_append({t->text, t->font.size, std::nullopt}, index);
    } else if (const auto* r = std::get_if<op::RotatedText>(&operation)) {
      insert_or_append({r->text, r->font.size, std::nullopt}, index);
    } else if (const auto* w = std::get_if<op::TextWrapped>(&operation)) {
      insert_or_append({w->text, w->font.size, w->max_width}, index);
    }
  }

  // Adds the samples and their wrap-width sweeps after the draw list's labels.
  void add_samples() {
    for (const Sample& sample : SAMPLES) {
      insert_or_append({std::string(sample.text), sample.size, sample.wrap_width}, SAMPLE_LABEL);
      if (!sample.wrap_width) continue;
      for (int width = SWEEP_FIRST; width < SWEEP_END; width += SWEEP_STEP) {
        insert_or_append({std::string(sample.text), sample.size, static_cast<float>(width)}, SAMPLE_LABEL);
      }
    }
  }

  std::size_t size() const { return labels_.size(); }
  std::vector<Label> take_labels() { return std::move(labels_); }
  std::vector<std::size_t> take_operations() { return std::move(operations_); }

 private:
  std::unordered_set<LabelKey, LabelKeyHash> seen_;
  std::vector<Label> labels_;
  std::vector<std::size_t> operations_;
};

}  // namespace

std::vector<Label> collect_labels(const std::vector<quillfern_paint::DrawOp>& operations) {
  LabelList list;
  for (std::size_t i = 0; i < operations.size(); ++i) list.add_label_of(i, operations[i]);
  list.add_samples();
  return list.take_labels();
}

LabelsResult labels_from(const std::string& path, Samples samples) {
  const TextFileResult file = read_file_bytes(path);
  if (!file.ok()) return {{}, {}, 0, fmt::format("{}: {}", path, file.error)};
  return labels_from_text(path, file.text, samples);
}

LabelsResult labels_from_text(std::string_view path, std::string_view text, Samples samples) {
  // The text's UTF-8 is checked once, by the draw-list reader: outside strings a strict JSON
  // reader takes ASCII only, and it checks every string. So a text that is not UTF-8 always fails
  // to read, and only then is the whole text checked, so that such a file is named as one
  // wherever its first fault lies: [x, "\xff"] is not UTF-8 rather than "expected a value".
  // Only the labels are kept: the text operations are visited as they are read, never stored, and
  // the others are checked.
  LabelList list;
  const std::string error = quillfern_paint::visit_draw_list_texts(
      text, [&](std::size_t index, const quillfern_paint::DrawOp& operation) { list.add_label_of(index, operation); });
  if (!error.empty()) {
    return {{}, {}, 0, fmt::format("{}: {}", path, text_base::utf8::is_valid(text) ? error : NOT_UTF8)};
  }
  LabelsResult result;
  result.from_drawlist = list.size();
  if (samples == Samples::Add) list.add_samples();
  result.labels = list.take_labels();
  result.operations = list.take_operations();
  return result;
}

}  // namespace text_export_spike
