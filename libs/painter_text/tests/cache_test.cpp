#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace painter_text {
namespace {

using testing::sized;
using testing::texts_of;

LayoutRequest request(const std::string& text) { return LayoutRequest::single(text, sized(14.0f)); }

TEST(BlockCache, SameRequestInTheNextPassReturnsTheSameBlock) {
  auto fonts = testing::roboto_fonts();
  fonts->begin_pass(fonts->options());
  auto first = fonts->layout(request("cached label"), true, 4.0f);
  fonts->begin_pass(fonts->options());
  EXPECT_EQ(fonts->layout(request("cached label"), true, 4.0f), first);
  // Anything that decides the layout is part of the key.
  EXPECT_NE(fonts->layout(request("cached label"), true, 8.0f), first);
  EXPECT_NE(fonts->layout(LayoutRequest::single("cached label", sized(15.0f)), true, 4.0f), first);
  LayoutRequest wrapped = request("cached label");
  wrapped.wrap.max_width = 50.0f;
  EXPECT_NE(fonts->layout(wrapped, true, 4.0f), first);
  LayoutRequest recoloured = request("cached label");
  recoloured.runs[0].format.color = Rgba{255, 0, 0, 255};
  EXPECT_NE(fonts->layout(recoloured, true, 4.0f), first);
}

TEST(BlockCache, EntryUnusedForAWholePassIsDropped) {
  auto fonts = testing::roboto_fonts();
  fonts->begin_pass(fonts->options());
  auto kept = fonts->layout(request("kept"), true, 1.0f);
  auto dropped = fonts->layout(request("dropped"), true, 1.0f);
  EXPECT_EQ(fonts->cached_blocks(), 2u);
  fonts->begin_pass(fonts->options());  // Both were used in the pass that ended.
  EXPECT_EQ(fonts->cached_blocks(), 2u);
  EXPECT_EQ(fonts->layout(request("kept"), true, 1.0f), kept);
  fonts->begin_pass(fonts->options());  // "dropped" was not asked for during that pass.
  EXPECT_EQ(fonts->cached_blocks(), 1u);
  EXPECT_EQ(fonts->layout(request("kept"), true, 1.0f), kept);
  auto again = fonts->layout(request("dropped"), true, 1.0f);
  EXPECT_NE(again, dropped);
  EXPECT_EQ(again->lines, dropped->lines);  // Laid out anew, to the same result.
}

TEST(BlockCache, ParagraphsAreSharedBetweenTexts) {
  auto fonts = testing::roboto_fonts();
  fonts->begin_pass(fonts->options());
  auto one = fonts->layout(request("shared\nfirst"), true, 2.0f);
  EXPECT_EQ(fonts->cached_blocks(), 3u);  // Two paragraphs and the whole.
  auto two = fonts->layout(request("shared\nsecond"), true, 2.0f);
  EXPECT_EQ(fonts->cached_blocks(), 5u);  // "shared" came from the cache.
  EXPECT_EQ(texts_of(*two), (std::vector<std::string>{"shared", "second"}));
  EXPECT_EQ(one->lines[0], two->lines[0]);
  // Without paragraph caching only the whole text is cached.
  fonts->layout(request("alone\ntext"), false, 2.0f);
  EXPECT_EQ(fonts->cached_blocks(), 6u);
}

TEST(BlockCache, ChangedOptionsRebuildEqualOptionsKeep) {
  auto fonts = testing::roboto_fonts();
  const EngineOptions start = fonts->options();
  fonts->begin_pass(start);
  auto block = fonts->layout(request("quick brown fox"), true, 1.0f);
  fonts->begin_pass(EngineOptions(start));  // An equal copy keeps everything.
  EXPECT_EQ(fonts->layout(request("quick brown fox"), true, 1.0f), block);

  // The texture gutter leaves positions alone but still counts as a change of options.
  EngineOptions gutter = start;
  gutter.texture_gutter = !start.texture_gutter;
  fonts->begin_pass(gutter);
  EXPECT_EQ(fonts->cached_blocks(), 0u);
  EXPECT_EQ(fonts->options(), gutter);
  auto rebuilt = fonts->layout(request("quick brown fox"), true, 1.0f);
  EXPECT_NE(rebuilt, block);
  EXPECT_EQ(rebuilt->lines, block->lines);

  EngineOptions unhinted = start;
  unhinted.hinting = false;
  fonts->begin_pass(unhinted);
  EXPECT_NE(fonts->layout(request("quick brown fox"), true, 1.0f)->lines, block->lines);
}

// One block reused for requests of more lines, fewer lines, none and an elided one: each comes
// out as a cached layout of the same request does, and nothing is kept.
TEST(BlockCache, UncachedLayoutIntoAReusedBlockMatchesTheCachedOne) {
  struct Case {
    const char* name;
    std::string text;
    float max_width;
    std::size_t max_rows;
    float ppp;
  };
  const std::size_t all = std::numeric_limits<std::size_t>::max();
  const std::vector<Case> cases = {
      {"wrapped", "the quick brown fox jumps over the lazy dog", 60.0f, all, 1.0f},
      {"paragraphs", "AV kerning\n\nlast", INFINITY, all, 4.0f},
      {"one line", "single", INFINITY, all, 8.0f},
      {"empty", "", INFINITY, all, 1.0f},
      {"elided", "the quick brown fox jumps over the lazy dog", 60.0f, 2, 2.0f},
      {"scale taken as 1", "zero scale", 40.0f, all, 0.0f},
  };
  auto uncached = testing::roboto_fonts();
  auto cached = testing::roboto_fonts();
  Block block;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutRequest r = LayoutRequest::single(c.text, sized(14.0f), c.max_width);
    r.wrap.max_rows = c.max_rows;
    uncached->lay_out_uncached(r, c.ppp, block);
    const auto expected = cached->layout(r, true, c.ppp);
    EXPECT_EQ(block.request, nullptr);
    EXPECT_EQ(block.lines, expected->lines);
    EXPECT_EQ(block.elided, expected->elided);
    EXPECT_EQ(block.pixels_per_point, expected->pixels_per_point);
    EXPECT_EQ((std::array{block.min_x, block.min_y, block.max_x, block.max_y}),
              (std::array{expected->min_x, expected->min_y, expected->max_x, expected->max_y}));
  }
  EXPECT_EQ(uncached->cached_blocks(), 0u);
}

