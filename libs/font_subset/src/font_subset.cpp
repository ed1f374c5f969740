// Font subsetting on HarfBuzz's subsetter.

#include "font_subset/font_subset.hpp"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace font_subset {
namespace {

using HbBlob = text_base::Handle<hb_blob_t, hb_blob_destroy>;
using HbFace = text_base::Handle<hb_face_t, hb_face_destroy>;
using HbSubsetInput = text_base::Handle<hb_subset_input_t, hb_subset_input_destroy>;

Result failure(std::string error) { return {{}, std::move(error)}; }

constexpr hb_tag_t KERN = HB_TAG('k', 'e', 'r', 'n');
constexpr hb_tag_t NAME = HB_TAG('n', 'a', 'm', 'e');

// Whether a reader lays the face out with its legacy 'kern' table: HarfBuzz (our reader and every
// browser's shaper) reads it only when GPOS has no 'kern' feature.
bool kerns_with_kern_table(hb_face_t* face) {
  const HbBlob kern(hb_face_reference_table(face, KERN));
  if (hb_blob_get_length(kern.get()) == 0) return false;
  std::array<hb_tag_t, 64> tags{};
  for (unsigned start = 0, count = tags.size(); count == tags.size(); start += count) {
    count = tags.size();
    hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GPOS, start, &count, tags.data());
    if (std::find(tags.begin(), tags.begin() + count, KERN) != tags.begin() + count) return false;
  }
  return true;
}

constexpr hb_codepoint_t SPACE = 0x0020;
constexpr hb_codepoint_t HYPHEN = 0x2010;
constexpr hb_codepoint_t NON_BREAKING_HYPHEN = 0x2011;
constexpr hb_codepoint_t DOTTED_CIRCLE = 0x25CC;

// A mark, or a Hangul vowel or trailing jamo: what composes with the character before it.
bool is_combining(hb_unicode_funcs_t* unicode, hb_codepoint_t c) {
  // Below the combining diacritical marks there is none: most text goes without the lookup.
  if (c < 0x0300) return false;
  switch (hb_unicode_general_category(unicode, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return (c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF);
  }
}

bool is_hangul_syllable(hb_codepoint_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

// Adds to `characters` one cluster of a text (a character and the combining characters after it,
// or combining characters alone) and the characters the shaper may look up in the character map
// on the way to its glyphs, so that the subset maps what the whole font maps for them:
// - the mirrored form of a character, whose glyph right-to-left text draws ("(" for ")"), and the
//   hyphen for a non-breaking hyphen, which the shaper draws with the hyphen's glyph where the
//   face lacks one;
// - the canonical decompositions of all these, to the end: the shaper draws a character the face
//   lacks from its parts, takes a base with marks apart to order the marks, and, for some
//   scripts, takes a character apart wherever the face has its parts. A Hangul syllable alone
//   stays whole: the shaper takes it apart only before a jamo or a mark.
// - their canonical compositions with the cluster's combining characters and their parts: the
//   shaper puts a base and its marks together wherever the face maps the composed character.
//   Composing within the cluster only keeps out the composed characters no text can form.
// - the dotted circle, for a cluster with a combining character: a browser's shaper puts one
//   before a mark that starts a text or a broken cluster.
// `parts` is scratch space.
void add_cluster(hb_set_t* characters, hb_unicode_funcs_t* unicode, std::span<const hb_codepoint_t> cluster,
                 std::vector<hb_codepoint_t>& parts) {
  // Each character once: a cluster of many marks repeats a few of them.
  parts.assign(cluster.begin(), cluster.end());
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  const auto add_part = [&](hb_codepoint_t c) {
    if (std::find(parts.begin(), parts.end(), c) != parts.end()) return false;
    parts.push_back(c);
    return true;
  };
  const bool lone_syllable = cluster.size() == 1 && is_hangul_syllable(cluster.front());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const hb_codepoint_t c = parts[i];
    add_part(hb_unicode_mirroring(unicode, c));
    if (c == NON_BREAKING_HYPHEN) add_part(HYPHEN);
    hb_codepoint_t first = 0, second = 0;
    if ((i > 0 || !lone_syllable) && hb_unicode_decompose(unicode, c, &first, &second)) {
      add_part(first);
      if (second != 0) add_part(second);
    }
  }
  if (cluster.size() > 1) {
    // Each character with each combining character, the composed ones included, until a round
    // brings no new character.
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t m = 0; m < parts.size(); ++m) {
          hb_codepoint_t composed = 0;
          if (is_combining(unicode, parts[m]) && hb_unicode_compose(unicode, parts[i], parts[m], &composed)) {
            grew = add_part(composed) || grew;
          }
        }
      }
    }
  }
  for (const hb_codepoint_t c : parts) {
    hb_set_add(characters, c);
    if (is_combining(unicode, c)) hb_set_add(characters, DOTTED_CIRCLE);
  }
}

