// The font database: registration from bytes and CSS-style matching.

#include <gtest/gtest.h>

#include <cmath>

#include "reader.hpp"
#include "test_support.hpp"

namespace svg_reader::testing {
namespace {

// The axis ranges read lowest, default, highest. The clamping test below relies on the bounds
// pinned here: weight stops at 900 and width at 75.
TEST(FontDatabase, RegistersTheEmbeddedVariableFace) {
  const Options options = roboto_options();
  ASSERT_EQ(options.fontdb.faces().size(), 1u);
  const FaceInfo& face = options.fontdb.faces()[0];
  EXPECT_EQ(face.family, "Roboto");
  EXPECT_EQ(face.weight, 400);
  EXPECT_EQ(face.style, FontStyle::Normal);
  EXPECT_EQ(face.units_per_em, 2048u);
  EXPECT_EQ(face.weight_axis, (AxisRange{100, 400, 900}));
  EXPECT_EQ(face.width_axis, (AxisRange{75, 100, 100}));
}

TEST(FontDatabase, RejectsDataThatIsNoFont) {
  FontDatabase db;
  // Both inputs register 0 faces and leave the list empty, so the query that follows has nothing
  // to match and gives no value.
  EXPECT_EQ(db.load_font_data({}), 0u);
  EXPECT_EQ(db.load_font_data({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}), 0u);
  EXPECT_TRUE(db.faces().empty());
  EXPECT_FALSE(db.query("Roboto", 400, FontStyle::Normal, 100));
}

TEST(FontDatabase, QueryClampsToTheAxesAndIgnoresCase) {
  const Options options = roboto_options();
  struct Case {
    const char* family;
    double weight;
    double stretch;
    std::optional<FontMatch> expected;
  };
  // Matches are values inside the axes: weight 1000 comes back as 900 and stretch 50 as 75. The
  // queries ask for Italic, yet the one upright face still matches. An unknown family gives no
  // match here; falling back to a default is left to text layout, as the next test shows.
  const Case cases[] = {
      {"Roboto", 400, 100, FontMatch{0, 400, 100}},
      {"roboto", 700, 87.5, FontMatch{0, 700, 87.5}},
      {"ROBOTO", 1000, 50, FontMatch{0, 900, 75}},
      {"Arial", 400, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(options.fontdb.query(c.family, c.weight, FontStyle::Italic, c.stretch), c.expected)
        << c.family << " " << c.weight;
  }
}

TEST(FontDatabase, VariableAxesFollowWeightAndStretch) {
  const Row regular = row_of("<text font-size=\"40\">aa</text>");
  const Row unknown = row_of("<text font-size=\"40\" font-family=\"Nope, serif\">aa</text>");
  const Row heavy = row_of("<text font-size=\"40\" font-weight=\"900\">aa</text>");
  const Row condensed = row_of("<text font-size=\"40\" style=\"font-stretch: condensed\">aa</text>");
  ASSERT_EQ(regular.size(), 2u);
  ASSERT_EQ(unknown.size(), 2u);
  ASSERT_EQ(heavy.size(), 2u);
  ASSERT_EQ(condensed.size(), 2u);
  EXPECT_DOUBLE_EQ(unknown[1].x, regular[1].x);  // unknown families fall back to the default
  // The second "a" starts where the first one's advance ends, so its x shows the width of the face
  // in use. For weight 900 only a difference is required, in either direction, while condensed
  // text must be narrower by more than 1.
  EXPECT_GT(std::abs(heavy[1].x - regular[1].x), 0.3);
  EXPECT_LT(condensed[1].x, regular[1].x - 1);
}

TEST(FontDatabase, EmptyDatabaseGivesEmptyRows) {
  const Options empty;
  const ParseResult result = parse(document("<text>abc</text><text>d</text>"), empty);
  ASSERT_TRUE(result);
  std::vector<Row> rows;
  walk(result.tree().root(), rows);
  ASSERT_EQ(rows.size(), 2u);
  // An element whose text finds no font still yields a row, just one without glyphs, so rows keep
  // matching text elements one to one.
  EXPECT_TRUE(rows[0].empty());
  EXPECT_TRUE(rows[1].empty());
}

// Fonts remembers has_glyph's answers; asked again, in any order, it still answers as the font
// does. U+0400 and U+4E00 share a remembered slot, and only the first is in the font.
TEST(Fonts, HasGlyphAnswersAsTheFontWhenAskedAgain) {
  const Options options = roboto_options();
  Fonts fonts(options);
  Style style;
  style.font_family = "Roboto";
  const std::vector<int>& chain = fonts.chain(style);
  ASSERT_FALSE(chain.empty());
  const int id = chain.front();
  hb_font_t* font = fonts.font(id).font.get();
  // Asks HarfBuzz directly, past anything Fonts remembers, so it can serve as the reference
  // answer.
  const auto in_font = [font](char32_t cp) {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font, cp, &glyph) != 0;
  };
  // The test needs one character in the font and one outside it: with equal answers, a mix-up in
  // the shared slot would not show.
  ASSERT_TRUE(in_font(U'\u0400'));
  ASSERT_FALSE(in_font(U'\u4E00'));
  // U+0400, U+4E00, U+0400 makes the two characters push each other out of the slot, and the
  // doubled U+2014 asks for an answer that was just remembered.
  for (const char32_t cp : {U'A', U'\u00E9', U'\u0400', U'\u4E00', U'\u0400', U'A', U'\u4E00', U'\u2014', U'\u2014'}) {
    EXPECT_EQ(fonts.has_glyph(id, cp), in_font(cp)) << static_cast<std::uint32_t>(cp);
  }
}

}  // namespace
}  // namespace svg_reader::testing
