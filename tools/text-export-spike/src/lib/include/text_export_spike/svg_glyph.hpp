#pragma once
// A glyph as the SVG reader placed it.

#include <cstddef>
#include <vector>

#include "svg_reader/svg_reader.hpp"

namespace text_export_spike {

struct SvgGlyph {
  std::size_t index = 0;  // character index, within its text element, where the glyph's cluster starts
  float x = 0.0f;         // the glyph origin's x in document units
  // The source characters of the glyph's cluster (two or more: a ligature or a cluster of several
  // glyphs) on the cluster's last glyph; empty on the glyphs before it.
  svg_reader::GlyphText text;
  float advance = 0.0f;  // how far the pen moves for it, in document units (no textLength gap)

  bool operator==(const SvgGlyph&) const = default;
};

// One text element's glyphs, in the reader's order: within each text chunk, in logical order, a
// cluster's glyphs together. A ligature "fi" is one glyph {index 0, text "fi"}; a cluster of a
// base and a mark drawn as two glyphs is {index 0, text ""}, {index 0, text "e\u0301"}.
using GlyphRow = std::vector<SvgGlyph>;

}  // namespace text_export_spike