// Every cluster of `text`, and the space: the shaper draws the space characters the face lacks
// with the space's glyph, and the default ignorables (joiners and the like) as a space of no
// width.
void add_text(hb_set_t* characters, std::string_view text) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  hb_set_add(characters, SPACE);
  // Characters of the basic plane met alone, told without a search of the set: a document
  // repeats a few hundred characters tens of thousands of times.
  std::vector<bool> met_alone(0x10000);
  std::vector<hb_codepoint_t> cluster, parts;
  const auto end_cluster = [&] {
    if (cluster.empty()) return;
    const hb_codepoint_t first = cluster.front();
    const bool alone = cluster.size() == 1;
    const bool in_plane = first < met_alone.size();
    // A character met before, alone or in a cluster, has brought its parts and the rest already.
    const bool known = alone && ((in_plane && met_alone[first]) || hb_set_has(characters, first));
    if (alone && in_plane) met_alone[first] = true;
    if (!known) add_cluster(characters, unicode, cluster, parts);
    cluster.clear();
  };
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text_base::utf8::decode(text, at);
    if (!is_combining(unicode, c)) end_cluster();
    cluster.push_back(c);
  }
  end_cluster();
}

// What the subset keeps beyond the subsetter's defaults, and what it drops. False when a set
// could not be allocated.
bool configure(hb_subset_input_t* input, hb_face_t* face, std::string_view text, const Options& options) {
  add_text(hb_subset_input_unicode_set(input), text);

  // The subsetter's own list of features keeps those a shaper applies unasked (ligatures, kerning,
  // contextual and joining forms, marks, ...). With all_features also those a reader turns on only
  // when asked (small capitals, old-style figures, stylistic sets, ...): with a feature go the
  // glyphs only it reaches. A full set reads as "all".
  if (options.all_features) {
    hb_set_t* features = hb_subset_input_set(input, HB_SUBSET_SETS_LAYOUT_FEATURE_TAG);
    hb_set_clear(features);
    hb_set_invert(features);
  }
  // The name table as it is: by default only name ids 0 to 6 in US English on the Windows
  // platform stay, which drops the typographic family (16) that a reader matches first, and the
  // only family record of a font named in another language or only on the Macintosh platform.
  hb_set_t* whole_tables = hb_subset_input_set(input, HB_SUBSET_SETS_NO_SUBSET_TABLE_TAG);
  hb_set_add(whole_tables, NAME);

  // The outline of .notdef stays: it is what a reader draws for a character no font maps. The
  // hinting instructions stay unless asked otherwise: a reader that hints (WebKitGTK does, whatever
  // fontconfig says) places glyphs by them.
  unsigned flags = HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
  if (options.drop_hinting) flags |= HB_SUBSET_FLAGS_NO_HINTING;
  // The subsetter cannot renumber the glyphs of a 'kern' table, so where a reader kerns with it,
  // the glyphs keep their ids (those left out become empty) and the table goes as it is.
  if (kerns_with_kern_table(face)) {
    flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    hb_set_del(hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG), KERN);
    hb_set_add(whole_tables, KERN);
  }
  hb_subset_input_set_flags(input, flags);

  if (options.pin_axes_to_default) {
    unsigned count = hb_ot_var_get_axis_count(face);
    std::vector<hb_ot_var_axis_info_t> axes(count);
    hb_ot_var_get_axis_infos(face, 0, &count, axes.data());
    for (unsigned i = 0; i < count; ++i) hb_subset_input_pin_axis_to_default(input, face, axes[i].tag);
  }

  for (const hb_subset_sets_t set : {HB_SUBSET_SETS_UNICODE, HB_SUBSET_SETS_LAYOUT_FEATURE_TAG,
                                     HB_SUBSET_SETS_NO_SUBSET_TABLE_TAG, HB_SUBSET_SETS_DROP_TABLE_TAG}) {
    if (!hb_set_allocation_successful(hb_subset_input_set(input, set))) return false;
  }
  return true;
}


