/*
 * Checks, without starting a browser, how the reader's glyph rows are matched with what a browser
 * measured. The row text is first normalised as the document lays it out, and reader_clusters
 * groups the glyphs into clusters with a left and a right edge or refuses the row with a reason.
 * compare_document then sets the reader's rows against the browser's character extents and the
 * fonts it drew with, giving messages for problem rows and figures by category. Its tests start
 * from a row on which both sides agree and change one thing at a time. The last test takes the
 * export JSON through writing and reading.
 */
#include "text_export_explorer/browser_compare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_export_spike/export_json.hpp"

namespace text_export_spike {
namespace {

using browser_driver::CharExtent;
using browser_driver::ElementFonts;
using browser_driver::TextExtents;

TEST(LaidOutText, ReadsLineEndsAndTabsAsTheDocumentDoes) {
  // A carriage return, a line feed and a tab each become one space, but a carriage return with its
  // line feed counts once. "\r\r\n\n" is therefore read as \r, \r\n, \n and gives three spaces,
  // not four.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nb\tc\r", "a b c "}, {"\r\r\n\n", "   "}, {"\u00e9\r", "\u00e9 "}, {"plain", "plain"}};
  for (const auto& [visible, laid_out] : cases) EXPECT_EQ(laid_out_text(visible), laid_out) << visible;
}

// A glyph is given as index, x, text and advance. Glyphs with the same index form a cluster, and
// the last of them carries the cluster's text.
TEST(ReaderClusters, GroupsGlyphsByTheirClustersFirstCharacter) {
  struct Case {
    const char* name;
    GlyphRow glyphs;
    std::string visible;
    std::vector<ReaderCluster> expected;
  };
  // An expected cluster reads: first character, number of characters, number of glyphs, left edge,
  // right edge. "fi" as one glyph at 10 with advance 5.5 gives {0, 2, 1, 10.0, 15.5}. The mark at
  // 8.5 has no advance and so leaves the edges at 10 and 15, yet a cluster with no other glyph
  // still gets a place, 3.0 to 3.0.
  const std::vector<Case> cases = {
      {"a ligature stands for two characters",
       {{0, 10.0f, "fi", 5.5f}, {2, 15.5f, "t", 3.0f}},
       "fit",
       {{0, 2, 1, 10.0, 15.5}, {2, 1, 1, 15.5, 18.5}}},
      {"three glyphs of one cluster, text on the last",
       {{0, 10.0f, "", 4.0f}, {0, 14.0f, "", 4.0f}, {0, 18.0f, "\u092e\u0941\u0902", 4.0f}},
       "\u092e\u0941\u0902",
       {{0, 3, 3, 10.0, 22.0}}},
      {"a mark of no advance offset left of its base does not move the left edge",
       {{0, 10.0f, "", 5.0f}, {0, 8.5f, "x\u0301", 0.0f}},
       "x\u0301",
       {{0, 2, 2, 10.0, 15.0}}},
      {"right to left in logical order: the edges are the cluster's own",
       {{0, 20.0f, "\u05d0", 6.0f}, {1, 14.0f, "\u05d1", 6.0f}},
       "\u05d0\u05d1",
       {{0, 1, 1, 20.0, 26.0}, {1, 1, 1, 14.0, 20.0}}},
      {"a glyph of nothing but zero advance", {{0, 3.0f, "\u200b", 0.0f}}, "\u200b", {{0, 1, 1, 3.0, 3.0}}},
  };
  for (const Case& c : cases) {
    const ClustersResult result = reader_clusters(c.glyphs, c.visible);
    // ASSERT, because after a refusal there are no clusters worth comparing.
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error;
    EXPECT_EQ(result.clusters, c.expected) << c.name;
  }
}

// The glyphs must account for the row's characters in logical order without gap or surplus. After
// "a" at index 0 the next cluster has to start at 1, so a glyph with index 2 shows that one is
// missing. A glyph missing at the end has no successor to show it and is found by the character
// total instead.
TEST(ReaderClusters, RefusesRowsThatDoNotStandForTheirCharacters) {
  const std::vector<std::tuple<const char*, GlyphRow, std::string, std::string>> cases = {
      {"a glyph missing", {{0, 10.0f, "a", 5.0f}, {2, 20.0f, "c", 5.0f}}, "abc", "glyph 1 has index 2, expected 1"},
      {"the last glyph missing", {{0, 10.0f, "a", 5.0f}}, "ab", "the glyphs stand for 1 of the row's 2 characters"},
      {"the text on the first glyph of two (the old order)",
       {{0, 10.0f, "ab", 5.0f}, {0, 15.0f, "", 5.0f}},
       "ab",
       "glyph 0 has text \"ab\" before the last glyph of its cluster"},
      {"a cluster ending without text", {{0, 10.0f, "", 5.0f}}, "a", "glyph 0 ends a cluster without its text"},
      {"other characters", {{0, 10.0f, "b", 5.0f}}, "a", "glyph 0 stands for \"b\", the row has \"a\" there"},
      {"more characters than the row",
       {{0, 10.0f, "ab", 5.0f}},
       "a",
       "glyph 0 stands for \"ab\", the row has \"a\" there"},
      {"visual order of a right-to-left run",
       {{0, 14.0f, "\u05d1", 6.0f}, {1, 20.0f, "\u05d0", 6.0f}},
       "\u05d0\u05d1",
       "glyph 0 stands for \"\u05d1\", the row has \"\u05d0\" there"},
  };
  for (const auto& [name, glyphs, visible, error] : cases) {
    const ClustersResult result = reader_clusters(glyphs, visible);
    EXPECT_EQ(result.error, error) << name;
    // A refused row gives no clusters at all, not even those read correctly before the fault, such
    // as the "a" in the first case.
    EXPECT_TRUE(result.clusters.empty()) << name;
  }
}

// One row "ab\u05d0" as reader and browser agree on it: "a" 10..15, "b" 15..21, "\u05d0" (right to
// left, a .notdef of the embedded font) 21..27.
struct Fixture {
  // The {2} lists the character the embedded font lacks, by its index in the row; it is what puts
  // the row into the Lacking category.
  ExportDocument document{
      1.0f,
      Pin::Free,
      "doc.svg",
      {{"ab\u05d0", 10.0f, {2}, {{0, 10.0f, "a", 5.0f}, {1, 15.0f, "b", 6.0f}, {2, 21.0f, "\u05d0", 6.0f}}}}};
  // One entry per UTF-16 character: whether it was measured, its left edge and width, then where
  // its advance starts and ends. The last character runs right to left, so its advance goes from
  // 27 back to 21.
  std::vector<TextExtents> texts{
      {{true, 10.0f, 5.0f, 10.0f, 15.0f}, {true, 15.0f, 6.0f, 15.0f, 21.0f}, {true, 21.0f, 6.0f, 27.0f, 21.0f}}};
  // The flag tells a web font from one of the machine, and the 3 is the number of glyphs drawn
  // with it. That number has to equal the reader's glyph count for the row.
  std::vector<ElementFonts> fonts{{{"Roboto", "Roboto-Regular", true, 3}}};
  // The families that count as embedded. A web font of a family not named here is reported just
  // like a machine font.
  std::vector<std::string> faces{"Roboto"};

