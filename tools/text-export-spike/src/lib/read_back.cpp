/*
 * Reads an SVG document back into rows of positioned glyphs, one row per text node in document
 * order. The fonts become the parser's options, the parsed tree is walked depth first, and the
 * rows are handed out only if there are as many as the caller expects. Failures come back as an
 * error text with no rows.
 */
#include "text_export_spike/read_back.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

// The characters of a glyph's text, which the reader writes as valid UTF-8. Speed only: most
// texts are one byte or none, counted without count_scalars, whose vectorised loop is dear on so
// short a text.
std::size_t scalars_of(std::string_view text) {
  return text.size() <= 1 ? text.size() : text_base::utf8::count_scalars(text);
}

// Nodes that are neither group nor text are passed over, but a text without glyphs still adds an
// empty row, so the row count equals the number of text nodes.
void walk(const svg_reader::Group& group, std::vector<GlyphRow>& rows) {
  for (const svg_reader::Node& node : group.children()) {
    if (const svg_reader::Group* child = node.group()) {
      walk(*child, rows);
    } else if (const svg_reader::Text* text = node.text()) {
      GlyphRow row;
      std::size_t glyphs = 0;
      for (const svg_reader::Span& span : text->layouted()) glyphs += span.positioned_glyphs().size();
      row.reserve(glyphs);
      // Counts characters, not glyphs or bytes, and runs on across the spans of one text: after a
      // glyph at index 2 whose text is "ffi", the next glyph gets index 5. A glyph with empty text
      // leaves the index unchanged for the one after it.
      std::size_t index = 0;
      for (const svg_reader::Span& span : text->layouted()) {
        for (const svg_reader::PositionedGlyph& glyph : span.positioned_glyphs()) {
          SvgGlyph& out = row.emplace_back();
          out.index = index;
          out.x = glyph.placement[4];
          out.text = glyph.text;
          out.advance = glyph.advance;
          index += scalars_of(glyph.text);
        }
      }
      rows.push_back(std::move(row));
    }
  }
}

}  // namespace

svg_reader::Options reader_options(const FontData& font) { return reader_options(std::span<const FontData>(&font, 1)); }

svg_reader::Options reader_options(std::span<const FontData> fonts) {
  svg_reader::Options options;
  if (!fonts.empty()) options.font_family = fonts.front().family();
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // Two faces of one collection share their bytes: the database takes them once.
    const auto same_bytes = [&](const FontData& earlier) { return earlier.bytes().data() == fonts[i].bytes().data(); };
    // Compares addresses, not contents, so equal bytes held in two places are loaded twice.
    if (std::any_of(fonts.begin(), fonts.begin() + static_cast<std::ptrdiff_t>(i), same_bytes)) continue;
    options.fontdb.load_font_data(std::vector<std::uint8_t>(fonts[i].bytes().begin(), fonts[i].bytes().end()));
  }
  return options;
}

std::vector<GlyphRow> svg_rows(const svg_reader::Tree& tree) {
  std::vector<GlyphRow> rows;
  walk(tree.root(), rows);
  return rows;
}

ReadBackResult read_back(std::string_view document, std::size_t expected_rows, const FontData& font) {
  return read_back(document, expected_rows, std::span<const FontData>(&font, 1));
}

ReadBackResult read_back(std::string_view document, std::size_t expected_rows, std::span<const FontData> fonts) {
  const svg_reader::ParseResult parsed = [&] {
    const svg_reader::Options options = reader_options(fonts);
    return svg_reader::parse(document, options);
  }();
  if (!parsed) return {{}, fmt::format("the SVG parses: {}", parsed.error().to_string())};
  std::vector<GlyphRow> rows = svg_rows(parsed.tree());
  // Rows are matched to the caller's by position alone, so one text node too many or too few would
  // shift the pairs after it.
  if (rows.size() != expected_rows) {
    return {{},
            fmt::format("assertion `left == right` failed: one text node a row\n  left: {}\n right: {}",
                        rows.size(), expected_rows)};
  }
  return {std::move(rows), {}};
}

}  // namespace text_export_spike
