#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace painter_text {
namespace {

using testing::ink_right;
using testing::on_grid;
using testing::sized;
using testing::text_of;
using testing::texts_of;

constexpr float INF = std::numeric_limits<float>::infinity();

class LayoutTest : public ::testing::Test {
 protected:
  std::shared_ptr<const Block> lay(LayoutRequest request, float ppp = 1.0f) {
    fonts->begin_pass(fonts->options());
    return fonts->layout(std::move(request), true, ppp);
  }
  std::shared_ptr<const Block> lay(const std::string& text, float size = 14.0f, float width = INF, float ppp = 1.0f) {
    return lay(LayoutRequest::single(text, sized(size), width), ppp);
  }
  std::unique_ptr<FontSet> fonts = testing::roboto_fonts();
};

TEST_F(LayoutTest, OneGlyphPerCharacterNeverALigature) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t glyphs;
  };
  const std::vector<Case> cases = {
      {"ligature candidates", "office affinity", 15},
      {"combining accent stays its own glyph", "e\u0301te\u0301", 5},
      {"characters the font lacks", "a\U0001F600\u4E2Db", 4},
      {"invalid UTF-8 byte", "a\xff" "b", 3},
  };
  for (const Case& c : cases) {
    auto block = lay(c.text);
    ASSERT_EQ(block->lines.size(), 1u) << c.name;
    EXPECT_EQ(block->lines[0].glyphs.size(), c.glyphs) << c.name;
  }
  // The glyphs of "ffi" keep their own advances, the same as standing alone.
  auto office = lay("office affinity");
  auto f = lay("f");
  auto i = lay("i");
  EXPECT_EQ(text_of(office->lines[0]), "office affinity");
  EXPECT_FLOAT_EQ(office->lines[0].glyphs[1].advance, f->lines[0].glyphs[0].advance);
  EXPECT_FLOAT_EQ(office->lines[0].glyphs[2].advance, f->lines[0].glyphs[0].advance);
  EXPECT_FLOAT_EQ(office->lines[0].glyphs[3].advance, i->lines[0].glyphs[0].advance);
}

TEST_F(LayoutTest, MissingCharacterGetsTheReplacementGlyph) {
  auto block = lay("a\U0001F600b", 20.0f);
  const auto& glyphs = block->lines[0].glyphs;
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[1].chr, U'\U0001F600');
  EXPECT_GT(glyphs[1].advance, 0.0f);
  EXPECT_NE(glyphs[1].glyph_id, 0u);  // The font has U+FFFD, not just .notdef.
  auto replacement = lay("\uFFFD", 20.0f);
  EXPECT_EQ(glyphs[1].glyph_id, replacement->lines[0].glyphs[0].glyph_id);
  EXPECT_FLOAT_EQ(glyphs[1].advance, replacement->lines[0].glyphs[0].advance);
}

