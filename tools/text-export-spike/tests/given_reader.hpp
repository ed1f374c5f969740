#pragma once
// A reader for tests that places each row's characters where it is told: one list of x per row,
// every character measured, the row ending 1 px after its last character.

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "text_export_spike/labels.hpp"
#include "text_export_explorer/readers.hpp"

namespace test_support {

class GivenReader final : public text_export_spike::DocumentReader {
 public:
  explicit GivenReader(std::vector<std::vector<float>> x) : x_(std::move(x)) {}
  std::string_view name() const override { return "given"; }
  text_export_spike::ReadResult read(const text_export_spike::ExportDocument&,
                                     std::span<const text_export_spike::ExploreRow> rows) override {
    text_export_spike::ReadResult result;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      text_export_spike::ReaderRow placed;
      placed.x = x_.at(i);
      placed.state.assign(placed.x.size(), text_export_spike::CharState::Measured);
      placed.end = placed.x.back() + 1;
      result.rows.push_back(std::move(placed));
    }
    return result;
  }

 private:
  std::vector<std::vector<float>> x_;
};

// Three one-character rows at 10 pt whose characters the painter puts at x 10 and a GivenReader
// at 10.3125, 253.0625 and -58.8125: drifts of exact halves of a thousandth, 0.3125, 243.0625
// and 68.8125 (the reader left of the painter), which every figure must round to the even
// thousandth: 0.312, 243.062, 68.812.
inline const std::vector<text_export_spike::Label> HALVES_LABELS = {
    {"a", 10.0f, std::nullopt}, {"b", 10.0f, std::nullopt}, {"c", 10.0f, std::nullopt}};
inline GivenReader halves_reader() { return GivenReader({{10.3125f}, {253.0625f}, {-58.8125f}}); }

}  // namespace test_support
