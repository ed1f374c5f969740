#pragma once
// font_subset: one face of a font file, cut down to what the text of a document needs, for
// embedding in that document in place of the whole font.
//
// The subset keeps, for a text (all the text that the document draws with the face), everything a
// reader needs to lay that text out exactly as it would with the whole font:
// - the text's characters and those the shaper may look up on the way to their glyphs: the
//   canonical decompositions and compositions that take a base with its marks apart or together,
//   mirrored brackets for right-to-left text, the space (the glyph of space characters the face
//   lacks and of invisible ones), the hyphen for a non-breaking hyphen, the dotted circle;
// - every glyph that layout can reach from them: the closure over GSUB with every script and
//   language of the face and the features a shaper applies unasked (ligatures, contextual and
//   joining forms, marks; with Options::all_features also the alternates of features a reader
//   turns on only when asked), plus .notdef with its outline (what a reader draws for a
//   character no font maps);
// - the character map, the metrics, GSUB, GPOS and GDEF with those features, the hinting
//   instructions (a reader that hints places glyphs by them; WebKitGTK does, whatever fontconfig
//   says, and without them moves characters by whole pixels), and, unless the axes are pinned,
//   the variation tables (fvar, gvar, HVAR, MVAR, avar, STAT, ...), so that every
//   instance lays out as the whole font's does;
// - the name table whole (family, style, full and PostScript names in every language, typographic
//   names, names of axes and instances, copyright and licence), so that a reader that finds a face
//   by its family name finds the subset under the same name;
// - the legacy 'kern' table where a reader kerns with it (a face whose GPOS has no kerning): the
//   subset then keeps the glyph ids of the whole font, those of glyphs left out standing empty.
//   Elsewhere glyphs are renumbered, which matters only to one who holds glyph ids of the whole
//   font.
// It drops the tables the subsetter leaves out by default: Apple's
// and Graphite's layout tables (morx, kerx, Silf, ...), SVG glyphs, EBDT bitmaps, BASE, JSTF. A
// face that shapes only with those loses that shaping in the subset.
// Characters not in the text are left out: a reader then takes them from another font, where it
// could have taken them from the whole font.
//
// Usage:
//
//   std::string text = rows_of_the_document_joined_by_line_breaks();
//   font_subset::Result result = font_subset::subset(font_bytes, 0, text);
//   if (!result.ok()) { print(result.error); return; }
//   embed(result.bytes);

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace font_subset {

struct Options {
  // Pins every axis of a variable face at its default and drops the variation tables: the subset
  // is the static font of the default instance, much smaller than one that keeps the axes. Valid
  // only when every reader of the document lays the text out at the default instance: a
  // `font-weight` or `font-stretch` other than the default's, or a reader that picks an instance
  // of its own, gets the default instance's glyphs and advances from the pinned subset (which a
  // browser may then embolden itself) where the whole font would give it the instance it asked
  // for. Without effect on a face without axes.
  bool pin_axes_to_default = false;
  // Keeps the glyphs of every layout feature of the face, also those a reader applies only when a
  // document asks for them (font-feature-settings, font-variant): small capitals, old-style
  // figures, stylistic sets. Without it, the features a shaper applies unasked.
  bool all_features = false;
  // Drops the hinting instructions, which only a reader that hints uses: a subset for readers
  // that all lay text out unhinted is smaller by them.
  bool drop_hinting = false;

  bool operator==(const Options&) const = default;
};

// The subset as the bytes of a font file (one face, TrueType or OpenType outlines as the whole
// font's), or why there is none.
struct Result {
  std::vector<std::uint8_t> bytes;
  std::string error;  // one line; empty when the subset was made

  bool ok() const noexcept { return error.empty(); }
  bool operator==(const Result&) const = default;
};

// The face `face_index` of `font` (a font file, or a collection whose faces count from 0) cut down
// to what `text` needs and every glyph that layout can reach from it. `text` is UTF-8 (a byte that
// is not stands for U+FFFD) and holds every piece of text that the document draws with the face,
// in any order and with repeats, as long as no piece splits a base from its marks: rows joined by
// line breaks, say. A set of distinct characters would not do: it loses which marks follow which
// base, and with it the composed characters the shaper forms from them. Characters the face does
// not map are ignored. The failures:
//   "not a font file or collection (N bytes)"
//   "face index 3 is out of range: the font holds 2 faces"
//   "face 0 holds no glyphs"
//   "the subsetter failed on face 0"      (a damaged table, or out of memory)
//   "out of memory"
// Never throws, out of memory aside.
Result subset(std::span<const std::uint8_t> font, unsigned face_index, std::string_view text,
              const Options& options = {});

// The face `face_index` of `font` (a font file, or a collection whose faces count from 0) as a
// font file of its own: every table of the face copied as it is, those a collection shares among
// its faces included, so that a reader given it lays text out exactly as with that face of the
// collection. The failures are subset's but the subsetter's.
Result extract_face(std::span<const std::uint8_t> font, unsigned face_index);

}  // namespace font_subset
