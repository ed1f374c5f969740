#pragma once
// Painter-side layout: labels laid out with the painter's text engine and the embedded font.

#include <vector>

#include "painter_text/painter_text.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/row.hpp"

namespace text_export_spike {

// The layout context of one display scale: a font set that knows only the embedded font (entry
// "roboto", the proportional family), with the engine's caches, and the options it was built with.
class Layouter {
 public:
  // Options: glyph texture side 2048, alpha = 2c - c^2, hinting on, texture gutter = !flag.
  explicit Layouter(bool flag);

  // One row per laid-out line, top to bottom, in points (the label's units times `zoom`); the
  // display scale only decides how the engine places glyphs. Each call is one engine pass.
  std::vector<Row> lay(const Label& label, float zoom, float pixels_per_point);

 private:
  painter_text::FontSet fonts_;
  painter_text::EngineOptions options_;
};

}  // namespace text_export_spike
