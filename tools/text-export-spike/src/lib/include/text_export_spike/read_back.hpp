#pragma once
// Reading an export document back with the SVG reader: one glyph row per text element.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "svg_reader/svg_reader.hpp"
#include "text_export_spike/font_data.hpp"
#include "text_export_spike/svg_glyph.hpp"

namespace text_export_spike {

// The reader's defaults, with the font's family as the default family and a font database holding
// a private copy of the font (the embedded Roboto unless told otherwise) and nothing else.
svg_reader::Options reader_options(const FontData& font = FontData::embedded());
// The same with every font of a chain (at least one), the first's family as the default.
svg_reader::Options reader_options(std::span<const FontData> fonts);

// One glyph row per text node of the tree, in document order (groups walked depth first, paths and
// images skipped). A glyph's index counts the characters of the glyph texts before it in its text
// node, across spans: with the reader's glyph order and texts (svg_reader.hpp, rule 11) that is
// the first character of the glyph's own cluster. Its x is the horizontal translation of its
// placement, its advance the reader's.
std::vector<GlyphRow> svg_rows(const svg_reader::Tree& tree);

// A document read back: its glyph rows, or why not.
struct ReadBackResult {
  std::vector<GlyphRow> rows;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};

// Parses an export document with fresh reader_options(font) and returns its glyph rows, which must
// be `expected_rows` many. The failures: "the SVG parses: {reader's error}", or the row-count
// assertion "assertion `left == right` failed: one text node a row\n  left: {read}\n right: {expected}".
ReadBackResult read_back(std::string_view document, std::size_t expected_rows,
                         const FontData& font = FontData::embedded());
ReadBackResult read_back(std::string_view document, std::size_t expected_rows, std::span<const FontData> fonts);

}  // namespace text_export_spike
