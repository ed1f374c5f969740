#pragma once
// Shaping through a cache that lives for one parse. The same words recur across the thousands of
// text elements of one document; shaping each distinct piece of text once and reusing its glyphs
// makes shaping cost less than one HarfBuzz call per text element.
//
// A result is reused only where it is the same as shaping anew: it is kept under everything the
// shaper reads, which is the text, the font (face and variation, by its id in Fonts), the scale
// it is shaped at, the features, direction, script and language, and for a whole item also the
// characters around it that the shaper reads as context.
// Where the font's positions scale exactly (scale_check.hpp), pieces are shaped at the font's
// units per em and kept for every size: their positions are multiplied by the size's factor.
// Example: "Aires" at 12 pt (k = 384 at upem 2048) and at 16 pt (k = 512) is shaped once, at
// upem; its advances in font units times 384 and 512 are what shaping at each size gives.
// An item is cut into pieces that begin at a space only when shaping them one by one gives the
// glyphs that shaping the item whole gives:
// - the font allows it (space_check.hpp): nothing of its layout joins across a space, except
//   pair adjustments, which a piece gets right by being shaped with the space that follows it
//   (whose glyph is then dropped);
// - the item is left to right in a script of the shaper's default model (Latin, Greek,
//   Cyrillic), which reads no context around the text.
// Example: in "Buenos Aires" at 12 px the pieces are "Buenos" (shaped as "Buenos " and kept
// without the space's glyph) and " Aires" (the end of the item); the next element's
// "Aires Libres" shapes "Aires" followed by a space, and " Libres". A mark after a space stays in
// the space's piece (" \u0301x" is one piece), as cuts are made only before a space.
// Anything else is shaped whole, item and context together.

#include <hb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "text_base/flat_table.hpp"
#include "text_base/handle.hpp"

namespace svg_reader {

// One glyph as HarfBuzz gives it, in visual order; `cluster` indexes the text given to shape().
struct ShapedGlyph {
  hb_codepoint_t glyph;
  std::uint32_t cluster;
  hb_position_t x_advance, x_offset, y_offset;
  bool operator==(const ShapedGlyph&) const = default;
};

// What to shape: characters [begin, end) of `text` (the rest of it is their context).
struct ShapeRequest {
  hb_font_t* font = nullptr;
  int font_id = 0;            // identifies (face, variation) within the parse
  bool pieces = false;        // the font allows pieces cut before spaces (space_check.hpp)
  int scale = 0;              // the 16.16 size to shape at
  // When not 0, a scale at which the font's positions are in font units and of which `scale` is
  // a whole multiple that scales them exactly (Fonts::unit_scale).
  int unit_scale = 0;
  std::span<const char32_t> text;
  std::size_t begin = 0, end = 0;
  hb_direction_t direction = HB_DIRECTION_LTR;
  hb_script_t script = HB_SCRIPT_LATIN;
  hb_language_t language = nullptr;
  std::span<const hb_feature_t> features;
};

class ShapeCache {
 public:
  // The glyphs of the request's characters in visual order, with clusters counted from the
  // start of request.text, as one hb_shape of the whole item would give them. Valid until the
  // next call.
  std::span<const ShapedGlyph> shape(const ShapeRequest& request);

  // Pieces looked up, how many of them had to be shaped, and in how many calls of the shaper.
  std::size_t lookups() const { return lookups_; }
  std::size_t shaped() const { return shaped_; }
  std::size_t calls() const { return calls_; }

 private:
  // How a piece [begin, end) of the request's text is shaped.
  enum class Piece : std::uint32_t {
    WholeItem,    // the item, with the characters around it as context
    Last,         // the item's last piece, alone
    BeforeSpace,  // a piece that a space follows, shaped together with that space
  };

  // Everything of a request that the shaper reads but its text; `scale` is the one shaped at.
  struct Settings {
    int font_id = 0;
    int scale = 0;
    hb_direction_t direction = HB_DIRECTION_INVALID;
    hb_script_t script = HB_SCRIPT_INVALID;
    hb_language_t language = nullptr;
    std::vector<hb_feature_t> features;
    bool matches(const ShapeRequest& request, int shaping_scale) const;
  };

  // A piece's key: a few words that say how it is shaped, then its characters (with their
  // context, for a whole item), read in place from the request's text.
  struct Key {
    std::array<std::uint32_t, 4> head{};
    std::uint32_t head_length = 0;
    std::span<const char32_t> text;
    std::size_t size() const { return head_length + text.size(); }
  };

  // Where a kept piece's glyphs lie in glyphs_.
  struct Glyphs {
    std::uint32_t first, count;
  };

  // A kept piece in table_: its key's words in keys_, under their hash, and its glyphs. Keys are
  // runs of 32-bit words kept end to end in one vector, so that keeping a piece allocates
  // nothing of its own.
  struct Kept {
    static constexpr std::uint32_t FREE = 0xFFFFFFFF;  // key_length of a slot never used
    std::uint64_t key_hash = 0;
    std::uint32_t key_begin = 0, key_length = FREE;
    Glyphs glyphs{};
    bool used() const { return key_length != FREE; }
    std::uint64_t hash() const { return key_hash; }
  };

  // A piece of the request being shaped: where it is, its key and what the table keeps for it.
  struct PieceRef {
    std::size_t begin = 0, end = 0;
    Piece kind = Piece::Last;
    Key key;
    std::uint64_t hash = 0;
    Glyphs glyphs{};  // once found in the table, or shaped
  };

  std::uint32_t settings_of(const ShapeRequest& request);
  PieceRef piece_of(const ShapeRequest& request, std::uint32_t settings, std::size_t begin, std::size_t end,
                    Piece piece);
  const Glyphs* find_kept(const Key& key, std::uint64_t hash) const;
  void keep(const Key& key, std::uint64_t hash, Glyphs glyphs);
  bool find(PieceRef& piece) const;
  void shape_unkept(const ShapeRequest& request, std::size_t first_piece, std::size_t end_piece);
  bool split_shaped(std::size_t first_glyph, std::size_t first_piece, std::size_t end_piece);
  void shape_piece(const ShapeRequest& request, std::uint32_t settings, std::size_t begin, std::size_t end,
                   Piece piece);
  static Key key_of(std::uint32_t settings, const ShapeRequest& request, std::size_t begin, std::size_t end,
                    Piece piece);
  void append_glyphs(Glyphs glyphs, std::uint32_t offset);
  static bool scales_exactly(std::span<const char32_t> text);
  void run_shaper(const ShapeRequest& request, std::size_t begin, std::size_t end, Piece piece);

  text_base::Handle<hb_buffer_t, hb_buffer_destroy> buffer_{hb_buffer_create()};
  std::vector<Settings> settings_;
  std::uint32_t last_settings_ = 0;  // settings_[last_settings_] served the last request
  text_base::FlatTable<Kept> table_{1024};
  std::vector<std::uint32_t> keys_;  // the words of every kept key
  std::vector<ShapedGlyph> glyphs_;  // the glyphs of every piece, clusters counted from its start
  std::vector<ShapedGlyph> out_;
  std::vector<PieceRef> pieces_;  // the pieces of the request being shaped
  int shaping_scale_ = 0;         // the scale the request being shaped is shaped at
  std::int64_t factor_ = 1;       // its scale over shaping_scale_
  std::size_t lookups_ = 0, shaped_ = 0, calls_ = 0;
};

}  // namespace svg_reader