TEST_F(LayoutTest, FallsBackAlongTheFamilyList) {
  // An entry whose bytes are no font is skipped; the next one of the list supplies the glyphs.
  FontSetup setup = testing::roboto_setup();
  setup.entries.emplace("broken", FontEntry::from_owned({1, 2, 3, 4}));
  setup.families[Family::Proportional] = {"broken", "unknown", "roboto"};
  FontSet fonts(EngineOptions{}, std::move(setup));
  auto block = fonts.layout(LayoutRequest::single("AV", sized(20.0f)), true, 2.0f);
  auto reference = lay("AV", 20.0f, INF, 2.0f);
  ASSERT_EQ(block->glyph_count(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(block->lines[0].glyphs[k].glyph_id, reference->lines[0].glyphs[k].glyph_id);
    EXPECT_EQ(block->lines[0].glyphs[k].x, reference->lines[0].glyphs[k].x);
    EXPECT_EQ(block->lines[0].glyphs[k].advance, reference->lines[0].glyphs[k].advance);
  }
  // The monospace family is empty, so it resolves to the proportional list.
  Format mono = sized(20.0f);
  mono.family = Family::Monospace;
  auto monospace = lay(LayoutRequest::single("AV", mono), 2.0f);
  EXPECT_EQ(monospace->lines[0].glyphs[1].x, reference->lines[0].glyphs[1].x);
}

TEST_F(LayoutTest, KerningPullsPairsTogether) {
  for (const char* pair : {"AV", "To"}) {
    for (float ppp : {1.0f, 4.0f, 8.0f}) {
      auto block = lay(pair, 24.0f, INF, ppp);
      const auto& g = block->lines[0].glyphs;
      ASSERT_EQ(g.size(), 2u);
      EXPECT_LT(g[1].x, g[0].advance) << pair << " at " << ppp;
      EXPECT_LT(g[1].x + g[1].advance, g[0].advance + g[1].advance) << pair << " at " << ppp;
    }
  }
  // A pair without kerning sits edge to edge.
  auto plain = lay("HH", 24.0f, INF, 4.0f);
  EXPECT_FLOAT_EQ(plain->lines[0].glyphs[1].x, plain->lines[0].glyphs[0].advance);
}

// The x positions of a line's glyphs, in points.
std::vector<float> xs_of(const Line& line) {
  std::vector<float> out;
  for (const Glyph& g : line.glyphs) out.push_back(g.x);
  return out;
}

TEST_F(LayoutTest, PairKerningIsKerningOnly) {
  // A combining mark that no precomposed character absorbs keeps its own glyph and its own
  // (zero) advance: attaching it to its base is no kerning, and moves neither it nor the glyphs
  // after it. Roboto at 14 pt: q 8, r 5, M 12, n 8, f 5, A 9, V 9, e 7 px at 1 pixel per point
  // (q 8, r 4.75 at 4); "AV" kerns by -0.6 px. A mark between two glyphs separates them.
  struct Case {
    const char* name;
    std::string text;
    float ppp;
    std::vector<float> xs;
  };
  const std::vector<Case> cases = {
      {"dot below between two letters", "q\u0323r", 1.0f, {0, 8, 8}},
      {"dot below at 4 pixels per point", "q\u0323r", 4.0f, {0, 8, 8}},
      {"grave over a wide letter", "M\u0300n", 1.0f, {0, 12, 12}},
      {"hook above a narrow letter", "f\u0309n", 1.0f, {0, 5, 5}},
      {"two marks on one base", "M\u0323\u0300n", 1.0f, {0, 12, 12, 12}},
      {"acute after a kerned pair", "AV\u0301e", 1.0f, {0, 8, 17, 17}},
      {"mark between a kerning pair", "A\u0323V", 1.0f, {0, 9, 9}},
      {"plain kerning unchanged", "AVA", 1.0f, {0, 8, 17}},
  };
  for (const Case& c : cases) {
    auto block = lay(c.text, 14.0f, INF, c.ppp);
    ASSERT_EQ(block->lines.size(), 1u) << c.name;
    EXPECT_EQ(xs_of(block->lines[0]), c.xs) << c.name;
    for (const Glyph& g : block->lines[0].glyphs) {
      const bool mark = g.chr >= 0x300 && g.chr < 0x370;  // Combining diacritical marks.
      if (mark) {
        EXPECT_EQ(g.advance, 0.0f) << c.name;
      }
    }
  }
}

TEST_F(LayoutTest, DefaultIgnorablesTheFontLacksTakeNoRoom) {
  // Roboto lacks U+200C, U+200D, U+2060, U+FE0F and U+E0001 but maps U+200B and U+FEFF (with
  // no advance) and the soft hyphen U+00AD (a hyphen). At 15 pt and 1 pixel per point: a 8, b 8,
  // A 10, soft hyphen 4, the replacement glyph 15; "AV" kerns V to 9 when the two are adjacent.
  struct Case {
    const char* name;
    std::string text;
    std::vector<float> xs;
    std::size_t hidden;  // Glyphs with no entry: nothing to draw.
  };
  const std::vector<Case> cases = {
      {"variation selector after a missing symbol", "\u2708\uFE0Fa", {0, 15, 15}, 1},
      {"joiners and word joiner", "a\u200C\u200D\u2060b", {0, 8, 8, 8, 8}, 3},
      {"at the start and end", "\u2060a\U000E0001", {0, 0, 8}, 2},
      {"no kerning across a hidden one", "A\u2060V", {0, 10, 10}, 1},
      {"mapped ones keep the font's glyph", "a\u200Bb\uFEFFa\u00ADb", {0, 8, 8, 16, 16, 24, 28}, 0},
  };
  for (const Case& c : cases) {
    auto block = lay(c.text, 15.0f);
    ASSERT_EQ(block->lines.size(), 1u) << c.name;
    const Line& line = block->lines[0];
    EXPECT_EQ(text_of(line), c.text) << c.name;
    EXPECT_EQ(xs_of(line), c.xs) << c.name;
    std::size_t hidden = 0;
    for (const Glyph& g : line.glyphs) {
      if (g.entry_index != Glyph::NO_ENTRY) continue;
      ++hidden;
      EXPECT_EQ(g.advance, 0.0f) << c.name;
      EXPECT_EQ(g.baseline_y, lay("a", 15.0f)->lines[0].glyphs[0].baseline_y) << c.name;
    }
    EXPECT_EQ(hidden, c.hidden) << c.name;
    EXPECT_EQ(line.height, lay("a", 15.0f)->lines[0].height) << c.name;
  }
  // A line of nothing but hidden glyphs is as high as an empty one and no wider.
  auto only = lay("\u200D\uFE0F", 15.0f);
  EXPECT_EQ(only->lines[0].width, 0.0f);
  EXPECT_EQ(only->lines[0].height, lay("", 15.0f)->lines[0].height);
}

TEST_F(LayoutTest, PositionsOnTheDevicePixelGrid) {
  const std::string text = "Kerning, AVA To Wa; 0123456789 quick brown fox";
  for (float ppp : {1.0f, 1.5f, 4.0f, 8.0f}) {
    for (float size : {9.0f, 12.5f, 14.0f}) {
      auto block = lay(text, size, INF, ppp);
      const Line& line = block->lines[0];
      EXPECT_TRUE(on_grid(line.height, ppp)) << ppp << " " << size;
      EXPECT_TRUE(on_grid(line.width, ppp)) << ppp << " " << size;
      for (const Glyph& g : line.glyphs) {
        EXPECT_TRUE(on_grid(g.x, ppp)) << ppp << " " << size;
        EXPECT_TRUE(on_grid(g.advance, ppp)) << ppp << " " << size;  // Hinted whole pixels.
        EXPECT_TRUE(on_grid(g.baseline_y, ppp)) << ppp << " " << size;
      }
    }
  }
}

// A font set hints at a few FreeType sizes that it sets to one char size after another. Laying
// out at many sizes in turn, back and forth, must give every glyph the hinted advance that a
// font set of its own, which only ever saw that size, gives it.
TEST_F(LayoutTest, HintedAdvancesDoNotDependOnTheSizesLaidOutBefore) {
  const std::string text = "AVATAR Wave To Ty; 0123456789 office quick brown fox";
  std::vector<float> sizes;
  for (float size = 6.0f; size <= 40.0f; size += 1.75f) sizes.push_back(size);
  std::vector<float> order = sizes;
  order.insert(order.end(), sizes.rbegin(), sizes.rend());
  for (std::size_t i = 0; i < sizes.size(); i += 3) order.push_back(sizes[i]);
  for (float size : order) {
    auto shared = lay(text, size);
    auto alone = testing::roboto_fonts()->layout(LayoutRequest::single(text, sized(size)), true, 1.0f);
    const auto& glyphs = shared->lines[0].glyphs;
    const auto& expected = alone->lines[0].glyphs;
    ASSERT_EQ(glyphs.size(), expected.size()) << size;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
      EXPECT_EQ(glyphs[g].advance, expected[g].advance) << "size " << size << ", glyph " << g;
    }
  }
}

