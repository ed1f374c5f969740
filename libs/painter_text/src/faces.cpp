/*
 * Opens font data with FreeType and HarfBuzz and hands out faces at a pixel size, whose advances
 * and kerning are measured on demand and remembered. FaceStore builds its entries and family
 * chains once; scaled then goes from an entry and its axis settings to an instance, from there to
 * a FaceSize, and joins them in a ScaledFace. That face takes hinted advances from FreeType
 * through FaceSize and unhinted ones from HarfBuzz through VariedFont. The FaceSizes of an
 * instance share one FT_Face, so a size must be activated before a glyph is loaded at it.
 */
#include "faces.hpp"

#include FT_FONT_FORMATS_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-ot.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "painter_text/units.hpp"
#include "text_base/fixed_point.hpp"

namespace painter_text::detail {

namespace {

// Marks an advance not yet measured. Zero cannot do so, being a real advance, and the test must be
// std::isnan because NaN is unequal even to itself.
constexpr float UNKNOWN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t tag_value(const std::array<char, 4>& tag) {
  // The first character lands in the highest byte, as in FreeType's axis tags, so the two compare
  // directly: "wght" is 0x77676874.
  return HB_TAG(tag[0], tag[1], tag[2], tag[3]);
}

// The features of the kerning probe. Every substitution the shaper would apply to Latin, Greek
// and Cyrillic text is off, so that two characters always stay two glyphs, and so is every
// positioning feature but kerning (mark and mark-to-mark attachment, cursive attachment,
// distances, above- and below-base marks), so that a mark never moves its neighbour. `kern`
// switches the kerning itself: the probe shapes with it on, and with it off for reference.
const std::vector<hb_feature_t>& pair_features(bool kern) {
  auto make = [](const char* kern_setting) {
    std::vector<hb_feature_t> out;
    for (const char* name : {"-liga", "-clig", "-dlig", "-hlig", "-calt", "-rlig", "-ccmp", "-locl", "-rclt", "-frac",
                             "-numr", "-dnom", "-mark", "-mkmk", "-curs", "-dist", "-abvm", "-blwm", kern_setting}) {
      hb_feature_t feature;
      if (hb_feature_from_string(name, -1, &feature)) out.push_back(feature);
    }
    return out;
  };
  // Both lists are built once and live as long as the program, so the returned reference stays
  // valid.
  static const std::vector<hb_feature_t> with_kern = make("+kern");
  static const std::vector<hb_feature_t> without_kern = make("-kern");
  return kern ? with_kern : without_kern;
}

// Applies axis settings to a FreeType face; axes the font lacks are ignored.
void set_design_coordinates(FT_Library library, FT_Face face, const VariationKey& variations) {
  if (variations.empty() || !FT_HAS_MULTIPLE_MASTERS(face)) return;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face, &mm) != 0) return;
  std::vector<FT_Fixed> coords(mm->num_axis);
  // FreeType takes one coordinate per axis, by position, so the axes that the settings don't name
  // need the font's default.
  for (FT_UInt i = 0; i < mm->num_axis; ++i) coords[i] = mm->axis[i].def;
  for (const auto& [tag, value] : variations) {
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
      if (mm->axis[i].tag == tag) {
        const FT_Fixed wanted = static_cast<FT_Fixed>(text_base::to_16_16(value));
        // Values outside the axis are clamped: a weight of 1000 on an axis of 100 to 900 becomes
        // 900. When a tag is listed twice, the later value wins.
        coords[i] = std::clamp(wanted, mm->axis[i].minimum, mm->axis[i].maximum);
      }
    }
  }
  FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
  // FT_Get_MM_Var allocates the description, and it must be given back through the same library.
  FT_Done_MM_Var(library, mm);
}

