#pragma once
// Painter-side layout: labels laid out with the painter's text engine and one font (the embedded
// Roboto unless told otherwise) or a chain of fonts.

#include <span>
#include <vector>

#include "painter_text/painter_text.hpp"
#include "text_export_spike/font_data.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/row.hpp"

namespace text_export_spike {

// The layout context of one display scale: a font set that knows only the given fonts (the
// entries of the proportional family, in fallback order), with what its faces measured. A
// character is drawn with the first font that has it; one that no font has, with the first
// font's replacement glyph.
class Layouter {
 public:
  // Options: glyph texture side 2048, alpha = 2c - c^2, hinting on, texture gutter = !flag. The
  // layouter keeps a copy of `font` (which shares its bytes) for as long as it lives.
  explicit Layouter(bool flag, const FontData& font = FontData::embedded());
  // The same with a chain of fonts (at least one), in fallback order.
  Layouter(bool flag, std::span<const FontData> fonts);

  // One row per laid-out line, top to bottom, in points (the label's units times `zoom`); the
  // display scale only decides how the engine places glyphs. Nothing of a label's layout is kept
  // but what the font set measured (faces, advances, kerning).
  std::vector<Row> lay(const Label& label, float zoom, float pixels_per_point);

 private:
  // Turns each laid-out line into a row.
  struct RowWriter final : painter_text::LineSink {
    void line(const painter_text::PlacedLine& line) override;
    std::vector<Row> rows;
  };

  FontChain chain_;
  painter_text::FontSet fonts_;
  painter_text::LayoutRequest request_;  // The last label's; see lay().
};

}  // namespace text_export_spike
