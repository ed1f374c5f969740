#pragma once
// Which characters a font has a glyph for, and how far the font itself advances them. A renderer
// draws the characters the font lacks from some other font (or as a replacement glyph), so their
// advances say nothing about ours.

#include <memory>
#include <string_view>
#include <vector>

#include "text_export_spike/font_data.hpp"

namespace text_export_spike {

class FontCoverage {
 public:
  // Reads the character map of the font (the embedded one by default); keeps a copy of `font`,
  // which shares its bytes.
  explicit FontCoverage(const FontData& font = FontData::embedded());
  ~FontCoverage();
  FontCoverage(FontCoverage&&) noexcept;
  FontCoverage& operator=(FontCoverage&&) noexcept;

  // True when the font maps the code point to a glyph of its own.
  bool maps(char32_t c) const;

  // The character indexes (Unicode scalar values, from 0) of the valid UTF-8 text whose code
  // points the font does not map: "a\u2192b" -> {1} when the font lacks the arrow.
  std::vector<std::size_t> unmapped(std::string_view utf8) const;

  // The advance of the character's glyph in em, as the font's own metrics give it: unhinted, no
  // kerning, at the instance an SVG reader asks a variable font for (weight 400, width 100); 0
  // for a character the font does not map. Roboto's "a" advances 1114 of 2048 units: 0.5439453.
  float advance_em(char32_t c) const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace text_export_spike
