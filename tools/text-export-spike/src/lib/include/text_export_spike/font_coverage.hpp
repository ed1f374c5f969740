#pragma once
// Which characters the embedded font has a glyph for. A renderer draws the others from some other
// font, so their advances say nothing about ours.

#include <memory>
#include <string_view>
#include <vector>

namespace text_export_spike {

class FontCoverage {
 public:
  // Reads the character map of the embedded font (the bytes are borrowed, not copied).
  FontCoverage();
  ~FontCoverage();
  FontCoverage(FontCoverage&&) noexcept;
  FontCoverage& operator=(FontCoverage&&) noexcept;

  // True when the font maps the code point to a glyph of its own.
  bool maps(char32_t c) const;

  // The character indexes (Unicode scalar values, from 0) of the valid UTF-8 text whose code
  // points the font does not map: "a\u2192b" -> {1} when the font lacks the arrow.
  std::vector<std::size_t> unmapped(std::string_view utf8) const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace text_export_spike