TEST_F(LayoutTest, UnhintedAdvancesAreLinearButPositionsStaySnapped) {
  EngineOptions options;
  options.hinting = false;
  FontSet unhinted(options, testing::roboto_setup());
  auto block = unhinted.layout(LayoutRequest::single("quick brown fox", sized(13.0f)), true, 4.0f);
  bool fractional = false;
  for (const Glyph& g : block->lines[0].glyphs) {
    EXPECT_TRUE(on_grid(g.x, 4.0f));
    fractional = fractional || !on_grid(g.advance, 4.0f);
  }
  EXPECT_TRUE(fractional);
  // Linear advances scale with the font size exactly.
  auto big = unhinted.layout(LayoutRequest::single("quick brown fox", sized(26.0f)), true, 4.0f);
  EXPECT_FLOAT_EQ(big->lines[0].glyphs[0].advance, 2.0f * block->lines[0].glyphs[0].advance);
}

TEST_F(LayoutTest, DisplayScaleChangesPlacementNotUnits) {
  auto at1 = lay("The quick brown fox jumps", 14.0f, INF, 1.0f);
  auto at8 = lay("The quick brown fox jumps", 14.0f, INF, 8.0f);
  const float w1 = at1->lines[0].width, w8 = at8->lines[0].width;
  EXPECT_NEAR(w1, w8, 0.08f * w8);
  EXPECT_NE(w1, w8);  // Hinting at 14 px and at 112 px gives different advances.
}

