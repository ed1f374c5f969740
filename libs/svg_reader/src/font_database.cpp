// The font database: faces registered from font bytes in memory, and CSS-style face matching.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <limits>

#include "ascii.hpp"
#include "svg_reader/svg_reader.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace svg_reader {
namespace {

using FtLibrary = text_base::Handle<FT_LibraryRec_, FT_Done_FreeType>;
using FtFace = text_base::Handle<FT_FaceRec_, FT_Done_Face>;

// Name ids of the sfnt name table. Id 1 traditionally groups at most four styles, so wider
// families are split under it, while id 16 names the whole family; that is why face_info asks for
// 16 first.
constexpr FT_UShort NAME_FAMILY = 1;
constexpr FT_UShort NAME_POSTSCRIPT = 6;
constexpr FT_UShort NAME_TYPOGRAPHIC_FAMILY = 16;

// OS/2 usWidthClass 1..9 to a percentage of the normal width.
double stretch_from_width_class(unsigned width_class) {
  constexpr std::array<double, 9> PERCENT{50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200};
  // Classes outside 1 to 9 count as normal width, which also keeps the index below in bounds;
  // class 3 reads PERCENT[2], 75.
  if (width_class < 1 || width_class > 9) return 100;
  return PERCENT[width_class - 1];
}

// A lone surrogate becomes U+FFFD.
std::string utf16be_to_utf8(const FT_Byte* bytes, FT_UInt length) {
  namespace utf8 = text_base::utf8;
  std::string out;
  // An odd last byte is ignored, since a unit needs two.
  for (FT_UInt i = 0; i + 1 < length; i += 2) {
    char32_t unit = static_cast<char32_t>(bytes[i] << 8 | bytes[i + 1]);
    // The bound on i + 3 keeps the read of the second unit inside the record. D83D DE00 combines
    // to U+1F600, and the extra step of 2 stops the low half from being decoded again.
    if (utf8::is_high_surrogate(unit) && i + 3 < length) {
      const auto low = static_cast<char32_t>(bytes[i + 2] << 8 | bytes[i + 3]);
      if (utf8::is_low_surrogate(low)) {
        unit = utf8::combine_surrogates(unit, low);
        i += 2;
      }
    }
    utf8::append(out, unit);
  }
  return out;
}

// The best English (or else any) record of a name id, as UTF-8; empty when there is none.
std::string sfnt_name(FT_Face face, FT_UShort name_id) {
  // Rank 0 means no usable record yet. Records in platforms or encodings not handled below stay at
  // 0 and so are never taken.
  int best_rank = 0;
  std::string best;
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != name_id) continue;
    int rank = 0;
    bool utf16 = false;
    if (name.platform_id == TT_PLATFORM_MICROSOFT &&
        (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4)) {
      rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
      utf16 = true;
    } else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
      rank = 2;
      utf16 = true;
    } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
      rank = 1;
    }
    // Strictly better only: among records of equal rank the first in the table wins.
    if (rank <= best_rank) continue;
    best_rank = rank;
    if (utf16) {
      best = utf16be_to_utf8(name.string, name.string_len);
    } else {
      best.clear();
      for (FT_UInt k = 0; k < name.string_len; ++k) text_base::utf8::append(best, name.string[k]);
    }
  }
  return best;
}

// CSS font matching prefers, for a wanted value outside every face's range, first the values on
// one side and then those on the other; a lower rank is better.
double weight_rank(double wanted, double lo, double hi) {
  // Added to push one side behind the other, so it has to exceed the distances within a side;
  // weights from 1 to 1000 differ by at most 999.
  constexpr double GROUP = 1e4;
  if (lo <= wanted && wanted <= hi) return 0;
  // Wanted 450: a 500 face ranks 51, a 400 face 10050 and a 600 face 20150, so heavier faces up to
  // 500 come first, then lighter ones, then those above 500.
  if (wanted >= 400 && wanted <= 500) {
    if (lo > wanted && lo <= 500) return 1 + (lo - wanted);
    if (hi < wanted) return GROUP + (wanted - hi);
    return 2 * GROUP + (lo - wanted);
  }
  // Light weights look lighter first: for 300, a 200 face ranks 101 and a 400 face 10100. Weights
  // above 500 mirror this on the next line.
  if (wanted < 400) return hi < wanted ? 1 + (wanted - hi) : GROUP + (lo - wanted);
  return lo > wanted ? 1 + (lo - wanted) : GROUP + (wanted - hi);
}

