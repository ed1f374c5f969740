#include "text_export_spike/layouter.hpp"

#include <limits>
#include <string>
#include <utility>

#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {


painter_text::EngineOptions engine_options(bool flag) {
  painter_text::EngineOptions options;
  options.max_texture_side = 2048;
  options.coverage = painter_text::CoverageRule::two_minus_square();
  options.hinting = true;
  options.texture_gutter = !flag;
  return options;
}

// One entry per font, "font0", "font1", ..., the proportional family listing them in order. The
// bytes are borrowed: the layouter's own copy of the chain keeps them alive.
painter_text::FontSetup font_setup(std::span<const FontData> chain) {
  painter_text::FontSetup setup = painter_text::FontSetup::empty();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    std::string entry = "font" + std::to_string(i);
    setup.entries.emplace(entry, painter_text::FontEntry::from_static(chain[i].bytes()));
    setup.families[painter_text::Family::Proportional].push_back(std::move(entry));
  }
  return setup;
}

// The format of every label: the proportional family at the label's size, opaque white, the
// font's own line height, default instance, no decorations, aligned to the bottom.
painter_text::Format label_format(float size) {
  painter_text::Format format;
  format.family = painter_text::Family::Proportional;
  format.size = size;
  format.extra_letter_spacing = 0.0f;
  format.line_height = std::nullopt;
  format.variations = {};
  format.italics = false;
  format.color = painter_text::Rgba::white();
  format.background = painter_text::Rgba::transparent();
  format.background_expand = 1.0f;
  format.underline = {};
  format.strikethrough = {};
  format.valign = painter_text::VAlign::Bottom;
  return format;
}

// Everything of the request but the label's text, size and wrap width, which lay() sets.
painter_text::LayoutRequest label_request() {
  painter_text::LayoutRequest request;
  request.runs.push_back({0.0f, 0, 0, label_format(0.0f)});
  request.wrap.max_rows = std::numeric_limits<std::size_t>::max();
  request.wrap.break_anywhere = false;
  request.first_row_min_height = 0.0f;
  request.break_on_line_feed = true;
  request.halign = painter_text::HAlign::Left;
  request.justify = false;
  request.round_to_pixels = true;
  return request;
}

}  // namespace

Layouter::Layouter(bool flag, const FontData& font) : Layouter(flag, std::span<const FontData>(&font, 1)) {}

Layouter::Layouter(bool flag, std::span<const FontData> fonts)
    : chain_(fonts.begin(), fonts.end()), fonts_(engine_options(flag), font_setup(chain_)), request_(label_request()) {}

// Speed only: a label is laid out past the font set's block cache, with one request that keeps
// its storage from label to label. Each label is a pass of its own, so the cache would only ever
// hold the label before (and its paragraphs), while every layout through it would hash, store
// and later drop its blocks and copy its request, text and lines.
//
// The rows are written from the engine's lines as they are made (FontSet::lay_out_lines), not
// from a block whose glyphs carry what rows never use (baseline, height, run, font, glyph id).
std::vector<Row> Layouter::lay(const Label& label, float zoom, float pixels_per_point) {
  request_.text.assign(label.text);
  painter_text::FormatRun& run = request_.runs.front();
  run.byte_end = label.text.size();
  run.format.size = label.size * zoom;
  request_.wrap.max_width = label.wrap_width ? *label.wrap_width * zoom : std::numeric_limits<float>::infinity();
  RowWriter rows;
  fonts_.lay_out_lines(request_, pixels_per_point, rows);
  return std::move(rows.rows);
}

void Layouter::RowWriter::line(const painter_text::PlacedLine& line) {
  Row& row = rows.emplace_back();
  row.text.reserve(line.glyphs.size());
  row.glyph_left.reserve(line.glyphs.size());
  row.glyph_right.reserve(line.glyphs.size());
  for (const painter_text::PlacedChar& glyph : line.glyphs) {
    text_base::utf8::append(row.text, glyph.chr);
    const float left = glyph.x + line.x;
    row.glyph_left.push_back(left);
    row.glyph_right.push_back(left + glyph.advance);
  }
  row.top = line.y;
  row.baseline = line.baseline_y + row.top;
  row.width = line.width;
}

}  // namespace text_export_spike
