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

}  // namespace
}  // namespace painter_text