// The face `face_index` of the font, or the reason there is none. The blob reads the caller's
// bytes in place; nothing made from it outlives the caller's call but the result, which has
// bytes of its own.
struct OpenFace {
  HbBlob blob;
  HbFace face;
  std::string error;
};

OpenFace open_face(std::span<const std::uint8_t> font, unsigned face_index) {
  const auto fail = [](std::string error) { return OpenFace{{}, {}, std::move(error)}; };
  const auto not_a_font = [&] { return fail(fmt::format("not a font file or collection ({} bytes)", font.size())); };
  if (font.empty() || font.size() > UINT_MAX) return not_a_font();
  HbBlob blob(hb_blob_create_or_fail(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  if (!blob) return fail("out of memory");
  const unsigned face_count = hb_face_count(blob.get());
  if (face_count == 0) return not_a_font();
  if (face_index >= face_count) {
    return fail(fmt::format("face index {} is out of range: the font holds {} face{}", face_index, face_count,
                            face_count == 1 ? "" : "s"));
  }
  HbFace face(hb_face_create(blob.get(), face_index));
  if (hb_face_get_glyph_count(face.get()) == 0) return fail(fmt::format("face {} holds no glyphs", face_index));
  return {std::move(blob), std::move(face), {}};
}

// The bytes of a face that HarfBuzz built, or a failure naming the face.
Result bytes_of(hb_face_t* built, unsigned face_index) {
  const HbBlob built_blob(hb_face_reference_blob(built));
  unsigned length = 0;
  const char* data = hb_blob_get_data(built_blob.get(), &length);
  if (data == nullptr || length == 0) return failure(fmt::format("the subsetter failed on face {}", face_index));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  return {std::vector<std::uint8_t>(bytes, bytes + length), {}};
}

}  // namespace

Result extract_face(std::span<const std::uint8_t> font, unsigned face_index) {
  const OpenFace open = open_face(font, face_index);
  if (!open.error.empty()) return failure(open.error);
  const HbFace builder(hb_face_builder_create());
  if (!builder) return failure("out of memory");
  // Every table of the face, in the face's own order; tables a collection shares between faces
  // are copied into this one.
  hb_tag_t tags[64];
  unsigned start = 0;
  for (;;) {
    unsigned count = std::size(tags);
    hb_face_get_table_tags(open.face.get(), start, &count, tags);
    if (count == 0) break;
    for (unsigned i = 0; i < count; ++i) {
      const HbBlob table(hb_face_reference_table(open.face.get(), tags[i]));
      if (!hb_face_builder_add_table(builder.get(), tags[i], table.get())) return failure("out of memory");
    }
    start += count;
  }
  return bytes_of(builder.get(), face_index);
}

Result subset(std::span<const std::uint8_t> font, unsigned face_index, std::string_view text, const Options& options) {
  const OpenFace open = open_face(font, face_index);
  if (!open.error.empty()) return failure(open.error);
  const HbFace& face = open.face;

  const HbSubsetInput input(hb_subset_input_create_or_fail());
  if (!input || !configure(input.get(), face.get(), text, options)) return failure("out of memory");
  const HbFace cut(hb_subset_or_fail(face.get(), input.get()));
  if (!cut) return failure(fmt::format("the subsetter failed on face {}", face_index));
  return bytes_of(cut.get(), face_index);
}

}  // namespace font_subset
