/*
 * Checks drawing by laying text out with the Roboto fixture, painting the block into a grey image
 * and counting or comparing pixels. Ink is held against the boxes the layout reports, and whole
 * images are compared where two routes must give the same picture. Other tests cover the coverage
 * curves, the texture's cycle of filling and clearing across passes, and backgrounds, underlines
 * and clipping. Layout positions are in points, so they are multiplied by the pixels per point to
 * reach image pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace painter_text {
namespace {

using testing::sized;

// Counts the pixels above 0 in columns [x0, x1) and rows [y0, y1). The box is cut to the image, so
// callers may pass one that reaches past its edges.
std::size_t ink_in(const GreyImage& image, int x0, int y0, int x1, int y1) {
  std::size_t count = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) count += image.at(x, y) > 0 ? 1 : 0;
  }
  return count;
}

std::size_t total_ink(const GreyImage& image) { return ink_in(image, 0, 0, image.width, image.height); }

TEST(Draw, InkWhereTheGlyphsAreAndNowhereElse) {
  auto fonts = testing::roboto_fonts();
  const float ppp = 2.0f;
  const std::array<float, 2> origin{10.0f, 5.0f};
  for (const std::string text : {"Hello, World", "AV To fig"}) {
    fonts->begin_pass(fonts->options());
    auto block = fonts->layout(LayoutRequest::single(text, sized(20.0f)), true, ppp);
    GreyImage image(200 * 2, 40 * 2);
    fonts->draw(*block, origin, image);
    const Line& line = block->lines[0];
    const int top = static_cast<int>((origin[1] + line.y) * ppp);
    const int bottom = static_cast<int>((origin[1] + line.y + line.height) * ppp);
    std::size_t inside = 0;
    for (const Glyph& g : line.glyphs) {
      // Origin, line and glyph offsets are summed before the single rounding: 10 + 0 + 4.5 points
      // at 2 pixels per point gives column 29.
      const int left = static_cast<int>(std::lround((origin[0] + line.x + g.x) * ppp));
      const int right = static_cast<int>(std::lround((origin[0] + line.x + g.x + g.advance) * ppp));
      const std::size_t ink = ink_in(image, left, top, right, bottom);
      if (g.chr == U' ') {
        EXPECT_EQ(ink, 0u) << text;
      } else {
        EXPECT_GT(ink, 0u) << text << " glyph " << static_cast<char>(g.chr);
      }
      // Overlapping boxes can count a pixel twice, so this sum is only checked for being above
      // zero.
      inside += ink;
    }
    // Kerned pairs may overlap a pixel or two: count the line's box as a whole.
    const int line_left = static_cast<int>((origin[0] + line.x) * ppp) - 2;
    const int line_right = static_cast<int>((origin[0] + line.x + line.width) * ppp) + 2;
    // The box lies within the image's own count, so equal counts mean that no ink fell outside it.
    EXPECT_EQ(total_ink(image), ink_in(image, line_left, top, line_right, bottom)) << text;
    EXPECT_GT(inside, 0u);
  }
  EXPECT_GT(fonts->texture_stats().glyphs, 0u);
}

TEST(Draw, HiddenDefaultIgnorablesDrawNothing) {
  // Roboto lacks the joiners, the word joiner and the emoji variation selector: between "a" and
  // "b" they leave the same pixels as "ab" alone, while a missing symbol draws the replacement.
  auto fonts = testing::roboto_fonts();
  auto drawn = [&](const std::string& text) {
    GreyImage image(60, 30);
    fonts->draw(*fonts->layout(LayoutRequest::single(text, sized(15.0f)), true, 1.0f), {2.0f, 2.0f}, image);
    return image;
  };
  EXPECT_EQ(drawn("a\u200C\u200D\u2060\uFE0Fb").pixels, drawn("ab").pixels);
  EXPECT_EQ(total_ink(drawn("\u200D\uFE0F")), 0u);
  EXPECT_GT(total_ink(drawn("\u2708")), 0u);
}

TEST(Draw, CoverageRules) {
  struct Case {
    const char* name;
    CoverageRule rule;
    float half;
  };
  // Each `half` is the curve at 0.5: 0.5 squared is 0.25, and 2 * 0.5 - 0.25 is 0.75. All three
  // curves must keep 0 and 1 fixed.
  const std::vector<Case> cases = {
      {"linear", CoverageRule::linear(), 0.5f},
      {"gamma 2", CoverageRule::with_gamma(2.0f), 0.25f},
      {"two minus square", CoverageRule::two_minus_square(), 0.75f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.rule.apply(0.0f), 0.0f) << c.name;
    EXPECT_FLOAT_EQ(c.rule.apply(0.5f), c.half) << c.name;
    EXPECT_FLOAT_EQ(c.rule.apply(1.0f), 1.0f) << c.name;
  }
  // Drawn: 2c - c^2 darkens the anti-aliased edges against linear, never the other way round.
  std::vector<GreyImage> images;
  // Both rules draw the same text at the same size and origin, so the two images can be compared
  // pixel by pixel.
  for (CoverageRule rule : {CoverageRule::linear(), CoverageRule::two_minus_square()}) {
    EngineOptions options;
    options.coverage = rule;
    FontSet fonts(options, testing::roboto_setup());
    auto block = fonts.layout(LayoutRequest::single("Ragged edges", sized(15.0f)), true, 1.0f);
    images.emplace_back(120, 30);
    fonts.draw(*block, {2.0f, 2.0f}, images.back());
  }
  long sum_linear = 0, sum_square = 0;
  for (std::size_t i = 0; i < images[0].pixels.size(); ++i) {
    // The curves differ by c - c^2, which is 0 at both ends and positive between them, so only
    // partly covered pixels may gain.
    EXPECT_LE(images[0].pixels[i], images[1].pixels[i]);
    sum_linear += images[0].pixels[i];
    sum_square += images[1].pixels[i];
  }
  EXPECT_GT(sum_square, sum_linear);
}

TEST(Draw, FullTextureIsClearedNextPassNeverGrowsNeverFails) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789";
  auto draw_with = [&](FontSet& fonts, GreyImage& image) {
    auto block = fonts.layout(LayoutRequest::single(text, sized(30.0f)), true, 1.0f);
    fonts.draw(*block, {0.0f, 0.0f}, image);
  };
  // With the default options the texture has room for every glyph, which makes this image the
  // reference for the cramped one.
  FontSet roomy(EngineOptions{}, testing::roboto_setup());
  GreyImage expected(1200, 40);
  draw_with(roomy, expected);
  EXPECT_FALSE(roomy.texture_stats().full);

  EngineOptions tiny;
  // Below the texture's usual first side of 128, so it starts at its largest side and has no room
  // to grow.
  tiny.max_texture_side = 64;
  FontSet fonts(tiny, testing::roboto_setup());
  fonts.begin_pass(tiny);
  GreyImage image(1200, 40);
  draw_with(fonts, image);
  TextureStats stats = fonts.texture_stats();
  EXPECT_EQ(stats.side, 64);
  EXPECT_TRUE(stats.full);
  EXPECT_GT(stats.glyphs, 0u);
  // The text has 62 distinct letters and digits (26 + 26 + 10), so a smaller count shows that some
  // were left out of the texture.
  EXPECT_LT(stats.glyphs, 62u);
  EXPECT_EQ(image.pixels, expected.pixels);  // Glyphs that did not fit were still drawn.

  // A full texture is cleared only at a pass start; until this call the glyphs stored earlier
  // remain.
  fonts.begin_pass(tiny);
  stats = fonts.texture_stats();
  EXPECT_EQ(stats.clears, 1u);
  EXPECT_EQ(stats.glyphs, 0u);
  EXPECT_FALSE(stats.full);
  GreyImage again(1200, 40);
  draw_with(fonts, again);
  // Drawing after the clear fills the texture anew and must give the same pixels as before.
  EXPECT_EQ(again.pixels, expected.pixels);
  EXPECT_EQ(fonts.texture_stats().side, 64);

  // A glyph larger than the whole texture is drawn without marking the texture full.
  EngineOptions minute;
  minute.max_texture_side = 8;
  FontSet small(minute, testing::roboto_setup());
  GreyImage big(200, 200);
  auto block = small.layout(LayoutRequest::single("W", sized(100.0f)), true, 1.0f);
  small.draw(*block, {0.0f, 0.0f}, big);
  EXPECT_GT(total_ink(big), 100u);
  // The glyph is refused for its size before any spot is sought, so the full mark, which would
  // cause a pointless clear at the next pass, stays unset.
  EXPECT_FALSE(small.texture_stats().full);
  // An upper bound rather than 8 exactly, since a refused glyph returns before the first texels
  // are allocated and the side can still be 0.
  EXPECT_LE(small.texture_stats().side, 8);
}

TEST(Draw, BackgroundUnderlineAndClipping) {
  auto fonts = testing::roboto_fonts();
  Format format = sized(20.0f);
  format.background = Rgba{128, 128, 128, 255};
  format.underline = Stroke{1.0f, Rgba::white()};
  auto block = fonts->layout(LayoutRequest::single("a b", format), true, 1.0f);
  GreyImage image(60, 40);
  fonts->draw(*block, {5.0f, 5.0f}, image);
  const Line& line = block->lines[0];
  // The space's box is background grey; the underline runs below the baseline.
  const int space_x = static_cast<int>(5 + line.glyphs[1].x + 1);
  // Glyph 1 is the space, which has no ink of its own, so one pixel inside its box the background
  // shows unmixed.
  EXPECT_EQ(image.at(space_x, 8), 128);
  // Two pixels below the baseline falls on the underline, which must cover the grey background
  // there: 255, not 128.
  const int under_y = static_cast<int>(5 + line.glyphs[0].baseline_y + 2);
  EXPECT_EQ(image.at(space_x, under_y), 255);
  // Drawing far outside the image clips instead of failing.
  GreyImage clipped(10, 10);
  fonts->draw(*block, {-500.0f, 900.0f}, clipped);
  EXPECT_EQ(total_ink(clipped), 0u);
}

}  // namespace
}  // namespace painter_text