// Whether the hinted glyphs of a face depend on its integer ppem only, not on the fractional
// pixel size, so that all sizes with one ppem can share one FaceSize: a TrueType font whose
// head table forces integer ppem for all scaler math (flag bit 3), hinted with its own
// instructions (a font with none goes to the auto-hinter, which scales by the fractional size).
// Worked example with Roboto: 12.5 px and 13 px both hint at 13 ppem, and give the same hinted
// advances and bitmaps.
//
// Speed only: sizes that round to one ppem run the font's size setup (its CVT program, and its
// font program too on a new FT_Size) and hint each glyph once instead of once each; labels set
// at many fractional sizes share few ppems. Roboto's advances are the same at every size of one
// ppem (checked for every third glyph at every 26.6 size from 3.5 to 40.5 px and at 44 more
// ppems, at three variation settings).
bool shares_sizes_by_ppem(FT_Face face) {
  const char* format = FT_Get_Font_Format(face);
  if (!format || std::strcmp(format, "TrueType") != 0) return false;
  const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  if (!head || (head->Flags & 8) == 0) return false;
  const auto* maxp = static_cast<const TT_MaxProfile*>(FT_Get_Sfnt_Table(face, FT_SFNT_MAXP));
  FT_ULong font_program = 0, cvt_program = 0;
  // With no buffer and a length of 0, FreeType loads nothing and only reports the table's length.
  // A missing table leaves the length at 0.
  FT_Load_Sfnt_Table(face, TTAG_fpgm, 0, nullptr, &font_program);
  FT_Load_Sfnt_Table(face, TTAG_prep, 0, nullptr, &cvt_program);
  return (maxp && maxp->maxSizeOfInstructions > 0) || font_program > 0 || cvt_program > 0;
}

}  // namespace

VariationKey variation_key(const std::vector<Variation>& variations) {
  VariationKey key;
  key.reserve(variations.size());
  // The order of the settings is kept, so the same settings in another order make a different key
  // and a separate instance.
  for (const Variation& v : variations) key.emplace_back(tag_value(v.tag), v.value);
  return key;
}

// ---------------------------------------------------------------- VariedFont

VariedFont::VariedFont(hb_face_t* face, const VariationKey& variations)
    : font_(hb_font_create(face)), buffer_(hb_buffer_create()), units_per_em_(static_cast<int>(hb_face_get_upem(face))) {
  // No scale is set on the font, and HarfBuzz's default is the units per em, so advances and
  // offsets come back in font units at every pixel size.
  if (!variations.empty()) {
    std::vector<hb_variation_t> settings;
    for (const auto& [tag, value] : variations) settings.push_back({tag, value});
    hb_font_set_variations(font_.get(), settings.data(), static_cast<unsigned>(settings.size()));
  }
  advances_.assign(hb_face_get_glyph_count(face), UNKNOWN);
}

float VariedFont::advance_units(std::uint32_t glyph) {
  // A glyph beyond the table has no slot, so HarfBuzz is asked each time.
  if (glyph >= advances_.size()) return static_cast<float>(hb_font_get_glyph_h_advance(font_.get(), glyph));
  float& slot = advances_[glyph];
  if (std::isnan(slot)) slot = static_cast<float>(hb_font_get_glyph_h_advance(font_.get(), glyph));
  return slot;
}

hb_shape_plan_t* VariedFont::pair_plan(const hb_segment_properties_t& props, bool kern) {
  // Plans are kept per set of segment properties (direction, script and language), always as a
  // pair, with and without kerning. The returned pointer is borrowed from plans_.
  auto it = std::find_if(plans_.begin(), plans_.end(),
                         [&](const PairPlans& plans) { return hb_segment_properties_equal(&plans.props, &props); });
  if (it == plans_.end()) {
    unsigned coord_count = 0;
    // The axis position goes into the plan because a variable font can swap lookups by it.
    const int* coords = hb_font_get_var_coords_normalized(font_.get(), &coord_count);
    auto make = [&](bool with) {
      const auto& features = pair_features(with);
      return HbShapePlan(hb_shape_plan_create_cached2(hb_font_get_face(font_.get()), &props, features.data(),
                                                      static_cast<unsigned>(features.size()), coords, coord_count,
                                                      nullptr));
    };
    plans_.push_back({props, make(true), make(false)});
    // push_back may have moved the elements, so the iterator is taken anew.
    it = std::prev(plans_.end());
  }
  return kern ? it->with_kern.get() : it->without_kern.get();
}

