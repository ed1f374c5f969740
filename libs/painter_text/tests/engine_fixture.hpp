#pragma once
// A font set that knows only the embedded Roboto, as the painter sets it up, and helpers to
// read a laid-out block.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "painter_text/painter_text.hpp"
#include "quillfern_paint/font.hpp"
#include "text_base/utf8.hpp"

namespace painter_text::testing {

inline FontSetup roboto_setup() {
  FontSetup setup = FontSetup::empty();
  setup.entries.emplace("roboto", FontEntry::from_static(quillfern_paint::ROBOTO));
  setup.families[Family::Proportional] = {"roboto"};
  return setup;
}

inline std::unique_ptr<FontSet> roboto_fonts(EngineOptions options = {}) {
  return std::make_unique<FontSet>(options, roboto_setup());
}

inline Format sized(float size) {
  Format format;
  format.size = size;
  return format;
}

// The characters of a line's glyphs, UTF-8 encoded.
inline std::string text_of(const Line& line) {
  std::string out;
  for (const Glyph& g : line.glyphs) text_base::utf8::append(out, g.chr);
  return out;
}

inline std::vector<std::string> texts_of(const Block& block) {
  std::vector<std::string> out;
  for (const Line& line : block.lines) out.push_back(text_of(line));
  return out;
}

// Right edge of the last glyph that is not a space, within the block.
inline float ink_right(const Line& line) {
  for (auto it = line.glyphs.rbegin(); it != line.glyphs.rend(); ++it) {
    if (it->chr != U' ') return line.x + it->x + it->advance;
  }
  return line.x;
}

inline bool on_grid(float points, float pixels_per_point) {
  const float pixels = points * pixels_per_point;
  return std::fabs(pixels - std::round(pixels)) < 1e-3f;
}

}  // namespace painter_text::testing
