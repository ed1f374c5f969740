#pragma once
// The export beside each document (t2_export): every kept row with the glyphs the built-in SVG
// reader placed for it, for holding the reader against other renderers. Written and read here:
//
//   {"scale": 4, "mode": "Free", "document": "scale4_free.svg",
//    "rows": [{"text", "visible", "size", "glyph_left", "glyph_right", "unmapped",
//              "glyphs": [{"index", "x", "advance", "text"}, ...]}, ...]}
//
// "visible" is the element's content, "unmapped" the indexes of its characters that the embedded
// font has no glyph for, and "glyphs" the reader's glyph row for the element (svg_glyph.hpp).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_spike/drift.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/svg_glyph.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {

// The JSON text of one document's export; kept[i] goes with glyph_rows[i].
std::string export_json(float scale, Pin pin, std::string_view document_name, std::span<const KeptRow> kept,
                        std::span<const GlyphRow> glyph_rows, const FontCoverage& coverage);

// What a checker needs of one row (its painter positions are not read back).
struct ExportRow {
  std::string visible;
  float size = 0.0f;
  std::vector<std::size_t> unmapped;
  GlyphRow glyphs;

  bool operator==(const ExportRow&) const = default;
};

struct ExportDocument {
  float scale = 0.0f;
  Pin pin = Pin::Free;
  std::string document;
  std::vector<ExportRow> rows;

  bool operator==(const ExportDocument&) const = default;
};

// Reads an export strictly: every field above must be there, in any order; unknown ones are
// skipped. The failure is the JSON reader's diagnostic, e.g.
// "missing field `advance` at line 1 column 80" or
// "unknown variant `Loose`, expected one of `Free`, `Pinned` at line 1 column 28".
struct ExportReadResult {
  ExportDocument document;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};
ExportReadResult read_export_json(std::string_view json);

}  // namespace text_export_spike