std::optional<VariedFont::PairShape> VariedFont::shape_pair(std::uint32_t left, std::uint32_t right, char32_t left_chr,
                                                            char32_t right_chr, bool kern) {
  // Shapes the two characters alone in the shared buffer, and accepts the result only if it is
  // exactly the two glyphs expected. The buffer is overwritten by each call, so nothing may keep
  // pointers into it.
  hb_buffer_t* buffer = buffer_.get();
  hb_buffer_clear_contents(buffer);
  const std::array<hb_codepoint_t, 2> pair{left_chr, right_chr};
  hb_buffer_add_codepoints(buffer, pair.data(), 2, 0, 2);
  // The direction is set before guessing, which fills in only what is unset. Left to right thus
  // holds for every script, and the glyphs come out in the order left, right.
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_segment_properties_t props;
  hb_buffer_get_segment_properties(buffer, &props);
  const auto& features = pair_features(kern);
  // The features must be the ones the plan was made with, so both come from pair_features with the
  // same `kern`.
  if (!hb_shape_plan_execute(pair_plan(props, kern), font_.get(), buffer, features.data(),
                             static_cast<unsigned>(features.size()))) {
    return std::nullopt;
  }
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
  if (count != 2 || info[0].codepoint != left || info[1].codepoint != right) return std::nullopt;
  PairShape shape;
  // The distance from the left glyph's origin to where the right glyph is drawn. Summing both
  // terms catches kerning whether the font shortens the first advance or shifts the second glyph:
  // an advance of 1200 kerned by -50 gives 1150 either way.
  shape.gap = pos[0].x_advance + pos[1].x_offset;
  // Plain means that both glyphs kept their own advances and neither was shifted.
  shape.plain = static_cast<float>(pos[0].x_advance) == advance_units(left) &&
                static_cast<float>(pos[1].x_advance) == advance_units(right) && pos[0].x_offset == 0 &&
                pos[1].x_offset == 0 && pos[0].y_offset == 0 && pos[1].y_offset == 0;
  return shape;
}

bool VariedFont::is_mark(std::uint32_t glyph, char32_t chr) const {
  // Either source is enough: a font may not classify its glyphs, and a glyph classed as a mark may
  // belong to a character of another category.
  return hb_ot_layout_get_glyph_class(hb_font_get_face(font_.get()), glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK ||
         u_charType(static_cast<UChar32>(chr)) == U_NON_SPACING_MARK;
}

bool VariedFont::needs_reference(const PairShape& with_kern, std::uint32_t left, std::uint32_t right,
                                 char32_t left_chr, char32_t right_chr) const {
  // A plain pair has nothing to subtract, so its second shaping is skipped. Marks are shaped twice
  // even when they look plain.
  return !with_kern.plain || is_mark(left, left_chr) || is_mark(right, right_chr);
}

float VariedFont::probe_kerning(std::uint32_t left, std::uint32_t right, char32_t left_chr, char32_t right_chr) {
  float kern = 0.0f;
  const auto with_kern = shape_pair(left, right, left_chr, right_chr, true);
  if (with_kern && needs_reference(*with_kern, left, right, left_chr, right_chr)) {
    if (const auto without_kern = shape_pair(left, right, left_chr, right_chr, false)) {
      // The difference isolates kerning from anything else that moved the glyphs: a gap of 1150
      // with kerning and 1200 without gives -50 font units.
      kern = static_cast<float>(with_kern->gap - without_kern->gap);
    }
  }
  // Zero is stored too, also for a pair that could not be shaped. The key is the glyph pair alone,
  // without the characters.
  kerning_.insert({pair_of(left, right), kern});
  return kern;
}

// ---------------------------------------------------------------- FaceSize, ScaledFace

FT_Face SizeSlots::activate(FT_Face face, std::int64_t size_26_6) {
  auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.size_26_6 == size_26_6; });
  if (slot == slots_.end()) {
    // No slot holds this size, so the least recently used one is set to it. The number of FT_Size
    // objects per face thus stays bounded, at the price of setting a size up again when it
    // returns.
    slot = std::min_element(slots_.begin(), slots_.end(),
                            [](const Slot& a, const Slot& b) { return a.last_use < b.last_use; });
    if (!slot->size) {
      FT_Size raw = nullptr;
      if (FT_New_Size(face, &raw) != 0) return nullptr;
      slot->size.reset(raw);
    }
    // FT_Set_Char_Size acts on the face's active size, so the slot must be activated first or
    // another slot's size would be overwritten.
    FT_Activate_Size(slot->size.get());
    // The slot gives up its old size before the change. If FreeType then fails, a later search for
    // the old size cannot find a slot that no longer holds it.
    slot->size_26_6 = -1;
    // At 72 dpi a point is a pixel, so the 26.6 value is the size in pixels: 832 is 13 px. A width
    // of 0 means the same as the height.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size_26_6), 72, 72) != 0) return nullptr;
    slot->size_26_6 = size_26_6;
  } else {
    FT_Activate_Size(slot->size.get());
  }
  slot->last_use = ++uses_;
  return face;
}

FaceSize::FaceSize(FT_Face face, SizeSlots& slots, std::int64_t size_26_6)
    : face_(face), slots_(&slots), size_26_6_(size_26_6), advances_(static_cast<std::size_t>(face->num_glyphs), UNKNOWN) {}

// Other sizes of the same face may have been activated since, so this is needed before each use of
// the face, not once.
FT_Face FaceSize::activate() const { return slots_->activate(face_, size_26_6_); }

