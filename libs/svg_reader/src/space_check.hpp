#pragma once
// Whether a face lets text be shaped in pieces cut before its spaces: "Buenos Aires" as "Buenos"
// and " Aires", each piece shaped on its own together with the space that follows it (whose
// glyph is then dropped), giving the glyphs that shaping the whole text gives. That holds when
// the space glyph takes part in nothing of the OpenType layout but pair adjustments (kerning)
// that never move or consume a second glyph:
// - no substitution reads the space, as input or as context;
// - no positioning but pair adjustment involves it; a pair adjustment whose second value format
//   is not empty never has it as its second glyph (it would move the space, or consume it so
//   that the pair after it is not looked at, for a glyph of the piece before);
// - no lookup can skip over it (a base glyph skipped by a lookup that ignores base glyphs; a
//   space that GDEF calls a mark or a ligature is refused outright);
// - there is no other layout table (`kern`, `kerx`, `morx`, `mort`, `trak`) that the shaper
//   might use instead of GSUB and GPOS.
// A pair that moves only its first glyph is fine with the space on either side: with "T" after
// a space, the space and "T" are in one piece; with "T" before a space, the piece ends in "T"
// and is shaped with the space after it.
//
// Example: Roboto kerns the space against a few glyphs on either side ("T", "Y", ...) in pair
// tables with an empty second value format, and nothing else of its layout names the space, so
// its text may be shaped in such pieces. A font whose `liga` makes one glyph of "a space", or
// that kerns with a second value format, may not.
//
// The check reads the tables themselves and answers "no" whenever it is unsure: an unknown
// lookup type or format, a table that is cut short or too large to read.

#include <cstdint>
#include <span>

namespace svg_reader {

struct LayoutTables {
  std::span<const std::uint8_t> gsub, gpos, gdef;  // empty when the face has no such table
  bool other_layout = false;  // `kern`, `kerx`, `morx`, `mort` or `trak`, which this check cannot read
};

// True when text in the face may be shaped in pieces cut before its spaces (see above).
bool space_separates_pieces(const LayoutTables& tables, std::uint32_t space);

}  // namespace svg_reader