double stretch_rank(double wanted, double lo, double hi) {
  constexpr double GROUP = 1e4;
  if (lo <= wanted && wanted <= hi) return 0;
  // Normal and narrower widths try narrower faces first: for 87.5, a 75 face ranks 13.5 and a 100
  // face 10012.5.
  if (wanted <= 100) return hi < wanted ? 1 + (wanted - hi) : GROUP + (lo - wanted);
  return lo > wanted ? 1 + (lo - wanted) : GROUP + (wanted - hi);
}

double style_rank(FontStyle wanted, FontStyle have) {
  // Italic: italic, oblique, normal. Oblique: oblique, italic, normal. Normal: normal, oblique,
  // italic.
  constexpr int ORDER[3][3] = {{0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
  // The table relies on FontStyle counting normal, italic, oblique from 0; reordering the enum
  // would silently change the matching.
  return ORDER[static_cast<int>(wanted)][static_cast<int>(have)];
}

AxisRange weight_range(const FaceInfo& face) {
  if (face.weight_axis) return *face.weight_axis;
  // A fixed weight becomes a range of zero width, so the rank functions treat static and variable
  // faces alike.
  return {double(face.weight), double(face.weight), double(face.weight)};
}

AxisRange stretch_range(const FaceInfo& face) {
  if (face.width_axis) return *face.width_axis;
  return {face.stretch, face.stretch, face.stretch};
}

template <typename Rank>
void keep_best(std::vector<std::size_t>& candidates, Rank rank) {
  // Comparing doubles exactly works because rank gives the same result for the same id in both
  // passes. Ties all stay, for the next criterion to decide.
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t id : candidates) best = std::min(best, rank(id));
  std::erase_if(candidates, [&](std::size_t id) { return rank(id) != best; });
}


// What a face says of itself: names, OS/2 weight, width and style (else FreeType's style flags)
// and, for a variable face, its weight and width axes.
FaceInfo face_info(FT_Library library, FT_Face face) {
  FaceInfo info;
  info.family = sfnt_name(face, NAME_TYPOGRAPHIC_FAMILY);
  if (info.family.empty()) info.family = sfnt_name(face, NAME_FAMILY);
  if (info.family.empty() && face->family_name != nullptr) info.family = face->family_name;
  info.post_script_name = sfnt_name(face, NAME_POSTSCRIPT);
  // A face that states no em size gets 1000, so the value is never zero.
  info.units_per_em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF.
  if (os2 != nullptr && os2->version != 0xFFFF) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) info.weight = os2->usWeightClass;
    info.stretch = stretch_from_width_class(os2->usWidthClass);
    // Bit 9 is oblique and bit 0 italic. Oblique is tested first, so a face with both bits set
    // counts as oblique.
    if (os2->fsSelection & (1u << 9)) {
      info.style = FontStyle::Oblique;
    } else if (os2->fsSelection & 1u) {
      info.style = FontStyle::Italic;
    }
  } else {
    if (face->style_flags & FT_STYLE_FLAG_BOLD) info.weight = 700;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) info.style = FontStyle::Italic;
  }
  FT_MM_Var* variations = nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(face) && FT_Get_MM_Var(face, &variations) == 0) {
    for (FT_UInt axis = 0; axis < variations->num_axis; ++axis) {
      const FT_Var_Axis& a = variations->axis[axis];
      using text_base::from_16_16;
      const AxisRange range{from_16_16(a.minimum), from_16_16(a.def), from_16_16(a.maximum)};
      if (a.tag == FT_MAKE_TAG('w', 'g', 'h', 't')) {
        info.weight_axis = range;
        // The axis default replaces the OS/2 weight read above.
        info.weight = static_cast<int>(std::clamp(range.def, 1.0, 1000.0));
      } else if (a.tag == FT_MAKE_TAG('w', 'd', 't', 'h')) {
        info.width_axis = range;
        info.stretch = range.def;
      }
    }
    FT_Done_MM_Var(library, variations);
  }
  return info;
}

}  // namespace

