#pragma once
// Reading an export document back with the SVG reader: one glyph row per text element.

#include <vector>

#include "svg_reader/svg_reader.hpp"
#include "text_export_spike/svg_glyph.hpp"

namespace text_export_spike {

// The reader's defaults, with the default family "Roboto" and a font database holding a private
// copy of the embedded font and nothing else.
svg_reader::Options reader_options();

// One glyph row per text node of the tree, in document order (groups walked depth first, paths and
// images skipped). A glyph's index counts the characters of the glyph texts before it in its text
// node, across spans; its x is the horizontal translation of its placement.
std::vector<GlyphRow> svg_rows(const svg_reader::Tree& tree);

}  // namespace text_export_spike