  // "doc" is the name that opens the messages and the worst-case texts expected below.
  Comparison compare() const { return compare_document("doc", document, texts, fonts, faces); }
};

TEST(CompareDocument, AgreeingRowsPassAndCountInTheirCategories) {
  const Fixture f;
  const Comparison c = f.compare();
  EXPECT_TRUE(c.passed());
  EXPECT_TRUE(c.messages.empty());
  // {category, rows, clusters}; the row's last character runs right to left, so its advance
  // ends at its left edge, where the reader's does too.
  const std::vector<std::tuple<Category, std::uint64_t, std::uint64_t>> expected = {
      {Category::Overall, 1, 3}, {Category::Free, 1, 3},    {Category::Pinned, 0, 0},   {Category::RightToLeft, 1, 3},
      {Category::Complex, 1, 3}, {Category::Lacking, 1, 3}, {Category::Ligature, 0, 0}, {Category::RowEnds, 1, 1},
  };
  // A row counts with all its clusters in each category it belongs to: one right-to-left character
  // puts all 3 clusters under RightToLeft. RowEnds has one entry per row instead, and Ligature
  // stays at 0 because each glyph here stands for a single character.
  for (const auto& [category, rows, count] : expected) {
    EXPECT_EQ(c.of(category).rows, rows) << category_name(category);
    EXPECT_EQ(c.of(category).count, count) << category_name(category);
  }
  EXPECT_EQ(c.of(Category::RowEnds).max, 0.0);
}

// Each tampering of reader or browser must fail the row, with the reason named.
TEST(CompareDocument, FailsOnEveryKindOfMismatch) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as none of the lambdas captures anything.
    void (*tamper)(Fixture&);
    // The complete list in order, so a second message that is not expected fails the case as well.
    std::vector<std::string> messages;
    double max;  // over all clusters, for the rows still compared
  };
  const std::string row = "doc row 0 \"ab\u05d0\" at 10 px: ";
  // The first two cases expect no message and still fail: the row pairs up, but its deviation is
  // over the limit. An advance of 5.25 instead of 5 puts the right edge of "a" at 15.25 against
  // the browser's 15. In the other cases the row is a problem row and stays out of the figures, so
  // the maximum is 0. Two characters with the same extents are taken as one browser cluster, which
  // is why copying an entry is enough for that case.
  const std::vector<Case> cases = {
      {"a glyph moved 1 px", [](Fixture& f) { f.document.rows[0].glyphs[1].x += 1.0f; }, {}, 1.0},
      {"an advance 0.25 px longer", [](Fixture& f) { f.document.rows[0].glyphs[0].advance += 0.25f; }, {}, 0.25},
      {"a glyph dropped",
       [](Fixture& f) { f.document.rows[0].glyphs.erase(f.document.rows[0].glyphs.begin() + 1); },
       {row + "unpaired: glyph 1 has index 2, expected 1",
        row + "clusters differ: the browser drew 3 glyphs, the reader 2"},
       0.0},
      {"a character the browser does not have",
       [](Fixture& f) { f.texts[0].pop_back(); },
       {row + "clusters differ: the browser has 2 characters (UTF-16), the row 3"},
       0.0},
      {"a character unmeasured",
       [](Fixture& f) { f.texts[0][1].measured = false; },
       {row + "unpaired: the browser did not measure UTF-16 character 1"},
       0.0},
      {"two characters in one browser cluster",
       [](Fixture& f) { f.texts[0][1] = f.texts[0][0]; },
       {row + "clusters differ: the browser keeps characters 0 and 1 in one cluster, the reader splits them"},
       0.0},
      {"a machine font",
       [](Fixture& f) {
         // 2 and 1 glyphs still add up to the reader's 3, so only the font is reported and not a
         // differing glyph count.
         f.fonts[0] = {{"Roboto", "Roboto-Regular", true, 2}, {"DejaVu Sans", "DejaVuSans", false, 1}};
       },
       {row + "not drawn with the embedded face: 1 glyphs from DejaVu Sans (DejaVuSans, a machine font)"},
       0.0},
      {"a web font of another family",
       [](Fixture& f) { f.fonts[0][0].family = "Other"; },
       {row + "not drawn with the embedded face: 3 glyphs from Other (Roboto-Regular, a web font)"},
       0.0},
      {"no font at all",
       [](Fixture& f) { f.fonts[0].clear(); },
       {row + "not drawn with the embedded face: the browser names no font for it",
        row + "clusters differ: the browser drew 0 glyphs, the reader 3"},
       0.0},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, since the tampering changes it in place.
    Fixture f;
    c.tamper(f);
    const Comparison result = f.compare();
    EXPECT_FALSE(result.passed()) << c.name;
    EXPECT_EQ(result.messages, c.messages) << c.name;
    // Exact comparison works here because 0.25 and 1 px shifts of these positions have no rounding
    // error in binary.
    EXPECT_EQ(result.of(Category::Overall).max, c.max) << c.name;
  }
}

