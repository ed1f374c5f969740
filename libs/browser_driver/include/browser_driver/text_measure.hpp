#pragma once
// The page scripts that every engine runs the same way (Engine::evaluate), and their results.
// Both are JavaScript expressions whose value is a Promise of a JSON text, so that one text
// serves every protocol.
//
// settle_fonts: makes every @font-face of the open document load (a face that nothing has asked
// for yet would otherwise stay "unloaded"), waits until document.fonts is ready and tells each
// face's family and status, and the text of an XML parse error if the document had one.
//
// measure_text: for every SVG <text> element in document order and every UTF-16 code unit of its
// addressable characters (getNumberOfChars), the character's extent from getExtentOfChar (its x
// and width) and the x of getStartPositionOfChar and getEndPositionOfChar. Both units of a
// surrogate pair belong to one character. For right-to-left text the start lies right of the
// end; the extent runs left to right either way. A character the browser refuses to measure
// (the call throws) is left unmeasured.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_driver/engine.hpp"
#include "browser_driver/result.hpp"

namespace browser_driver {

extern const std::string_view SETTLE_FONTS_SCRIPT;
extern const std::string_view MEASURE_TEXT_SCRIPT;

struct FontFaceState {
  std::string family;  // without the quotes CSS may keep around it
  std::string status;  // "loaded", "error", "unloaded", "loading"

  bool operator==(const FontFaceState&) const = default;
};

struct DocumentFonts {
  std::vector<FontFaceState> faces;
  std::optional<std::string> parse_error;

  bool operator==(const DocumentFonts&) const = default;
};

struct CharExtent {
  bool measured = false;
  float x = 0.0f;  // the extent's left edge
  float width = 0.0f;
  float start = 0.0f;  // getStartPositionOfChar(i).x
  float end = 0.0f;    // getEndPositionOfChar(i).x

  bool operator==(const CharExtent&) const = default;
};

// One text element: one entry per UTF-16 code unit.
using TextExtents = std::vector<CharExtent>;

// The scripts' results, read from their JSON texts:
//   settle_fonts  {"faces": [["Roboto", "loaded"], ...], "parseError": null}
//   measure_text  [[x, width, start, end, x, width, ...], ...] (four numbers per code unit, four
//                 nulls for one not measured)
// A text of any other shape fails with Failure::Script, "the {settle_fonts|measure_text} script
// gave {reason}", e.g. "the measure_text script gave 5 numbers for one element, not a multiple
// of 4".
Result<DocumentFonts> parse_document_fonts(std::string_view json);
Result<std::vector<TextExtents>> parse_text_extents(std::string_view json);

// Run the scripts in the engine's open document and read their results.
Result<DocumentFonts> settle_fonts(Engine& engine);
Result<std::vector<TextExtents>> measure_text(Engine& engine);

}  // namespace browser_driver