// Keeps the lines handed to it, and copies of their glyphs.
struct RecordingSink final : LineSink {
  void line(const PlacedLine& line) override {
    lines.push_back(line);
    glyphs.emplace_back(line.glyphs.begin(), line.glyphs.end());
  }
  std::vector<PlacedLine> lines;
  std::vector<std::vector<PlacedChar>> glyphs;
};

// Two paragraphs of 12 and 28 pt text, the larger with leading space, wrapped at 70 pt.
LayoutRequest mixed_sizes(VAlign valign, HAlign halign) {
  LayoutRequest r;
  r.text = "small BIG small\nnext paragraph";
  Format big = sized(28.0f);
  big.valign = valign;
  Format small = sized(12.0f);
  small.valign = valign;
  r.runs = {{0.0f, 0, 6, small}, {3.0f, 6, 9, big}, {0.0f, 9, 30, small}};
  r.halign = halign;
  r.wrap.max_width = 70.0f;
  return r;
}

// Lines handed to a sink hold what the block of the same request holds: the lines' boxes, the
// first glyph's baseline (which depends on the line's height and the glyph's format), and every
// glyph's character, x and advance. Mixed sizes, alignments, leading space and elision included.
TEST(BlockCache, LinesHandedToASinkMatchTheBlock) {
  LayoutRequest elided = LayoutRequest::single("the quick brown fox jumps over the lazy dog", sized(14.0f), 60.0f);
  elided.wrap.max_rows = 2;
  LayoutRequest padded = LayoutRequest::single("AV", sized(14.0f));
  padded.runs.front().leading_space = 5.0f;
  padded.first_row_min_height = 40.0f;
  struct Case {
    const char* name;
    LayoutRequest request;
    float ppp;
  };
  const std::vector<Case> cases = {
      {"bottom, left", mixed_sizes(VAlign::Bottom, HAlign::Left), 1.0f},
      {"centre, centre", mixed_sizes(VAlign::Center, HAlign::Center), 2.0f},
      {"top, right", mixed_sizes(VAlign::Top, HAlign::Right), 4.0f},
      {"elided", elided, 1.0f},
      {"leading space, tall first row", padded, 8.0f},
      {"empty lines", LayoutRequest::single("\n\n", sized(14.0f)), 1.0f},
  };
  auto fonts = testing::roboto_fonts();
  Block block;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    fonts->lay_out_lines(c.request, c.ppp, sink);
    fonts->lay_out_uncached(c.request, c.ppp, block);
    ASSERT_EQ(sink.lines.size(), block.lines.size());
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
      const Line& line = block.lines[i];
      const PlacedLine& handed = sink.lines[i];
      EXPECT_EQ((std::array{handed.x, handed.y, handed.width, handed.height}),
                (std::array{line.x, line.y, line.width, line.height}));
      EXPECT_EQ(handed.ends_with_line_feed, line.ends_with_line_feed);
      EXPECT_EQ(handed.baseline_y, line.glyphs.empty() ? 0.0f : line.glyphs.front().baseline_y);
      std::vector<PlacedChar> expected;
      for (const Glyph& g : line.glyphs) expected.push_back({g.chr, g.x, g.advance});
      EXPECT_EQ(sink.glyphs[i], expected);
    }
  }
}

}  // namespace
}  // namespace painter_text