float FaceSize::hinted_advance(std::uint32_t glyph) {
  // Takes the result for a glyph beyond the table, which is then measured again on every call.
  float scratch = UNKNOWN;
  float& slot = glyph < advances_.size() ? advances_[glyph] : scratch;
  if (!std::isnan(slot)) return slot;
  // Set before the attempt, so that a glyph that fails to load counts as 0 wide from then on and
  // is not tried again.
  slot = 0.0f;
  FT_Face face = activate();
  // Embedded bitmaps are left out, so the advance is that of the hinted outline.
  if (face && FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
    slot = round_to_whole_pixel(text_base::from_26_6<float>(face_->glyph->advance.x));
  }
  return slot;
}

ScaledFace::ScaledFace(FT_Face face, FaceSize& size, VariedFont& varied, std::uint32_t id, std::uint16_t entry,
                       float pixel_size, bool hinting)
    : size_(&size), varied_(&varied), id_(id), entry_(entry), pixel_size_(pixel_size), hinting_(hinting) {
  const int upem = face->units_per_EM;
  // These metrics come from the unscaled font units, so they are fractional and unhinted even when
  // hinting is on. The descender is normally negative, below the baseline.
  ascent_ = font_units_to_pixels(face->ascender, upem, pixel_size);
  descent_ = font_units_to_pixels(face->descender, upem, pixel_size);
  // The gap is what the line height has beyond ascender and descender: with 2500, 1900 and -500 it
  // is 100 units, or 0.78125 px at 16 px in a 2048-unit em. A height smaller than their sum gives
  // 0, not a negative gap.
  const float gap_units = static_cast<float>(face->height - (face->ascender - face->descender));
  line_gap_ = std::max(0.0f, font_units_to_pixels(gap_units, upem, pixel_size));
}

float ScaledFace::advance(std::uint32_t glyph) {
  // Hinted advances are whole pixels; unhinted ones keep their fraction, so 1000 units of a
  // 2048-unit em at 16 px are 7.8125 px.
  if (hinting_) return size_->hinted_advance(glyph);
  return font_units_to_pixels(varied_->advance_units(glyph), varied_->units_per_em(), pixel_size_);
}

// ---------------------------------------------------------------- FaceStore

FaceStore::FaceStore(const FontSetup& setup, bool hinting) : hinting_(hinting) {
  FT_Library library = nullptr;
  // If FreeType does not start, library_ stays null and the entries below get no faces, which
  // leaves both chains empty.
  if (FT_Init_FreeType(&library) == 0) library_.reset(library);
  std::map<std::string, std::uint16_t> index_of;
  for (const auto& [name, entry] : setup.entries) {
    // Entries are numbered in 16 bits and NO_ENTRY is reserved, so the numbering stops before it.
    if (entries_.size() >= Glyph::NO_ENTRY) break;
    Entry e{entry, nullptr, nullptr, nullptr, {}};
    const auto bytes = entry.bytes();
    FT_Face face = nullptr;
    if (library_ && FT_New_Memory_Face(library_.get(), bytes.data(), static_cast<FT_Long>(bytes.size()),
                                       static_cast<FT_Long>(entry.face_index()), &face) == 0) {
      e.cmap_face.reset(face);
      // Neither library copies the font data, so the bytes must stay in place for as long as the
      // faces exist.
      e.blob.reset(hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                  HB_MEMORY_MODE_READONLY, nullptr, nullptr));
      e.hb_face.reset(hb_face_create(e.blob.get(), entry.face_index()));
    }
    index_of.emplace(name, static_cast<std::uint16_t>(entries_.size()));
    // An entry whose font cannot be opened is kept without faces, and callers must check
    // cmap_face.
    entries_.push_back(std::move(e));
  }
  auto make_chain = [&](Family family) {
    std::vector<std::uint16_t> chain;
    if (auto it = setup.families.find(family); it != setup.families.end()) {
      for (const std::string& name : it->second) {
        auto found = index_of.find(name);
        // Names that are unknown or have no usable font are skipped; the others keep the order of
        // the setup.
        if (found != index_of.end() && entries_[found->second].cmap_face) chain.push_back(found->second);
      }
    }
    return chain;
  };
  proportional_ = make_chain(Family::Proportional);
  monospace_ = make_chain(Family::Monospace);
}

const std::vector<std::uint16_t>& FaceStore::chain(Family family) const {
  const auto& own = family == Family::Monospace ? monospace_ : proportional_;
  const auto& other = family == Family::Monospace ? proportional_ : monospace_;
  // A family without usable fonts borrows the other's chain. The result is empty only when both
  // are.
  return own.empty() ? other : own;
}

