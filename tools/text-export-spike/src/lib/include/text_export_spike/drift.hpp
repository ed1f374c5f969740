#pragma once
// The drift measurement: which rows go into a document, where each element stands, and how far the
// SVG reader's glyphs are from the painter's.

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_spike/font_data.hpp"
#include "text_export_spike/row.hpp"
#include "text_export_spike/svg_glyph.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {

// A laid-out row beside the font size of the label it came from.
struct KeptRow {
  float size = 0.0f;
  Row row;

  bool operator==(const KeptRow&) const = default;
};

// True when nothing but Unicode White_Space is left once both ends are trimmed of it (U+0009..000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..200A, U+2028, U+2029, U+202F, U+205F, U+3000). Such rows
// are not exported: "", " \n", "\u3000" are blank; " a " is not.
bool is_blank(std::string_view utf8);

// The x of every element of an export document.
inline constexpr float ELEMENT_X = 10.0f;

// The document of the kept rows, 1000 wide: each element at x ELEMENT_X, every row 1.5 of its own
// size below the previous one (the first at 1.5 x its size); the height is the last y + 20, or 20
// with no rows. The font (embedded in the document, and its family) is the embedded Roboto unless
// told otherwise; the style sheet holds the mode's document_rules() after the @font-face rules.
std::string export_document(std::span<const KeptRow> rows, Pin pin, const FontData& font = FontData::embedded());
// The same embedding every font of a chain (svg(): one @font-face rule each, the families listed
// in the chain's order).
std::string export_document(std::span<const KeptRow> rows, Pin pin, std::span<const FontData> fonts);

struct DriftSummary {
  std::size_t rows = 0;
  std::uint64_t glyphs = 0;
  std::uint64_t ligature_clusters = 0;
  std::uint64_t unmatched_rows = 0;
  float max_drift = 0.0f;
  float max_drift_em = 0.0f;
  float drift_sum = 0.0f;
  std::string worst;

  // The mean drift per glyph: drift_sum / glyphs in 32-bit floats, NaN with no rows (and, as 0/0,
  // with rows but no glyph).
  float mean() const {
    return rows == 0 ? std::numeric_limits<float>::quiet_NaN() : drift_sum / static_cast<float>(glyphs);
  }

  bool operator==(const DriftSummary&) const = default;
};

// Pairs glyph row i with kept row i (both lists must be of equal length) and measures every glyph:
// d = |(x0 - glyph_left[index]) + (x - 10)| in 32-bit floats, where x0 is the row's first
// glyph_left. A glyph whose index has no painter position makes its row unmatched and ends it.
// Maxima are strict (the first of equal drifts wins, a NaN never wins); the em maximum is tracked
// on its own.
DriftSummary measure(std::span<const KeptRow> rows, std::span<const GlyphRow> glyph_rows);

// The two report lines of one mode, each ending in a line feed.
std::string summary_lines(Pin pin, const DriftSummary& summary);

}  // namespace text_export_spike
