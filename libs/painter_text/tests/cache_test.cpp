#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace painter_text