std::uint32_t FaceStore::glyph_of(std::uint16_t entry, char32_t chr) {
  Entry& e = entries_[entry];
  if (!e.cmap_face) return 0;
  // A character the font lacks is remembered as well, as glyph 0.
  auto [it, inserted] = e.cmap.try_emplace(chr, 0);
  if (inserted) it->second = FT_Get_Char_Index(e.cmap_face.get(), chr);
  return it->second;
}

FaceStore::Instance& FaceStore::instance(std::uint16_t entry, const VariationKey& variations) {
  // Each pair of entry and axis settings gets its own FT_Face, because design coordinates are
  // state of the face. The entry must have opened, which scaled checks first. A face that fails
  // here stays null in the stored instance and is not tried again.
  auto [it, inserted] = instances_.try_emplace({entry, variations});
  Instance& in = it->second;
  if (inserted) {
    const Entry& e = entries_[entry];
    in.varied = std::make_unique<VariedFont>(e.hb_face.get(), variations);
    // The entry's own hinting setting, if it has one, overrides that of the store.
    in.hinted = e.entry.adjust().hinting.value_or(hinting_);
    const auto bytes = e.entry.bytes();
    FT_Face raw = nullptr;
    if (FT_New_Memory_Face(library_.get(), bytes.data(), static_cast<FT_Long>(bytes.size()),
                           static_cast<FT_Long>(e.entry.face_index()), &raw) == 0) {
      in.face.reset(raw);
      set_design_coordinates(library_.get(), raw, variations);
      in.sizes_by_ppem = in.hinted && shares_sizes_by_ppem(raw);
    }
  }
  return in;
}

// The size of the instance's face for a pixel size in 26.6, made when first asked for (nullptr
// when FreeType cannot make it). Sizes that hint alike are one: see shares_sizes_by_ppem.
FaceSize* FaceStore::size_of(Instance& in, std::int64_t size_26_6) {
  // A separate FT_Size serves only to learn the ppem, so that asking does not evict a size from
  // the slots. It is left active afterwards, which is why FaceSize activates its own.
  if (!in.metrics) {
    FT_Size raw = nullptr;
    if (FT_New_Size(in.face.get(), &raw) != 0) return nullptr;
    in.metrics.reset(raw);
  }
  FT_Activate_Size(in.metrics.get());
  if (FT_Set_Char_Size(in.face.get(), 0, static_cast<FT_F26Dot6>(size_26_6), 72, 72) != 0) return nullptr;
  const FT_Size_Metrics& metrics = in.metrics->metrics;
  // When sizes are shared, the key is the horizontal ppem in the high bits and the vertical one in
  // the low 16: 12.5 px and 13 px, both 13 ppem, give 13 * 65536 + 13 = 851981.
  const std::int64_t key = in.sizes_by_ppem ? static_cast<std::int64_t>(metrics.x_ppem) << 16 | metrics.y_ppem
                                            : size_26_6;
  auto [it, inserted] = in.sizes.try_emplace(key);
  // The first size asked for under a key is the one its FaceSize keeps. It also keeps a pointer to
  // in.slots, so the Instance must not move.
  if (inserted) it->second = std::make_unique<FaceSize>(in.face.get(), in.slots, size_26_6);
  return it->second.get();
}

ScaledFace* FaceStore::scaled(std::uint16_t entry, float pixel_size, const VariationKey& variations) {
  // Sizes are told apart in steps of 1/64 px: 12.5 and 12.505 both become 800 and share one face.
  const std::int64_t size_key = text_base::to_26_6(pixel_size);
  auto key = std::make_tuple(entry, size_key, variations);
  if (auto it = scaled_.find(key); it != scaled_.end()) return it->second.get();
  if (!entries_[entry].cmap_face) return nullptr;
  Instance& in = instance(entry, variations);
  if (!in.face) return nullptr;
  FaceSize* size = size_of(in, size_key);
  if (!size) return nullptr;
  // The id is the number of faces made before this one, so it must be read before the insertion
  // below. The pixel size is taken back from the rounded key, so the metrics don't depend on which
  // of the sizes sharing it came first.
  auto made = std::make_unique<ScaledFace>(in.face.get(), *size, *in.varied, static_cast<std::uint32_t>(scaled_.size()),
                                           entry, text_base::from_26_6<float>(size_key), in.hinted);
  // Taken before the owner is moved into the map; the face itself stays at its address.
  ScaledFace* out = made.get();
  scaled_.emplace(std::move(key), std::move(made));
  return out;
}

}  // namespace painter_text::detail