TEST_F(LayoutTest, WrapsAtBreakOpportunitiesWithSpacesAtTheLineEnd) {
  const std::string text =
      "The painter lays text out in lines that never run past the width, unless a single word is "
      "wider than the whole line; the spaces at a break stay with the line that ends there.";
  for (float width : {180.0f, 240.0f}) {
    for (float ppp : {1.0f, 4.0f}) {
      auto block = lay(text, 14.0f, width, ppp);
      ASSERT_GT(block->lines.size(), 2u);
      std::string joined;
      for (std::size_t k = 0; k < block->lines.size(); ++k) {
        const Line& line = block->lines[k];
        const std::string row = text_of(line);
        joined += row;
        EXPECT_LE(ink_right(line), width) << row;
        if (k + 1 < block->lines.size()) {
          EXPECT_EQ(row.back(), ' ') << row;
          EXPECT_NE(row.front(), ' ') << row;
          // Greedy: the next line's first word would not have fitted.
          const std::string next = text_of(block->lines[k + 1]);
          const std::string longer = row + next.substr(0, next.find(' '));
          EXPECT_GT(ink_right(lay(longer, 14.0f, INF, ppp)->lines[0]), width) << longer;
        }
        if (k > 0) {
          EXPECT_FLOAT_EQ(line.y, block->lines[k - 1].y + block->lines[k - 1].height);
        }
      }
      EXPECT_EQ(joined, text);
    }
  }
}

TEST_F(LayoutTest, LongWordOverflowsUnlessBreakAnywhere) {
  const std::string text = "a Pneumonoultramicroscopicsilicovolcanoconiosis b";
  auto whole = lay(text, 14.0f, 80.0f);
  EXPECT_EQ(texts_of(*whole), (std::vector<std::string>{"a ", "Pneumonoultramicroscopicsilicovolcanoconiosis ", "b"}));
  EXPECT_GT(ink_right(whole->lines[1]), 80.0f);

  LayoutRequest anywhere = LayoutRequest::single(text, sized(14.0f), 80.0f);
  anywhere.wrap.break_anywhere = true;
  auto split = lay(anywhere);
  std::string joined;
  for (const Line& line : split->lines) {
    joined += text_of(line);
    EXPECT_LE(ink_right(line), 80.0f);
    EXPECT_NE(line.glyphs.front().chr, U' ');
  }
  EXPECT_EQ(joined, text);
  EXPECT_GT(split->lines.size(), 3u);
}

TEST_F(LayoutTest, LineFeedEndsTheLineAndGivesNoGlyph) {
  auto block = lay("ab\ncd\n", 14.0f);
  EXPECT_EQ(texts_of(*block), (std::vector<std::string>{"ab", "cd", ""}));
  ASSERT_EQ(block->lines.size(), 3u);
  EXPECT_TRUE(block->lines[0].ends_with_line_feed);
  EXPECT_TRUE(block->lines[1].ends_with_line_feed);
  EXPECT_FALSE(block->lines[2].ends_with_line_feed);
  EXPECT_GT(block->lines[2].height, 0.0f);
  EXPECT_FLOAT_EQ(block->lines[2].height, block->lines[0].height);
  EXPECT_FLOAT_EQ(block->lines[2].y, 2 * block->lines[0].height);
  EXPECT_FLOAT_EQ(block->max_y, 3 * block->lines[0].height);

  // A line feed ends a line even with wrapping, and each paragraph wraps on its own.
  auto wrapped = lay("one two three\nfour", 14.0f, 60.0f);
  EXPECT_EQ(texts_of(*wrapped), (std::vector<std::string>{"one two ", "three", "four"}));

  LayoutRequest kept = LayoutRequest::single("ab\ncd", sized(14.0f));
  kept.break_on_line_feed = false;
  auto one = lay(kept);
  ASSERT_EQ(one->lines.size(), 1u);
  EXPECT_EQ(text_of(one->lines[0]), "ab\ncd");
  EXPECT_FLOAT_EQ(one->lines[0].glyphs[2].advance, lay(" ")->lines[0].glyphs[0].advance);
}

