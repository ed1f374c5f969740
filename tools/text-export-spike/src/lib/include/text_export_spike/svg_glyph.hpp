#pragma once
// A glyph as the SVG reader placed it.

#include <cstddef>
#include <string>
#include <vector>

namespace text_export_spike {

struct SvgGlyph {
  std::size_t index = 0;  // character index, within its text element, of its cluster's first character
  float x = 0.0f;         // the glyph origin's x in document units
  std::string text;       // its cluster's source characters on the cluster's last glyph, else empty
  float advance = 0.0f;   // the glyph's advance in document units (a cluster's glyphs sum to its own)

  bool operator==(const SvgGlyph&) const = default;
};

// One text element's glyphs, in the reader's order: within each text chunk, in logical order, a
// cluster's glyphs together. A ligature "fi" is one glyph {index 0, text "fi"}; a cluster of a
// base and a mark drawn as two glyphs is {index 0, text ""}, {index 0, text "e\u0301"}.
using GlyphRow = std::vector<SvgGlyph>;

}  // namespace text_export_spike
