#pragma once
// The font set's faces:
// - per font entry: its character map (FaceStore::glyph_of);
// - per entry and variation setting: a HarfBuzz font for linear advances and kerning
//   (VariedFont), and one FreeType face whose sizes (FaceSize) hint glyphs on a few reused
//   FT_Sizes (SizeSlots);
// - per entry, device pixel size and variation setting: a ScaledFace with the vertical metrics,
//   the advances and the size to draw glyphs at.
// Everything a face measures is cached for the life of the font set.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "handles.hpp"
#include "painter_text/painter_text.hpp"
#include "painter_text/units.hpp"
#include "text_base/flat_table.hpp"

namespace painter_text::detail {

// Axis settings as a comparable key: (tag, value) pairs in request order.
using VariationKey = std::vector<std::pair<std::uint32_t, float>>;
VariationKey variation_key(const std::vector<Variation>& variations);

// One entry at one variation setting, independent of size: advances in font units and the
// kerning pairs.
class VariedFont {
 public:
  VariedFont(hb_face_t* face, const VariationKey& variations);
  int units_per_em() const { return units_per_em_; }
  // The advance of `glyph` in font units.
  float advance_units(std::uint32_t glyph);
  // The pair kerning between two adjacent glyphs, in font units (negative: closer), and nothing
  // else: zero when shaping the two characters substitutes anything. The probe shapes the pair
  // with every substitution and every positioning feature but kerning off, and takes how far the
  // second glyph's origin moved from that of the same shaping without kerning. Shaping still
  // zeroes a mark's advance (and places a mark over its base when the font has no mark data);
  // the reference cancels that, so a mark keeps its own advance. When kerning moved nothing and
  // neither glyph is a mark, the reference would be the same and is skipped. Worked example with
  // Roboto (2048 units per em): "AV" gives -87 (-0.6 px at 14 px); "q" + U+0323 DOT BELOW gives
  // 0, where attaching the dot below the "q" would have counted its offset of +349 (+2.4 px).
  float kerning_units(std::uint32_t left, std::uint32_t right, char32_t left_chr, char32_t right_chr) {
    const std::uint64_t pair = pair_of(left, right);
    if (const Kerning* known = kerning_.find(Kerning::hash_of(pair), [pair](const Kerning& k) { return k.pair == pair; })) {
      return known->units;
    }
    return probe_kerning(left, right, left_chr, right_chr);
  }

 private:
  // A pair's kerning, under the two glyphs' ids as one number (the left one's in the high half).
  // The layout asks for it for every two adjacent glyphs of a face.
  struct Kerning {
    static constexpr std::uint64_t NONE = ~std::uint64_t{0};  // never a pair: glyph ids are below 2^32 - 1
    std::uint64_t pair = NONE;
    float units = 0.0f;
    static std::uint64_t hash_of(std::uint64_t pair) { return text_base::mix_hash(0, pair); }
    bool used() const { return pair != NONE; }
    std::uint64_t hash() const { return hash_of(pair); }
  };
  static std::uint64_t pair_of(std::uint32_t left, std::uint32_t right) {
    return static_cast<std::uint64_t>(left) << 32 | right;
  }

  // Measures a pair's kerning the first time (see kerning_units) and keeps it.
  float probe_kerning(std::uint32_t left, std::uint32_t right, char32_t left_chr, char32_t right_chr);
  // One shaping of the pair: where the second glyph's origin sits from the first's, in font
  // units, and whether both glyphs kept their plain advances and no offset.
  struct PairShape {
    hb_position_t gap = 0;
    bool plain = true;
  };
  // Shapes the pair with kerning on or off; nothing when the two glyphs do not come out.
  std::optional<PairShape> shape_pair(std::uint32_t left, std::uint32_t right, char32_t left_chr, char32_t right_chr,
                                      bool kern);
  // The probe's shaping plan for the pair's segment properties (script, direction, language),
  // with or without kerning: made once per set of properties instead of looked up by the shaper
  // on every call (speed only).
  hb_shape_plan_t* pair_plan(const hb_segment_properties_t& props, bool kern);
  // Whether the pair has to be shaped again without kerning for reference. Two glyphs that kept
  // their plain advances and no offset with kerning on would come out the same without it,
  // unless one is a mark: shaping moves marks by itself, and kerning could have undone that.
  // Speed only: most pairs are then shaped once instead of twice.
  bool needs_reference(const PairShape& with_kern, std::uint32_t left, std::uint32_t right, char32_t left_chr,
                       char32_t right_chr) const;
  // Whether the shaper may treat the glyph as a mark: the font classes it as one, or its
  // character is a non-spacing mark.
  bool is_mark(std::uint32_t glyph, char32_t chr) const;

  struct PairPlans {
    hb_segment_properties_t props;
    HbShapePlan with_kern, without_kern;
  };

