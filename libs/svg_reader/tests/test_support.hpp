/*
 * Wraps an SVG body in a root element, parses it and walks the tree depth first, giving one row of
 * glyphs for each text element reached. Failures are recorded with ADD_FAILURE, which does not
 * stop the test, so callers then receive an empty value.
 */
#pragma once
// Test helpers: options holding the embedded Roboto, and the glyph rows of a parsed tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillfern_paint/font.hpp"
#include "svg_reader/svg_reader.hpp"

namespace svg_reader::testing {

inline Options roboto_options() {
  Options options;
  options.font_family = "Roboto";
  options.fontdb.load_font_data({quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end()});
  return options;
}

struct Glyph {
  std::string text;
  double x = 0;
  double y = 0;
  double advance = 0;
};

using Row = std::vector<Glyph>;

inline void walk(const Group& group, std::vector<Row>& rows) {
  for (const Node& node : group.children()) {
    if (const Group* child = node.group()) walk(*child, rows);
    if (const Text* text = node.text()) {
      // The row is added before the spans are read, so a text without glyphs still counts as an
      // empty row.
      Row& row = rows.emplace_back();
      for (const Span& span : text->layouted()) {
        for (const PositionedGlyph& glyph : span.positioned_glyphs()) {
          // The text is copied into the row, which outlives the tree; e and f are the transform's
          // translation.
          row.push_back({std::string(glyph.text), glyph.transform().e, glyph.transform().f, glyph.advance});
        }
      }
    }
  }
}

// A document with the given body inside the root element.
inline std::string document(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">" + body +
         "</svg>";
}

inline Tree parse_ok(const std::string& text) {
  // Built on the first call and shared by later ones, so the font is loaded once.
  static const Options OPTIONS = roboto_options();
  ParseResult result = parse(text, OPTIONS);
  if (!result) ADD_FAILURE() << result.error().to_string();
  if (!result) return {};
  return std::move(result).tree();
}

inline std::vector<Row> rows_of(const std::string& body) {
  std::vector<Row> rows;
  // The temporary tree lives until this full expression ends, which covers the whole walk.
  walk(parse_ok(document(body)).root(), rows);
  return rows;
}

inline Row row_of(const std::string& text_element) {
  std::vector<Row> rows = rows_of(text_element);
  if (rows.size() != 1) {
    ADD_FAILURE() << "expected one text element, got " << rows.size();
    return {};
  }
  return rows.front();
}

inline std::string joined_text(const Row& row) {
  std::string out;
  for (const Glyph& glyph : row) out += glyph.text;
  return out;
}

inline std::vector<std::string> glyph_texts(const Row& row) {
  std::vector<std::string> out;
  for (const Glyph& glyph : row) out.push_back(glyph.text);
  return out;
}

}  // namespace svg_reader::testing
