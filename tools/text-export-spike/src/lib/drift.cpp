/*
 * Writes kept rows into one SVG document and measures how far a reader's glyphs lie from the
 * painter's positions in the same rows. Both halves share ELEMENT_X: export_document() places each
 * text element there, and measure() subtracts it again from the glyphs read back. Rows and glyph
 * rows are matched by index alone, so both must be in the same order.
 */
#include "text_export_spike/drift.hpp"

#include <cmath>

#include <fmt/format.h>

#include "text_base/utf8.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

constexpr float LINE_STEP = 1.5f;
constexpr float DOCUMENT_WIDTH = 1000.0f;
constexpr float BOTTOM_MARGIN = 20.0f;

// The code points of Unicode's White_Space property; the zero-width space U+200B is not among
// them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Whether a glyph's text is that of a cluster of two or more characters. Speed only: a text of
// fewer than two bytes has fewer than two characters, which spares most glyphs count_scalars,
// whose vectorised loop is dear on so short a text.
bool is_ligature_text(std::string_view text) {
  return text.size() >= 2 && text_base::utf8::count_scalars(text) >= 2;
}

}  // namespace

bool is_blank(std::string_view utf8) {
  std::size_t at = 0;
  // decode_valid() moves `at` past each character, which is what ends the loop; empty text counts
  // as blank.
  while (at < utf8.size()) {
    if (!is_white_space(text_base::utf8::decode_valid(utf8, at))) return false;
  }
  return true;
}

std::string export_document(std::span<const KeptRow> rows, Pin pin, const FontData& font) {
  return export_document(rows, pin, std::span<const FontData>(&font, 1));
}

std::string export_document(std::span<const KeptRow> rows, Pin pin, std::span<const FontData> fonts) {
  std::string body;
  float y = 0.0f;
  for (const KeptRow& kept : rows) {
    // y advances before the element is placed, by the row's own size: sizes 10 and 20 give y 15
    // and 45, and a document height of 65.
    y = kept.size * LINE_STEP + y;
    append_text_element(body, kept.row, pin, ELEMENT_X, y, kept.size);
  }
  return svg(body, DOCUMENT_WIDTH, y + BOTTOM_MARGIN, fonts, document_rules(pin));
}

DriftSummary measure(std::span<const KeptRow> rows, std::span<const GlyphRow> glyph_rows) {
  DriftSummary s;
  s.rows = rows.size();
  const std::size_t n = std::min(rows.size(), glyph_rows.size());
  for (std::size_t i = 0; i < n; ++i) {
    const KeptRow& kept = rows[i];
    const std::vector<float>& left = kept.row.glyph_left;
    const float x0 = left.empty() ? 0.0f : left.front();
    for (const SvgGlyph& g : glyph_rows[i]) {
      if (is_ligature_text(g.text)) ++s.ligature_clusters;
      // Ends the row at its first glyph without a painter position; glyphs already added stay in
      // the figures.
      if (g.index >= left.size()) {
        ++s.unmatched_rows;
        break;
      }
      const float reader_offset = g.x - ELEMENT_X;
      const float painter_offset = x0 - left[g.index];
      // Painter offsets are negated, so the sum is a difference: left edges {3, 13} and a second
      // glyph at ELEMENT_X + 10.5 give |-10 + 10.5| = 0.5.
      const float d = std::fabs(painter_offset + reader_offset);
      ++s.glyphs;
      s.drift_sum += d;
      // Tracked apart from the pixel maximum, since a small row can have the largest em drift;
      // `worst` describes the pixel one.
      const float e = d / kept.size;
      if (e > s.max_drift_em) s.max_drift_em = e;
      if (d > s.max_drift) {
        s.max_drift = d;
        s.worst = fmt::format("{} at {} px, char {}", quoted(kept.row.text), plain_float(kept.size), g.index);
      }
    }
  }
  return s;
}

std::string summary_lines(Pin pin, const DriftSummary& s) {
  return fmt::format(
      "{}: {} rows, {} glyphs; drift max {} px ({} em), mean {} px; {} ligature clusters; {} rows unmatched\n"
      "  worst: {}\n",
      pin_name(pin), s.rows, s.glyphs, fixed_float(s.max_drift, 3), fixed_float(s.max_drift_em, 4),
      fixed_float(s.mean(), 4), s.ligature_clusters, s.unmatched_rows, s.worst);
}

}  // namespace text_export_spike