std::size_t FontDatabase::load_font_data(std::vector<std::uint8_t> data) {
  // FT_New_Memory_Face does not copy the data, so these bytes must outlive every face opened on
  // them. Declared before the library and faces, they are released after them.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  if (bytes->empty()) return 0;
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return 0;
  const FtLibrary library(raw_library);

  auto open = [&](FT_Long index) -> FtFace {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library.get(), bytes->data(), static_cast<FT_Long>(bytes->size()), index, &face) != 0) {
      return nullptr;
    }
    return FtFace(face);
  };
  // Index -1 opens no particular face; it only checks the format and reports how many faces the
  // data holds.
  FtFace probe = open(-1);
  if (!probe) return 0;
  const FT_Long face_count = std::min<FT_Long>(probe->num_faces, 4096);
  probe.reset();

  // The index the data will get at the end; nothing may be added to sources_ before then.
  const std::size_t source = sources_.size();
  std::size_t added = 0;
  for (FT_Long index = 0; index < face_count; ++index) {
    const FtFace face = open(index);
    if (!face || !FT_IS_SFNT(face.get()) || !FT_IS_SCALABLE(face.get())) continue;
    FaceInfo info = face_info(library.get(), face.get());
    info.source = source;
    info.index = static_cast<unsigned>(index);
    faces_.push_back(std::move(info));
    ++added;
  }
  // Data that yielded no face is dropped, as no FaceInfo refers to it.
  if (added > 0) sources_.push_back(std::move(bytes));
  return added;
}

std::span<const std::uint8_t> FontDatabase::source_data(std::size_t source) const {
  if (source >= sources_.size()) return {};
  return {sources_[source]->data(), sources_[source]->size()};
}

std::optional<FontMatch> FontDatabase::query(std::string_view family, double weight,
                                             FontStyle style, double stretch) const {
  std::vector<std::size_t> candidates;
  for (std::size_t id = 0; id < faces_.size(); ++id) {
    if (equal_ignoring_ascii_case(faces_[id].family, family)) candidates.push_back(id);
  }
  if (candidates.empty()) return std::nullopt;
  weight = std::clamp(weight, 1.0, 1000.0);
  stretch = std::clamp(stretch, 50.0, 200.0);
  // Each pass filters what the previous one left, so width outweighs style and style outweighs
  // weight.
  keep_best(candidates, [&](std::size_t id) {
    AxisRange r = stretch_range(faces_[id]);
    return stretch_rank(stretch, r.min, r.max);
  });
  keep_best(candidates, [&](std::size_t id) { return style_rank(style, faces_[id].style); });
  keep_best(candidates, [&](std::size_t id) {
    AxisRange r = weight_range(faces_[id]);
    return weight_rank(weight, r.min, r.max);
  });
  // Candidates stay in registration order, so the face loaded first wins a full tie.
  const std::size_t id = candidates.front();
  AxisRange w = weight_range(faces_[id]);
  AxisRange s = stretch_range(faces_[id]);
  // Values are limited to what the face offers: wanted 950 on a 100 to 900 axis gives 900, and a
  // static 400 face always gives 400.
  return FontMatch{id, std::clamp(weight, w.min, w.max), std::clamp(stretch, s.min, s.max)};
}

}  // namespace svg_reader