TEST_F(LayoutTest, ParagraphCachingGivesTheSameLayoutAsAWhole) {
  const std::vector<std::string> texts = {"first\nsecond line is longer\n\nlast", "\n", "x\n", "Wrap me please\nAV To"};
  for (float ppp : {1.0f, 3.0f}) {
    for (const std::string& text : texts) {
      LayoutRequest request;
      request.text = text;
      request.runs = {FormatRun{0.0f, 0, 2, sized(12.0f)}, FormatRun{2.5f, 2, text.size(), sized(17.0f)}};
      request.wrap.max_width = 70.0f;
      request.first_row_min_height = 30.0f;
      auto by_paragraph = fonts->layout(request, true, ppp);
      FontSet fresh(EngineOptions{}, testing::roboto_setup());
      auto whole = fresh.layout(request, false, ppp);
      EXPECT_EQ(by_paragraph->lines, whole->lines) << text << " at " << ppp;
      EXPECT_EQ(by_paragraph->max_y, whole->max_y) << text;
    }
  }
}

TEST_F(LayoutTest, MaxRowsElidesWithTheOverflowCharacter) {
  LayoutRequest request = LayoutRequest::single("one two three four five", sized(14.0f), 70.0f);
  request.wrap.max_rows = 2;
  auto block = lay(request);
  ASSERT_EQ(block->lines.size(), 2u);
  EXPECT_TRUE(block->elided);
  EXPECT_EQ(block->lines[1].glyphs.back().chr, U'\u2026');
  EXPECT_LE(ink_right(block->lines[1]), 70.0f);

  request.wrap.overflow_character.reset();
  const auto full = texts_of(*lay("one two three four five", 14.0f, 70.0f));
  ASSERT_GT(full.size(), 2u);
  EXPECT_EQ(texts_of(*lay(request)), std::vector<std::string>(full.begin(), full.begin() + 2));

  LayoutRequest lines = LayoutRequest::single("a\nb\nc", sized(14.0f));
  lines.wrap.max_rows = 2;
  auto two = lay(lines);
  EXPECT_EQ(texts_of(*two), (std::vector<std::string>{"a", "b\u2026"}));
  lines.wrap.max_rows = 3;
  EXPECT_FALSE(lay(lines)->elided);
}

TEST_F(LayoutTest, AlignmentAndJustification) {
  const float width = 200.0f;
  auto left = lay("centre me", 14.0f, width);
  const float ink = ink_right(left->lines[0]);
  struct Case {
    HAlign align;
    float x;
  };
  for (const Case& c : {Case{HAlign::Left, 0.0f}, Case{HAlign::Center, std::round((width - ink) / 2)},
                        Case{HAlign::Right, width - ink}}) {
    LayoutRequest request = LayoutRequest::single("centre me", sized(14.0f), width);
    request.halign = c.align;
    EXPECT_FLOAT_EQ(lay(request)->lines[0].x, c.x);
  }
  LayoutRequest justified = LayoutRequest::single("spread these words over the lines please", sized(14.0f), 150.0f);
  justified.justify = true;
  auto block = lay(justified);
  ASSERT_GT(block->lines.size(), 1u);
  EXPECT_FLOAT_EQ(ink_right(block->lines[0]), 150.0f);
  EXPECT_LT(ink_right(block->lines.back()), 150.0f);  // The last line keeps its natural width.
}

