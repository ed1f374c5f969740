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

// A character as the layout sees it in one chain.
struct ResolvedChar {
  ScaledFace* face = nullptr;  // The face of `entry`; nullptr when the chain has no usable face.
  float advance = 0.0f;        // The face's advance of the glyph in device pixels; 0 when hidden.
  std::uint32_t glyph = 0;
  std::uint16_t entry = Glyph::NO_ENTRY;
  bool white = false;
  // A default-ignorable character that no font of the chain has: no advance, nothing to draw.
  bool hidden = false;
  // The face's own glyph of the character (not a replacement, and not the space that stands for
  // a tab or line feed): only such glyphs kern with their neighbours.
  bool own = false;
  bool known = false;  // Resolved (the cache's own mark).
};

class FontChain {
 public:
  FontChain(FaceStore& faces, const Format& format, float pixels_per_point);
  FontChain(const FontChain&) = delete;
  FontChain& operator=(const FontChain&) = delete;

  // The character in this chain: the first font of the chain that has it; else, for a
  // default-ignorable character, hidden; else the replacement glyph (U+FFFD, else '?') of the
  // first font that has one; else glyph 0 of the chain's first font. A tab and a line feed take
  // the space's glyph. Kept after the first call.
  //
  // Speed: the layout used to look a character up along the chain (a hash lookup in an entry's
  // character map, and a lookup of the run's face) and twice more to see whether a glyph is its
  // font's own, then the advance in the face's table, for every character of every layout. One
  // lookup here instead takes the world layout stage from 438.7 M to 368.4 M instructions
  // (callgrind over t2_drift's kept_rows; the faces a run used to make per request now come
  // with the chain, made once per format).
  const ResolvedChar& resolve(char32_t chr) {
    if (chr < BMP_END) {
      if (const Page* page = bmp_[chr >> PAGE_BITS].get()) {
        const ResolvedChar& known = (*page)[chr & (PAGE_SIZE - 1)];
        if (known.known) return known;
      }
    }
    return resolve_first_time(chr);
  }

  // The face, entry and glyph of a character, and whether it is hidden (as resolve), found
  // without the cache and without measuring the glyph: for the height of an empty line.
  ResolvedChar find(char32_t chr);

 private:
  // Characters of the Basic Multilingual Plane are kept in pages of 256, made when a character
  // of the page is first resolved; the others in a hash map.
  static constexpr char32_t BMP_END = 0x10000;
  static constexpr unsigned PAGE_BITS = 8;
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
  std::array<std::unique_ptr<Page>, BMP_END / PAGE_SIZE> bmp_;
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