  HbFont font_;
  HbBuffer buffer_;
  std::vector<PairPlans> plans_;
  int units_per_em_ = 0;
  std::vector<float> advances_;
  text_base::FlatTable<Kerning> kerning_;
};

// The FreeType sizes that an entry's face at one variation setting hints glyphs at: a few
// FT_Size objects, each set to the char size last asked of it. A size that none holds takes the
// least recently used one. The first glyph loaded at a new FT_Size runs the font's font program
// and then its CVT program; at another char size on an FT_Size only the CVT program runs again.
// For Roboto the first costs about twice the second: the font program alone costs more than the
// CVT program.
//
// Speed only: at a new char size FreeType scales the CVT again and reruns the CVT program, as
// for a new FT_Size; what stays are the font program's definitions and what the programs left
// in their storage, which fonts are made not to depend on (most programs hint one size after
// another on one FT_Size). Roboto's hinted advances and outlines are the same, bit for bit,
// whichever sizes an FT_Size held before (checked with random glyphs at 577 sizes from 3 to
// 120 px and four variation settings, the size changing at almost every load).
class SizeSlots {
 public:
  // Few enough that the font program runs rarely, enough that a size seldom has to be set
  // again (bench/README.md has t2_drift's instruction counts for other counts).
  static constexpr std::size_t COUNT = 8;
  // The face with an FT_Size set to the char size `size_26_6` made its current size; nullptr when
  // FreeType cannot make or set one.
  FT_Face activate(FT_Face face, std::int64_t size_26_6);

 private:
  struct Slot {
    FtSize size;
    std::int64_t size_26_6 = -1;  // -1: set to none yet.
    std::uint64_t last_use = 0;
  };
  std::array<Slot, COUNT> slots_;
  std::uint64_t uses_ = 0;
};

// One char size of an entry's face at one variation setting, and the hinted advances measured at
// it.
class FaceSize {
 public:
  FaceSize(FT_Face face, SizeSlots& slots, std::int64_t size_26_6);
  // The face, with this size made its current one: for loading glyphs at this size (nullptr when
  // FreeType cannot set it).
  FT_Face activate() const;
  // The hinted advance of `glyph` in whole device pixels (0 when the glyph does not load),
  // measured the first time.
  float hinted_advance(std::uint32_t glyph);

 private:
  FT_Face face_;
  SizeSlots* slots_;
  std::int64_t size_26_6_;
  std::vector<float> advances_;
};

// One entry at one device pixel size and variation setting.
class ScaledFace {
 public:
  ScaledFace(FT_Face face, FaceSize& size, VariedFont& varied, std::uint32_t id, std::uint16_t entry,
             float pixel_size, bool hinting);
  std::uint32_t id() const { return id_; }
  std::uint16_t entry() const { return entry_; }
  // The FreeType face at this face's size, for loading glyphs to draw them.
  FT_Face activate() const { return size_->activate(); }
  VariedFont& varied() const { return *varied_; }
  float pixel_size() const { return pixel_size_; }
  bool hinting() const { return hinting_; }
  // Vertical metrics in device pixels, from the font's ascender, descender and line gap.
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // Negative below the baseline.
  float line_gap() const { return line_gap_; }
  float height() const { return ascent_ - descent_ + line_gap_; }
  // The advance of `glyph` in device pixels: hinted and rounded to whole pixels with hinting,
  // else the linear advance.
  float advance(std::uint32_t glyph);
  float kerning(std::uint32_t left, std::uint32_t right, char32_t left_chr, char32_t right_chr) {
    return font_units_to_pixels(varied_->kerning_units(left, right, left_chr, right_chr), varied_->units_per_em(),
                                pixel_size_);
  }

 private:
  FaceSize* size_;
  VariedFont* varied_;
  std::uint32_t id_;
  std::uint16_t entry_;
  float pixel_size_;
  bool hinting_;
  float ascent_ = 0, descent_ = 0, line_gap_ = 0;
};

class FaceStore {
 public:
  FaceStore(const FontSetup& setup, bool hinting);
  FaceStore(const FaceStore&) = delete;
  FaceStore& operator=(const FaceStore&) = delete;

  // The usable entries of a family's list, in order. An empty monospace list falls back to the
  // proportional one and the other way round.
  const std::vector<std::uint16_t>& chain(Family family) const;
  // The glyph of `chr` in an entry, 0 when the entry lacks it.
  std::uint32_t glyph_of(std::uint16_t entry, char32_t chr);
  const FontEntry& entry(std::uint16_t entry) const { return entries_[entry].entry; }
  // The face of an entry at a pixel size and variation; nullptr when the entry is unusable.
  ScaledFace* scaled(std::uint16_t entry, float pixel_size, const VariationKey& variations);
  FT_Library library() const { return library_.get(); }

 private:
  struct Entry {
    FontEntry entry;
    HbBlob blob;
    HbFace hb_face;
    FtFace cmap_face;
    std::unordered_map<char32_t, std::uint32_t> cmap;
  };
  FtLibrary library_;
  bool hinting_;
  std::vector<Entry> entries_;
  std::vector<std::uint16_t> proportional_, monospace_;
  // An entry at one variation setting: its HarfBuzz font, and the FreeType face that all its
  // sizes share with the sizes made of it. One face with its FT_Sizes, rather than a face per
  // size, spares opening the font again (FT_New_Memory_Face) for every size.
  struct Instance {
    std::unique_ptr<VariedFont> varied;
    FtFace face;  // nullptr when FreeType cannot open the entry.
    bool hinted = false;
    bool sizes_by_ppem = false;  // See shares_sizes_by_ppem (faces.cpp).
    // The sizes below are destroyed before `face`.
    FtSize metrics;  // Set to each new char size to read its ppem; never hints a glyph.
    SizeSlots slots;
    std::map<std::int64_t, std::unique_ptr<FaceSize>> sizes;
  };
  Instance& instance(std::uint16_t entry, const VariationKey& variations);
  FaceSize* size_of(Instance& instance, std::int64_t size_26_6);

  std::map<std::pair<std::uint16_t, VariationKey>, Instance> instances_;
  std::map<std::tuple<std::uint16_t, std::int64_t, VariationKey>, std::unique_ptr<ScaledFace>> scaled_;
};

}  // namespace painter_text::detail