TEST_F(LayoutTest, VerticalMetricsAndFormats) {
  auto at14 = lay("Hxg", 14.0f, INF, 4.0f);
  const Line& line = at14->lines[0];
  // Roboto: ascender 1900, descender -500, no line gap, 2048 units per em.
  EXPECT_FLOAT_EQ(line.height, std::round(14.0f * 2400 / 2048 * 4) / 4);
  EXPECT_FLOAT_EQ(line.glyphs[0].baseline_y, std::round(14.0f * 1900 / 2048 * 4) / 4);

  // Mixed sizes: the line is as high as its tallest run; bottom alignment puts the small run's
  // box at the bottom of the line, top alignment at the top.
  for (VAlign align : {VAlign::Bottom, VAlign::Top}) {
    LayoutRequest request;
    request.text = "Big small";
    Format small = sized(10.0f);
    small.valign = align;
    request.runs = {FormatRun{0.0f, 0, 4, sized(30.0f)}, FormatRun{0.0f, 4, 9, small}};
    auto block = lay(request);
    const Line& mixed = block->lines[0];
    EXPECT_FLOAT_EQ(mixed.height, lay("B", 30.0f)->lines[0].height);
    const float small_baseline = mixed.glyphs[5].baseline_y;
    LayoutRequest alone = LayoutRequest::single("s", small);
    alone.runs[0].format.valign = VAlign::Top;
    const float own = lay(alone)->lines[0].glyphs[0].baseline_y;  // Round(ascent), 9.
    if (align == VAlign::Top) {
      EXPECT_FLOAT_EQ(small_baseline, own);
    } else {
      EXPECT_NEAR(small_baseline, mixed.height - lay(alone)->lines[0].height + own, 1.0f);
    }
    EXPECT_FLOAT_EQ(mixed.glyphs[0].baseline_y, lay("B", 30.0f)->lines[0].glyphs[0].baseline_y);
  }

  // Own line height, letter spacing, leading space, minimum first row height.
  LayoutRequest spaced = LayoutRequest::single("ab", sized(14.0f));
  spaced.runs[0].format.line_height = 40.0f;
  spaced.runs[0].format.extra_letter_spacing = 3.0f;
  spaced.runs[0].leading_space = 5.0f;
  spaced.first_row_min_height = 50.0f;
  auto custom = lay(spaced);
  auto plain = lay("ab", 14.0f);
  EXPECT_FLOAT_EQ(custom->lines[0].height, 50.0f);
  EXPECT_FLOAT_EQ(custom->lines[0].glyphs[0].x, 5.0f);
  EXPECT_FLOAT_EQ(custom->lines[0].glyphs[1].x, 5.0f + plain->lines[0].glyphs[1].x + 3.0f);

  // Variation coordinates reach the advances: Roboto's thin "m" is wider than its regular one.
  Format thin = sized(14.0f);
  thin.variations = {Variation::of("wght", 100.0f)};
  EXPECT_GT(lay(LayoutRequest::single("mmmm", thin))->lines[0].width, lay("mmmm", 14.0f)->lines[0].width);
}

TEST_F(LayoutTest, EmptyAndDegenerateRequests) {
  auto empty = lay("", 14.0f);
  ASSERT_EQ(empty->lines.size(), 1u);
  EXPECT_TRUE(empty->lines[0].glyphs.empty());
  EXPECT_FLOAT_EQ(empty->lines[0].height, lay("x", 14.0f)->lines[0].height);

  LayoutRequest no_runs;
  no_runs.text = "plain";
  auto defaulted = lay(no_runs);
  EXPECT_EQ(defaulted->lines, lay("plain", Format{}.size)->lines);

  // Nonsense sizes and scales lay out without failing.
  for (float size : {0.0f, -3.0f, std::nanf("")}) EXPECT_EQ(lay("ab", size)->glyph_count(), 2u);
  EXPECT_EQ(lay("ab", 14.0f, INF, 0.0f)->pixels_per_point, 1.0f);
  EXPECT_EQ(lay("a b c", 14.0f, 0.0f)->lines.size(), 3u);
  EXPECT_EQ(lay("a b c", 14.0f, std::nanf(""))->lines.size(), 1u);
  EXPECT_EQ(lay("big", 1e9f, INF, 8.0f)->glyph_count(), 3u);

  // Runs that overlap, leave gaps or point past the text: every character still gets a glyph,
  // and a gap takes the format of the run before it.
  LayoutRequest odd;
  odd.text = "gap\nhere";
  odd.runs = {FormatRun{0.0f, 0, 2, sized(10.0f)}, FormatRun{0.0f, 1, 3, sized(20.0f)},
              FormatRun{0.0f, 5, 100, sized(30.0f)}, FormatRun{0.0f, 50, 60, sized(40.0f)}};
  auto block = lay(odd);
  EXPECT_EQ(texts_of(*block), (std::vector<std::string>{"gap", "here"}));
  std::vector<std::uint32_t> got;
  for (const Line& line : block->lines) {
    for (const Glyph& g : line.glyphs) got.push_back(g.run_index);
  }
  EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 0, 1, 1, 2, 2, 2}));  // 'h' (byte 4) is in a gap.
}

}  // namespace
}  // namespace painter_text
