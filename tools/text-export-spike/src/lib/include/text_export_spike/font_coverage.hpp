#pragma once
// Which characters a font or a chain of fonts has a glyph for, which font of the chain draws each
// (the first that has it), and how far that font itself advances it. A renderer draws the
// characters no font has from some other font (or as a replacement glyph), so their advances say
// nothing about ours.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text_export_spike/font_data.hpp"

namespace text_export_spike {

class FontCoverage {
 public:
  // Reads the character map of the font (the embedded one by default), or of every font of a
  // chain (at least one); keeps copies of the fonts, which share their bytes.
  explicit FontCoverage(const FontData& font = FontData::embedded());
  explicit FontCoverage(std::span<const FontData> chain);
  ~FontCoverage();
  FontCoverage(FontCoverage&&) noexcept;
  FontCoverage& operator=(FontCoverage&&) noexcept;

  // True when some font of the chain maps the code point to a glyph of its own.
  bool maps(char32_t c) const { return font_of(c).has_value(); }

  // The index in the chain of the first font that maps the code point; nothing when none does.
  std::optional<std::size_t> font_of(char32_t c) const;

  // The character indexes (Unicode scalar values, from 0) of the valid UTF-8 text whose code
  // points no font maps: "a\u2192b" -> {1} when the chain lacks the arrow.
  std::vector<std::size_t> unmapped(std::string_view utf8) const;

  // The advance of the character's glyph in em, as the font that draws it gives it: unhinted, no
  // kerning, at the instance an SVG reader asks a variable font for (weight 400, width 100); 0
  // for a character no font maps. Roboto's "a" advances 1114 of 2048 units: 0.5439453.
  float advance_em(char32_t c) const;

 private:
  struct Face;
  struct Cache;
  std::vector<std::unique_ptr<Face>> faces_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace text_export_spike
