// The shape cache: pieces of text shaped on their own, or once for all sizes, give the glyphs of
// the text shaped whole at its size, and the checks of a face's tables that allow it.

#include <gtest/gtest.h>
#include <hb.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "quillfern_paint/font.hpp"
#include "scale_check.hpp"
#include "shape_cache.hpp"
#include "space_check.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/handle.hpp"

namespace svg_reader {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Roboto {
  text_base::Handle<hb_blob_t, hb_blob_destroy> blob{
      hb_blob_create(reinterpret_cast<const char*>(quillfern_paint::ROBOTO.data()),
                     static_cast<unsigned>(quillfern_paint::ROBOTO.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr)};
  text_base::Handle<hb_face_t, hb_face_destroy> face{hb_face_create(blob.get(), 0)};
  text_base::Handle<hb_font_t, hb_font_destroy> font{hb_font_create(face.get())};

  std::span<const std::uint8_t> table(const char* tag) {
    tables.emplace_back(hb_face_reference_table(face.get(), hb_tag_from_string(tag, 4)));
    unsigned length = 0;
    const char* data = hb_blob_get_data(tables.back().get(), &length);
    return {reinterpret_cast<const std::uint8_t*>(data), length};
  }
  std::vector<text_base::Handle<hb_blob_t, hb_blob_destroy>> tables;
};

Roboto& roboto() {
  static Roboto font;
  return font;
}

// The oracle: one hb_shape call of the whole item with the rest of the text as its context.
std::vector<ShapedGlyph> shaped_whole(const ShapeRequest& request) {
  const text_base::Handle<hb_buffer_t, hb_buffer_destroy> buffer(hb_buffer_create());
  hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t*>(request.text.data()),
                      static_cast<int>(request.text.size()), static_cast<unsigned>(request.begin),
                      static_cast<int>(request.end - request.begin));
  hb_buffer_set_direction(buffer.get(), request.direction);
  hb_buffer_set_script(buffer.get(), request.script);
  hb_buffer_set_language(buffer.get(), request.language);
  hb_font_set_scale(request.font, request.scale, request.scale);
  hb_shape(request.font, buffer.get(), request.features.data(), static_cast<unsigned>(request.features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
  std::vector<ShapedGlyph> out;
  for (unsigned g = 0; g < count; ++g) {
    out.push_back({info[g].codepoint, info[g].cluster, pos[g].x_advance, pos[g].x_offset, pos[g].y_offset});
  }
  return out;
}

ShapeRequest request_for(const std::u32string& text, double size, std::span<const hb_feature_t> features) {
  ShapeRequest request;
  request.font = roboto().font.get();
  request.font_id = 0;
  request.pieces = true;
  request.scale = static_cast<int>(text_base::to_16_16(size));
  request.text = text;
  request.begin = 0;
  request.end = text.size();
  request.language = hb_language_from_string("en", 2);
  request.features = features;
  return request;
}

TEST(ShapeCache, RobotoAllowsPiecesCutBeforeSpaces) {
  Roboto& font = roboto();
  hb_codepoint_t space = 0;
  ASSERT_TRUE(hb_font_get_nominal_glyph(font.font.get(), U' ', &space));
  EXPECT_TRUE(space_separates_pieces({font.table("GSUB"), font.table("GPOS"), font.table("GDEF"), false}, space));
}

// Every text through one cache, twice, at several sizes and feature sets: pieces met before are
// reused, and every result is the glyphs of the item shaped whole. Roboto kerns the space against
// "T", "V", "W", "Y" and quotes on either side, and has the ligatures fi, fl, ffi.
TEST(ShapeCache, PiecesGiveTheGlyphsOfTheWholeItem) {
  const std::u32string texts[] = {
      U"Buenos Aires",    U"Tokyo Yokohama",  U"AVA WAV T. V, W; Y:", U" T Y V W ",     U"office fine flow",
      U"a  T  b",         U"L'Aquila \"T\" 'Y'", U"x\u0301 \u0301y T",  U"Ta\u200D Tb",    U"1\u20442 3\u20444 T",
      U"\u00ABT\u00BB \u03A4\u03A5 \u0416\u0422", U"Stra\u00DFe \u0178 T\u0308", U"  ", U" ", U"T",
      U"Aires Aires Aires",
  };
  const hb_feature_t no_kerning[] = {{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  const hb_feature_t no_ligatures[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
                                       {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  const std::span<const hb_feature_t> feature_sets[] = {{}, no_kerning, no_ligatures};
  ShapeCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const double size : {12.0, 8.75, 33.0}) {
      for (const std::span<const hb_feature_t> features : feature_sets) {
        for (const std::u32string& text : texts) {
          const ShapeRequest request = request_for(text, size, features);
          const std::vector<ShapedGlyph> expected = shaped_whole(request);
          const std::span<const ShapedGlyph> got = cache.shape(request);
          EXPECT_EQ(std::vector<ShapedGlyph>(got.begin(), got.end()), expected)
              << "text " << text.size() << " characters, starting U+" << std::hex << static_cast<unsigned>(text[0])
              << std::dec << ", size " << size << ", " << features.size() << " features off, round " << round;
        }
      }
    }
  }
  EXPECT_LE(cache.shaped() * 2, cache.lookups());  // the second round finds every piece
}

// An item inside a longer text: a left-to-right Latin item is cut into pieces that see nothing
// around them, a right-to-left item is shaped whole with the characters around it that the
// shaper reads; both as shaping the item whole in all of its text gives.
TEST(ShapeCache, ItemsInsideLongerTextsKeepTheirContext) {
  struct Case {
    const char* name;
    std::u32string text;
    std::size_t begin, end;
    hb_direction_t direction;
    hb_script_t script;
  };
  const Case cases[] = {
      {"Latin after Arabic", U"\u062F\u062C Buenos Aires", 2, 15, HB_DIRECTION_LTR, HB_SCRIPT_LATIN},
      {"Arabic between Latin", U"ab \u062F\u062C\u0644\u0629 \u0627\u0644 cd", 3, 10, HB_DIRECTION_RTL,
       HB_SCRIPT_ARABIC},
      {"Arabic in the middle of a long Arabic text",
       U"\u0628\u0628\u0628\u0628\u0628\u0628\u0628\u0628\u062C\u062C\u0628\u0628\u0628\u0628\u0628\u0628\u0628", 8, 10,
       HB_DIRECTION_RTL, HB_SCRIPT_ARABIC},
  };
  ShapeCache cache;
  for (const Case& c : cases) {
    ShapeRequest request = request_for(c.text, 12, {});
    request.begin = c.begin;
    request.end = c.end;
    request.direction = c.direction;
    request.script = c.script;
    const std::span<const ShapedGlyph> got = cache.shape(request);
    EXPECT_EQ(std::vector<ShapedGlyph>(got.begin(), got.end()), shaped_whole(request)) << c.name;
  }
}

TEST(ShapeCache, RepeatedPiecesAreShapedOnce) {
  const std::u32string text = U"a a a a";
  ShapeCache cache;
  const ShapeRequest pieces = request_for(text, 12, {});
  cache.shape(pieces);
  // "a" before a space, " a" before a space (three times), " a" at the end.
  EXPECT_EQ(cache.lookups(), 4u);
  EXPECT_EQ(cache.shaped(), 3u);
  cache.shape(pieces);
  EXPECT_EQ(cache.shaped(), 3u);

  ShapeRequest whole = pieces;
  whole.pieces = false;  // a font whose space joins in: the item is shaped whole
  cache.shape(whole);
  cache.shape(whole);
  EXPECT_EQ(cache.lookups(), 10u);
  EXPECT_EQ(cache.shaped(), 4u);
}

// Pieces that are not kept yet and follow one another are shaped in one call of the shaper, and
// each is kept as it would be shaped alone; a piece met twice is kept once.
TEST(ShapeCache, PiecesNotKeptAreShapedTogether) {
  struct Step {
    std::u32string text;
    std::size_t shaped, calls;  // more than before it
  };
  const Step steps[] = {
      {U"Tokyo Yokohama Aires", 3, 1},         // all three pieces in one call
      {U"Buenos Aires Yokohama Aires", 2, 1},  // "Buenos" and " Aires" before a space, then two kept
      {U"T Yokohama Aires T", 2, 2},           // "T" and " T" with kept pieces between them
      {U"Ob Ob Ob Tokyo", 3, 1},               // "Ob", " Ob" (twice, kept once) and " Tokyo" at once
      {U"Tokyo", 1, 1},                        // alone, a piece of its own kind
  };
  ShapeCache cache;
  for (const Step& step : steps) {
    const std::size_t shaped = cache.shaped(), calls = cache.calls();
    const ShapeRequest request = request_for(step.text, 12, {});
    const std::span<const ShapedGlyph> got = cache.shape(request);
    EXPECT_EQ(std::vector<ShapedGlyph>(got.begin(), got.end()), shaped_whole(request)) << step.text.size();
    EXPECT_EQ(cache.shaped() - shaped, step.shaped) << step.text.size();
    EXPECT_EQ(cache.calls() - calls, step.calls) << step.text.size();
  }
  // Everything is kept now: the same texts again are shaped from the cache alone.
  const std::size_t calls = cache.calls();
  for (const Step& step : steps) {
    const ShapeRequest request = request_for(step.text, 12, {});
    const std::span<const ShapedGlyph> got = cache.shape(request);
    EXPECT_EQ(std::vector<ShapedGlyph>(got.begin(), got.end()), shaped_whole(request)) << step.text.size();
  }
  EXPECT_EQ(cache.calls(), calls);
}

// ---- Pieces shaped once for all sizes --------------------------------------------------------

constexpr int ROBOTO_UPEM = 2048;

std::uint32_t roboto_limit() {
  Roboto& font = roboto();
  return linear_scale_limit({font.table("GSUB"), font.table("GPOS"), font.table("GDEF"), false});
}

// A request at k / 32 pt (k * upem in 16.16 for Roboto), shaped in font units where the text
// and k allow it, as Fonts::unit_scale decides.
ShapeRequest request_at_factor(const std::u32string& text, std::uint32_t k, std::span<const hb_feature_t> features) {
  ShapeRequest request = request_for(text, 0, features);
  request.scale = static_cast<int>(k) * ROBOTO_UPEM;
  request.unit_scale = k <= roboto_limit() ? ROBOTO_UPEM : 0;
  return request;
}

TEST(ShapeCache, RobotoPositionsScaleExactlyUpTo127Point3) {
  // Its anchors reach 2,059 font units: 2 * 2,059 * k <= 2^24 up to k = 4,074 (127.3 pt).
  EXPECT_EQ(roboto_limit(), 4074u);
}

// Texts with kerning, ligatures, marks placed on anchors (stacked, too), a no-break space and a
// thin space (which the shaper may size itself, so it is shaped at its size), at factors from 1
// to the limit and one above: every result is the glyphs of the item shaped whole at its size,
// and up to the limit a text shaped once in font units is not shaped again at another size.
TEST(ShapeCache, PiecesShapedInFontUnitsGiveTheGlyphsOfEverySize) {
  const std::u32string texts[] = {
      U"Buenos Aires", U"AVA WAV T. V, W; Y:", U"office fine flow", U"x\u0301 \u0301y T", U"a\u0323\u0302 e\u0302\u0301",
      U"\u0418\u0306 \u03A9\u0301 \u1EA0", U"12\u00A0345 T\u00A0Y", U"9\u20092 T", U"Ta\u200D Tb", U"Aires Aires",
  };
  const std::uint32_t limit = roboto_limit();
  const std::uint32_t factors[] = {1, 3, 32, 280, 384, 513, 1000, 2459, limit - 1, limit, limit + 1};
  const hb_feature_t no_kerning[] = {{HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  const std::span<const hb_feature_t> feature_sets[] = {{}, no_kerning};
  ShapeCache cache;
  for (const std::uint32_t k : factors) {
    for (const std::span<const hb_feature_t> features : feature_sets) {
      for (const std::u32string& text : texts) {
        const ShapeRequest request = request_at_factor(text, k, features);
        const std::size_t calls = cache.calls();
        const std::span<const ShapedGlyph> got = cache.shape(request);
        const std::string what = "text " + std::to_string(text.size()) + " characters, starting U+" +
                                 std::to_string(static_cast<unsigned>(text[0])) + ", k " + std::to_string(k) + ", " +
                                 std::to_string(features.size()) + " features off";
        EXPECT_EQ(std::vector<ShapedGlyph>(got.begin(), got.end()), shaped_whole(request)) << what;
        if (k != 1 && k <= limit && text.find(U'\u2009') == std::u32string::npos) {
          EXPECT_EQ(cache.calls(), calls) << what;
        }
      }
    }
  }
}

// Random text of letters, digits, punctuation, marks and spaces at random factors up to the
// limit, each shaped through a fresh cache twice (at its size, then at another, from what the
// first kept) against hb_shape at each size.
TEST(ShapeCache, ShapingInFontUnitsIsExactForRandomText) {
  const std::u32string pool =
      U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:'\"-!?()/&%"
      U"\u00A0\u00E9\u00DF\u0301\u0300\u0302\u0303\u0308\u0323\u0327\u0331\u03B1\u03A9\u0416\u0436\u0439\u2013\u201C";
  const std::uint32_t limit = roboto_limit();
  std::mt19937 random(20261218);
  std::uniform_int_distribution<std::size_t> length(1, 12), character(0, pool.size() - 1);
  std::uniform_int_distribution<std::uint32_t> factor(1, limit);
  for (int i = 0; i < 1500; ++i) {
    std::u32string text;
    for (std::size_t n = length(random); n > 0; --n) text += pool[character(random)];
    ShapeCache cache;
    std::size_t calls = 0;
    for (const std::uint32_t k : {factor(random), factor(random)}) {
      const ShapeRequest request = request_at_factor(text, k, {});
      const std::span<const ShapedGlyph> got = cache.shape(request);
      ASSERT_EQ(std::vector<ShapedGlyph>(got.begin(), got.end()), shaped_whole(request)) << "case " << i << ", k " << k;
      if (calls == 0) calls = cache.calls();
    }
    EXPECT_EQ(cache.calls(), calls) << "case " << i << ": shaped again at the second size";
  }
}

// ---- The check of the tables ---------------------------------------------------------------

constexpr std::uint32_t SPACE = 4;

Bytes bytes_of(const std::vector<std::uint16_t>& words) {
  Bytes out;
  for (const std::uint16_t w : words) {
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
  }
  return out;
}

// A GSUB or GPOS table of one lookup with one subtable, which starts at byte 22 (offsets inside
// the subtable count from its start).
Bytes layout_table(std::uint16_t type, std::uint16_t flags, const std::vector<std::uint16_t>& subtable) {
  std::vector<std::uint16_t> words{1, 0, 0, 0, 10,  // version 1.0, lookup list at 10
                                   1, 4,            // one lookup, at 14
                                   type, flags, 1, 8};  // one subtable, at 22
  words.insert(words.end(), subtable.begin(), subtable.end());
  return bytes_of(words);
}

// Which layout tables let text be cut before its spaces. Long for its table and the builders of
// the tables its cases hold, each beside the comment that says what it builds.
TEST(SpaceCheck, RefusesWhatJoinsAcrossASpace) {
  struct Case {
    const char* name;
    Bytes gsub, gpos, gdef;
    bool other_layout;
    bool expected;
  };
  // Pair adjustment, format 1: glyph 5 then a second glyph, x advance -50.
  const auto pairs = [](std::uint16_t first, std::uint16_t second, std::uint16_t second_format) {
    std::vector<std::uint16_t> s{1, 12, 4, second_format, 1, 18, 1, 1, first, 1, second, 0xFFCE};
    if (second_format != 0) s.push_back(0);
    return layout_table(2, 0, s);
  };
  // Pair adjustment, format 2: glyph 5 (class 1) against class 1 = {6} and class 0 = everything
  // else, the space among it; values [first class][second class].
  const auto class_pairs = [](std::uint16_t vs_class0, std::uint16_t second_format) {
    std::vector<std::uint16_t> s{2, 24, 4, second_format, 30, 38, 2, 2, 0, 0, vs_class0, 0xFFCE,
                                 1, 1, 5, 1, 5, 1, 1, 1, 6, 1, 1};
    if (second_format != 0) {
      s = {2, 32, 4, second_format, 38, 46, 2, 2, 0, 0, 0, 0, vs_class0, 0, 0xFFCE, 0,
           1, 1, 5, 1, 5, 1, 1, 1, 6, 1, 1};
    }
    return layout_table(2, 0, s);
  };
  // A ligature of glyph 5 and a component.
  const auto ligature = [](std::uint16_t component) {
    return layout_table(4, 0, {1, 8, 1, 14, 1, 1, 5, 1, 4, 9, 2, component});
  };
  // A chained context rule: glyph 5, then a lookahead class (class 1 = {5}, class 0 the rest).
  const auto chain_lookahead = [](std::uint16_t lookahead_class) {
    return layout_table(6, 0, {2, 14, 20, 20, 20, 1, 28, 1, 1, 5, 1, 5, 1, 1, 1, 4, 0, 1, 1, lookahead_class, 0});
  };
  // A single substitution of glyph 5 with the given lookup flags.
  const auto single = [](std::uint16_t flags) { return layout_table(1, flags, {1, 6, 1, 1, 1, 5}); };
  // GDEF giving the space a glyph class.
  const auto gdef_class = [](std::uint16_t glyph_class) {
    return bytes_of({1, 0, 12, 0, 0, 0, 1, SPACE, 1, glyph_class});
  };
  Bytes cut_short = ligature(6);
  cut_short.pop_back();  // half of the component's glyph id

  const Case cases[] = {
      {"no layout at all", {}, {}, {}, false, true},
      {"kerning without the space", {}, pairs(5, 6, 0), {}, false, true},
      {"kerning the space after a glyph, moving the first only", {}, pairs(5, SPACE, 0), {}, false, true},
      {"kerning a glyph after the space, moving the first only", {}, pairs(SPACE, 6, 0), {}, false, true},
      {"kerning that moves the space as a second glyph", {}, pairs(5, SPACE, 4), {}, false, false},
      {"a second value format, the space first", {}, pairs(SPACE, 6, 4), {}, false, true},
      {"class kerning of the space through class 0", {}, class_pairs(0xFFCE, 0), {}, false, true},
      {"class kerning with a second value format: class 0 holds the space", {}, class_pairs(0, 4), {}, false, false},
      {"a ligature without the space", ligature(6), {}, {}, false, true},
      {"a ligature of a glyph and the space", ligature(SPACE), {}, {}, false, false},
      {"a context that looks ahead at class 1", chain_lookahead(1), {}, {}, false, true},
      {"a context that looks ahead at class 0, the space's", chain_lookahead(0), {}, {}, false, false},
      {"a substitution that skips base glyphs, the space one", single(0x0002), {}, {}, false, false},
      {"a substitution that skips marks", single(0x0008), {}, {}, false, true},
      {"a space that GDEF calls a base glyph", {}, {}, gdef_class(1), false, true},
      {"a space that GDEF calls a mark", {}, {}, gdef_class(3), false, false},
      {"a kern table beside", {}, {}, {}, true, false},
      {"a table cut short", cut_short, {}, {}, false, false},
      {"an unknown lookup type", layout_table(9, 0, {1, 0, 0, 0}), {}, {}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(space_separates_pieces({c.gsub, c.gpos, c.gdef, c.other_layout}, SPACE), c.expected) << c.name;
  }
}

// Mark to base (format 1): one mark with an anchor at (mark_x, mark_y), one base with one at
// (base_x, base_y); anchors of the given format.
std::vector<std::uint16_t> mark_to_base(std::uint16_t mark_x, std::uint16_t mark_y, std::uint16_t base_x,
                                        std::uint16_t base_y, std::uint16_t anchor_format = 1) {
  return {1,  12, 18, 1, 24, 36,                               // coverages, one class, the two arrays
          1,  1,  7,                                           // mark coverage: glyph 7
          1,  1,  5,                                           // base coverage: glyph 5
          1,  0,  6,  anchor_format, mark_x, mark_y,           // MarkArray: class 0, its anchor at +6
          1,  4,  anchor_format, base_x, base_y};              // BaseArray: one row, its anchor at +4
}

TEST(ScaleCheck, BoundsTheFactorByTheLargestAnchor) {
  struct Case {
    const char* name;
    Bytes gpos;
    bool other_layout;
    std::uint32_t expected;
  };
  const auto minus = [](int v) { return static_cast<std::uint16_t>(v); };
  // Cursive attachment of glyph 5 with an entry anchor only.
  const auto cursive = [](std::uint16_t x, std::uint16_t y) {
    return layout_table(3, 0, {1, 10, 1, 16, 0, 1, 1, 5, 1, x, y});
  };
  std::vector<std::uint16_t> extension{1, 4, 0, 8};  // mark to base, 8 bytes on
  const std::vector<std::uint16_t> wrapped = mark_to_base(100, 200, 300, 3000);
  extension.insert(extension.end(), wrapped.begin(), wrapped.end());
  Bytes cut_short = layout_table(4, 0, mark_to_base(100, 200, 300, 3000));
  for (int i = 0; i < 3; ++i) cut_short.pop_back();  // the base anchor's y and half its x

  const Case cases[] = {
      {"no GPOS", {}, false, 0},
      {"kerning only: no anchors", layout_table(2, 0, {1, 12, 4, 0, 1, 18, 1, 1, 5, 1, 6, 0xFFCE}), false,
       MAX_LINEAR_FACTOR},
      {"mark to base within 1,500 units", layout_table(4, 0, mark_to_base(100, minus(-300), 500, 1500)), false,
       MAX_LINEAR_FACTOR},
      {"a base anchor at 3,000: 2^23 / 3,000", layout_table(4, 0, mark_to_base(100, 200, 300, 3000)), false, 2796},
      {"a mark anchor at -4,000: 2^23 / 4,000", layout_table(6, 0, mark_to_base(minus(-4000), 0, 0, 0)), false, 2097},
      {"a cursive anchor at -32,768", cursive(0, minus(-32768)), false, 256},
      {"mark to base inside an extension", layout_table(9, 0, extension), false, 2796},
      {"an anchor format this check does not know", layout_table(4, 0, mark_to_base(1, 1, 1, 1, 4)), false, 0},
      {"an unknown lookup type", layout_table(10, 0, {1, 0, 0, 0}), false, 0},
      {"a table cut short", cut_short, false, 0},
      {"a kern table beside", layout_table(2, 0, {1, 12, 4, 0, 1, 18, 1, 1, 5, 1, 6, 0xFFCE}), true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linear_scale_limit({{}, c.gpos, {}, c.other_layout}), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace svg_reader
