/*
 * Lays out short labels and checks the rows that come back: their text, vertical order and
 * per-character left and right edges. Each call passes a label (text, size, optional wrap width),
 * then a zoom, then pixels per point; the layout tests compare rows across those two factors. The
 * last test instead compares a text dump of glyph runs with a stored file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "text_base/utf8.hpp"
#include "text_export_spike/glyph_runs.hpp"
#include "text_export_spike/layouter.hpp"

namespace text_export_spike {
namespace {

// The size checks come first because the loop indexes both edge arrays by one counter. A failed
// ASSERT leaves only this helper, so the calling test carries on.
void expect_row_invariants(const Row& row) {
  // Edges are counted per Unicode scalar, not per byte: "é" as U+00E9 is two bytes but one entry.
  ASSERT_EQ(row.glyph_left.size(), text_base::utf8::count_scalars(row.text));
  ASSERT_EQ(row.glyph_right.size(), row.glyph_left.size());
  for (std::size_t i = 0; i < row.glyph_left.size(); ++i) {
    EXPECT_GE(row.glyph_right[i], row.glyph_left[i]);
    if (i > 0) {
      EXPECT_GE(row.glyph_left[i], row.glyph_left[i - 1]);
    }
  }
}

TEST(Layouter, OneRowPerLineWithTheLinesCharacters) {
  Layouter layouter(true);
  const auto rows = layouter.lay({"Lima\nQuito\n", 12.0f, std::nullopt}, 1.0f, 1.0f);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text, "Lima");
  EXPECT_EQ(rows[1].text, "Quito");
  // The text after the final newline is a row of its own, with no glyphs and no height above its
  // baseline.
  EXPECT_EQ(rows[2].text, "");
  EXPECT_TRUE(rows[2].glyph_left.empty());
  EXPECT_EQ(rows[2].baseline, rows[2].top);
  EXPECT_GT(rows[1].top, rows[0].top);
  EXPECT_GT(rows[0].baseline, rows[0].top);
  for (const auto& row : rows) expect_row_invariants(row);
  EXPECT_EQ(rows[0].glyph_left[0], 0.0f);
}

TEST(Layouter, UnwrappedLabelsEndOnlyAtLineBreaks) {
  Layouter layouter(true);
  const std::string long_text(400, 'm');
  const auto rows = layouter.lay({long_text, 12.0f, std::nullopt}, 1.0f, 4.0f);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, long_text);
  EXPECT_GT(rows[0].glyph_right.back(), 1000.0f);
}

TEST(Layouter, ZoomScalesSizeAndWrapWidth) {
  const std::string text = "The regulator keeps the rail within tolerance while the load steps from idle";
  Layouter a(true);
  Layouter b(true);
  // Zoom multiplies both lengths: 10 x 2 = 20 and 100 x 2 = 200, so the rows must match exactly.
  const auto zoomed = a.lay({text, 10.0f, 100.0f}, 2.0f, 1.0f);
  const auto plain = b.lay({text, 20.0f, 200.0f}, 1.0f, 1.0f);
  EXPECT_EQ(zoomed, plain);
  EXPECT_GT(zoomed.size(), 1u);
  for (const auto& row : zoomed) {
    expect_row_invariants(row);
    EXPECT_EQ(row.width, std::round(row.width));  // snapped to whole pixels at one pixel per point
  }
}

TEST(Layouter, RowsArePointsAtEveryScale) {
  const Label label{"Waveform AV-To-Ty kerning", 48.0f, std::nullopt};
  Layouter layouter(true);
  const auto at1 = layouter.lay(label, 1.0f, 1.0f);
  const auto at8 = layouter.lay(label, 1.0f, 8.0f);
  ASSERT_EQ(at1.size(), 1u);
  ASSERT_EQ(at8.size(), 1u);
  EXPECT_NEAR(at1[0].glyph_right.back(), at8[0].glyph_right.back(), 0.05f * at1[0].glyph_right.back());
  for (std::size_t i = 0; i < at8[0].glyph_left.size(); ++i) {
    // Edges are in points, so an edge at 3.125 is pixel 25. Multiplying by a power of two adds no
    // rounding error, which allows the exact comparison.
    const float px = at8[0].glyph_left[i] * 8.0f;
    EXPECT_EQ(px, std::round(px)) << i;  // on the device pixel grid
  }
}

TEST(Layouter, GlyphRunsMatchTheReviewedCopy) {
  const char* shared = QF_GOLDEN_DIR "/glyph_runs.txt";
  std::ifstream in(shared);
  ASSERT_TRUE(in) << "missing " << shared << " (scripts/regen_golden.sh writes it)";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(golden_glyph_runs(), golden.str()) << "the painter's glyph runs changed: review, then run "
                                                   "scripts/regen_golden.sh";
}

}  // namespace
}  // namespace text_export_spike
