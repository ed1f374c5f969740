#pragma once
// The fonts of one format at one display scale, and every character resolved through them once.
//
// A format's family names a chain of font entries; at a display scale each entry becomes a face
// at the format's pixel size and variations. A character is looked for along the chain (see
// FontChain::resolve), and what the layout needs of it (face, glyph, advance, and whether it is
// white space, hidden or the face's own glyph) is kept, so that laying a character out costs one
// table lookup.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "faces.hpp"
#include "painter_text/painter_text.hpp"

namespace painter_text::detail {

inline constexpr char32_t LINE_FEED = U'\n';
inline constexpr char32_t TAB = U'\t';

// White space for wrapping and justification: the space, tab and line feed, and every character
// with Unicode's White_Space property.
bool is_white(char32_t chr);

// A character as the layout sees it in one chain, in 12 bytes (a chain keeps one for every
// character it has met): the font of the chain that gives its glyph, the glyph, its advance.
struct ResolvedChar {
  static constexpr std::uint16_t NO_FONT = 0xffff;  // The chain has no font.
  static constexpr std::uint8_t KNOWN = 1, WHITE = 2, HIDDEN = 4, OWN = 8;

  float advance = 0.0f;  // The face's advance of the glyph in device pixels; 0 when hidden.
  std::uint32_t glyph = 0;
  std::uint16_t chain_pos = NO_FONT;
  std::uint8_t flags = 0;

  bool known() const { return flags & KNOWN; }  // Resolved (the cache's own mark).
  bool white() const { return flags & WHITE; }
  // A default-ignorable character that no font of the chain has: no advance, nothing to draw.
  bool hidden() const { return flags & HIDDEN; }
  // The face's own glyph of the character (not a replacement, and not the space that stands for
  // a tab or line feed): only such glyphs kern with their neighbours.
  bool own() const { return flags & OWN; }
};

class FontChain {
 public:
  FontChain(FaceStore& faces, const Format& format, float pixels_per_point);
  FontChain(const FontChain&) = delete;
  FontChain& operator=(const FontChain&) = delete;

  // The character in this chain: the first font of the chain that has it; else, for a
  // default-ignorable character, hidden; else the replacement glyph (U+FFFD, else '?') of the
  // first font that has one; else glyph 0 of the chain's first font. A tab and a line feed take
  // the space's glyph. Kept after the first call; the reference holds until the next call.
  //
  // Speed: one lookup here stands for what the layout needs of every character of every layout:
  // the walk along the chain (a hash lookup in each entry's character map, and one of the run's
  // face), the check that a glyph is its font's own, and the advance in the face's table. The
  // chain's faces are made once per format, not per request.
  const ResolvedChar& resolve(char32_t chr) {
    if (chr < BMP_END) {
      if (const std::uint16_t page = page_of_[chr >> PAGE_BITS]) {
        const ResolvedChar& known = pages_[page - 1][chr & (PAGE_SIZE - 1)];
        if (known.known()) return known;
      }
    }
    return resolve_first_time(chr);
  }

  // The face, entry and glyph of a character, and whether it is hidden (as resolve), found
  // without the cache and without measuring the glyph: for the height of an empty line.
  ResolvedChar find(char32_t chr);

  // The face of a resolved character (nullptr when the chain has no usable face) and its entry.
  ScaledFace* face_of(const ResolvedChar& c) const {
    return c.chain_pos == ResolvedChar::NO_FONT ? nullptr : faces_[c.chain_pos];
  }
  std::uint16_t entry_of(const ResolvedChar& c) const {
    return c.chain_pos == ResolvedChar::NO_FONT ? Glyph::NO_ENTRY : chain_[c.chain_pos];
  }

 private:
  // Characters of the Basic Multilingual Plane are kept in pages of 64 (768 bytes), made when a
  // character of the page is first resolved; the others in a hash map. The world labels meet
  // about 60 pages a chain, most of them for a character or two, so the pages are small: pages of
  // 256 would spend memory on characters never met, for a lookup that is barely faster.
  static constexpr char32_t BMP_END = 0x10000;
  static constexpr unsigned PAGE_BITS = 6;
  static constexpr char32_t PAGE_SIZE = 1u << PAGE_BITS;
  using Page = std::array<ResolvedChar, PAGE_SIZE>;

  const ResolvedChar& resolve_first_time(char32_t chr);
  ResolvedChar look_up(char32_t chr);
  ScaledFace* face(std::size_t chain_pos);

  FaceStore& store_;
  const std::vector<std::uint16_t>& chain_;
  const Format format_;
  float pixels_per_point_;
  VariationKey variations_;
  std::vector<ScaledFace*> faces_;
  std::vector<bool> made_;
  std::array<std::uint16_t, BMP_END / PAGE_SIZE> page_of_{};  // 1 + index into pages_; 0: none yet.
  std::vector<Page> pages_;
  std::unordered_map<char32_t, ResolvedChar> beyond_bmp_;
};

// The chains of a font set, one per family, size, variations and pixels per point.
class FontChains {
 public:
  explicit FontChains(FaceStore& faces) : faces_(faces) {}
  FontChain& of(const Format& format, float pixels_per_point);

 private:
  struct Key {
    Family family;
    std::uint32_t size_bits;
    std::uint32_t ppp_bits;
    VariationKey variations;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  FaceStore& faces_;
  std::unordered_map<Key, std::unique_ptr<FontChain>, KeyHash> chains_;
};

}  // namespace painter_text::detail
