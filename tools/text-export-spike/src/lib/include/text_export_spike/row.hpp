#pragma once
// A laid-out line of a label, as the painter placed it.

#include <string>
#include <vector>

namespace text_export_spike {

// One laid-out line of a label. All values are layout points (the label's units times the zoom);
// none is multiplied by the display scale.
struct Row {
  std::string text;                // the characters of the line's glyphs, one per glyph
  std::vector<float> glyph_left;   // per glyph: x within the line + the line's x in the block
  std::vector<float> glyph_right;  // per glyph: glyph_left + the glyph's advance width
  float top = 0.0f;                // the line's top y within the block
  float baseline = 0.0f;           // first glyph's baseline y + top; top when there is no glyph
  float width = 0.0f;              // the line's width as the engine reports it

  bool operator==(const Row&) const = default;
};

}  // namespace text_export_spike
