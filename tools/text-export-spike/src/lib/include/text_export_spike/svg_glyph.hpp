#pragma once
// A glyph as the SVG reader placed it.

#include <cstddef>
#include <string>
#include <vector>

namespace text_export_spike {

struct SvgGlyph {
  std::size_t index = 0;  // character index, within its text element, where the glyph's cluster starts
  float x = 0.0f;         // the glyph origin's x in document units
  // The source characters of the glyph's cluster (two or more: a ligature or a cluster of several
  // glyphs) on the cluster's last glyph; empty on the glyphs before it.
  std::string text;
  float advance = 0.0f;  // how far the pen moves for it, in document units (no textLength gap)

  bool operator==(const SvgGlyph&) const = default;
};

// One text element's glyphs, in the reader's order.
using GlyphRow = std::vector<SvgGlyph>;

}  // namespace text_export_spike