TEST(CompareDocument, QuotesTheWorstClusterAndAveragesOverAll) {
  Fixture f;
  // Both edges move, from 21..27 to 20.95..26.95, while the other two clusters stay exact. The
  // mean over the three is 0.05 / 3, about 0.017 px. The row passes even though its single row end
  // is off by the full 0.05 px.
  f.document.rows[0].glyphs[2].x -= 0.05f;  // the right-to-left cluster: also the row's end
  const Comparison c = f.compare();
  EXPECT_TRUE(c.passed());
  // The position is a float and 0.05 has no exact binary form, hence the tolerance.
  EXPECT_NEAR(c.of(Category::Overall).max, 0.05, 1e-6);
  EXPECT_NEAR(c.of(Category::Overall).mean(), 0.05 / 3, 1e-6);
  // The character range includes both its ends, so 2..2 is the one character at index 2.
  EXPECT_EQ(c.of(Category::Overall).worst,
            "doc row 0 \"ab\u05d0\" at 10 px, characters 2..2: reader 20.9500..26.9500, browser 21.0000..27.0000");
  // The row ends where its last character's advance ends. For a right-to-left one that is the left
  // edge, so 20.95 is compared with 21 and not 26.95 with 27.
  EXPECT_EQ(c.of(Category::RowEnds).worst,
            "doc row 0 \"ab\u05d0\" at 10 px: reader ends at 20.9500, browser at 21.0000");
}

TEST(ExportJson, ReadsBackWhatItWrites) {
  // The row's text ends in a space and a line break; what is read back as visible is only "fit".
  const std::vector<KeptRow> kept = {{12.0f, Row{"fit \n", {0, 5, 6}, {5, 6, 9}, 0, 0, 0}}};
  const std::vector<GlyphRow> glyphs = {{{0, 10.0f, "fi", 5.5f}, {2, 15.5f, "t", 3.25f}}};
  const FontCoverage coverage;
  const ExportReadResult read = read_export_json(export_json(4.0f, Pin::Pinned, "d.svg", kept, glyphs, coverage));
  ASSERT_TRUE(read.ok()) << read.error;
  // Compared as a whole, so a field lost or changed on the way fails here. The empty braces say
  // that the font lacks none of the characters.
  EXPECT_EQ(read.document, (ExportDocument{4.0f, Pin::Pinned, "d.svg", {{"fit", 12.0f, {}, glyphs[0]}}}));

  // Errors are placed where the parser notices them. Column 25 is the closing quote of "Loose".
  // Column 135 is the brace that ends the glyph, because only there is it certain that advance is
  // not coming; the two string pieces form one line, so the count runs on across them.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {R"({"scale":1,"mode":"Loose","document":"d","rows":[]})",
       "unknown variant `Loose`, expected one of `Pinned`, `Free` at line 1 column 25"},
      {R"({"scale":1,"mode":"Free","document":"d","rows":[{"text":"a","visible":"a","size":1,"unmapped":[],)"
       R"("glyphs":[{"index":0,"x":1,"text":"a"}]}]})",
       "missing field `advance` at line 1 column 135"},
  };
  for (const auto& [json, error] : bad) EXPECT_EQ(read_export_json(json).error, error) << json;
}

}  // namespace
}  // namespace text_export_spike
