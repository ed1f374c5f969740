/*
 * Follows text rows from the painter's glyph edges to the printed drift report. The tests pair a
 * list of kept rows with a list of glyph rows as an SVG reader gives them back, matched by
 * position, so `rows[i]` belongs with `glyphs[i]`. `measure` reduces the pair to one summary and
 * `summary_lines` prints it, while `export_document` is checked on its own against the SVG text.
 * Drifts such as 0.25 and 0.0625 are exact in binary, so floats can be compared with plain
 * equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "text_export_spike/drift.hpp"

namespace text_export_spike {
namespace {

// The right edges are built before `left` is moved into the row, because its values are gone after
// the move. Each glyph gets a width of 1: `{2, 3, 5}` has the right edges `{3, 4, 6}`.
KeptRow kept(float size, std::string text, std::vector<float> left) {
  std::vector<float> right;
  for (float x : left) right.push_back(x + 1.0f);
  return KeptRow{size, Row{std::move(text), std::move(left), std::move(right), 0.0f, 0.0f, 0.0f}};
}

TEST(Blank, UnicodeWhiteSpaceOnly) {
  struct Case {
    const char* name;
    std::string text;
    bool blank;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"spaces and line feeds", " \n \n", true},
      {"ideographic space", "\u3000", true},
      {"no-break and narrow spaces", "\u00a0\u202f\u2009\t\r\v\f\u0085", true},
      {"zero width space is no white space", "\u200b", false},
      {"letter inside white space", " \u3000a\t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_blank(c.text), c.blank) << c.name;
}

TEST(ExportDocument, StacksRowsByTheirOwnSize) {
  const std::vector<KeptRow> rows = {kept(14, "a", {0}), kept(10, "b", {0})};
  const std::string doc = export_document(rows, Pin::Free);
  // A baseline lies 1.5 times the row's own size below the one before: size 14 gives 21, and size
  // 10 adds 15 to reach 36. The height is 20 more than the last baseline, hence 56, and 20 for a
  // document without rows.
  EXPECT_NE(doc.find(R"(<text x="10" y="21" font-size="14" xml:space="preserve">a</text>)"
                     R"(<text x="10" y="36" font-size="10" xml:space="preserve">b</text></g>)"),
            std::string::npos);
  EXPECT_NE(doc.find(R"(width="1000" height="56" viewBox="0 0 1000 56")"), std::string::npos);
  EXPECT_NE(export_document({}, Pin::Pinned).find(R"(width="1000" height="20")"), std::string::npos);
}

TEST(Measure, PairsGlyphsWithPainterOffsets) {
  // Painter: glyphs at 2, 3, 5 (offsets 0, 1, 3). Reader: at 10, 11.25, 13 (offsets 0, 1.25, 3).
  const std::vector<KeptRow> rows = {kept(10, "abc", {2, 3, 5})};
  const std::vector<GlyphRow> glyphs = {{{0, 10.0f, "a"}, {1, 11.25f, "b"}, {2, 13.0f, "c"}}};
  const DriftSummary s = measure(rows, glyphs);
  EXPECT_EQ(s.rows, 1u);
  EXPECT_EQ(s.glyphs, 3u);
  EXPECT_EQ(s.max_drift, 0.25f);
  EXPECT_EQ(s.max_drift_em, 0.025f);
  EXPECT_EQ(s.mean(), 0.25f / 3.0f);
  EXPECT_EQ(s.worst, R"("abc" at 10 px, char 1)");
}

TEST(Measure, LigaturesUnmatchedRowsAndEmptyLists) {
  const std::vector<KeptRow> rows = {
      kept(10, "fix", {0, 1, 2}),   // ligature in range, then a glyph out of range
      kept(10, "ab", {}),           // empty glyph_left: the first glyph is unmatched
      kept(10, "xy", {0, 1}),       // a ligature out of range ends the row
  };
  const std::vector<GlyphRow> glyphs = {
      {{0, 10.0f, "fi"}, {2, 12.0f, "x"}, {3, 13.0f, "q"}, {4, 14.0f, "r"}},
      {{0, 10.0f, "a"}, {1, 11.0f, "b"}},
      {{5, 10.0f, "ff"}, {7, 10.0f, "ff"}},
  };
  const DriftSummary s = measure(rows, glyphs);
  // Only "fi" and "x" of the first row find a painter position. The clusters counted are "fi" and
  // the first "ff", whose index 5 is past its row's two characters; that row ends there, so the
  // second "ff" adds nothing. A row is unmatched once, however many glyphs it has left over.
  EXPECT_EQ(s.glyphs, 2u);
  EXPECT_EQ(s.ligature_clusters, 2u);
  EXPECT_EQ(s.unmatched_rows, 3u);
  EXPECT_EQ(s.max_drift, 0.0f);
  EXPECT_EQ(s.worst, "");
}

// A ligature cluster is one of two or more characters, however many bytes each takes.
TEST(Measure, LigatureClustersCountCharactersNotBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t ligatures;
  };
  const Case cases[] = {
      {"one byte", "x", 0},
      {"no text (a cluster's earlier glyph)", "", 0},
      {"one character of two bytes", "\u00e9", 0},
      {"one character of four bytes", "\U0001F600", 0},
      {"two characters of one byte", "fi", 1},
      {"a base and a mark", "e\u0301", 1},
  };
  for (const Case& c : cases) {
    const std::vector<KeptRow> rows = {kept(10, c.text, {0, 1, 2, 3})};
    const std::vector<GlyphRow> glyphs = {{{0, 10.0f, c.text}}};
    EXPECT_EQ(measure(rows, glyphs).ligature_clusters, c.ligatures) << c.name;
  }
}

TEST(Measure, FirstOfEqualMaximaWinsAndEmMaximumIsIndependent) {
  const std::vector<KeptRow> rows = {kept(20, "ab", {0, 1}), kept(10, "cd", {0, 1}), kept(5, "ef", {0, 1})};
  const std::vector<GlyphRow> glyphs = {
      {{0, 10.0f, "a"}, {1, 12.0f, "b"}},  // drift 1 at 20 px: 0.05 em
      {{0, 10.0f, "c"}, {1, 12.0f, "d"}},  // drift 1 again: not worse
      {{0, 10.0f, "e"}, {1, 11.5f, "f"}},  // drift 0.5 at 5 px: 0.1 em, the em maximum
  };
  const DriftSummary s = measure(rows, glyphs);
  EXPECT_EQ(s.max_drift, 1.0f);
  EXPECT_EQ(s.max_drift_em, 0.1f);
  // The worst row follows the drift in pixels, so it stays "ab" although the em maximum comes from
  // "ef".
  EXPECT_EQ(s.worst, R"("ab" at 20 px, char 1)");
}

TEST(Measure, NaNNeverBecomesAMaximum) {
  const std::vector<KeptRow> rows = {kept(10, "ab", {0, 1})};
  const std::vector<GlyphRow> glyphs = {{{0, std::numeric_limits<float>::quiet_NaN(), "a"}, {1, 11.5f, "b"}}};
  const DriftSummary s = measure(rows, glyphs);
  // Reader offsets count from the fixed text origin 10, not from the first glyph, so the NaN of
  // "a" does not spread to "b": 11.5 - 10 against 1 - 0 leaves 0.5. The NaN is still a counted
  // glyph and enters the sum, which makes the mean NaN.
  EXPECT_EQ(s.max_drift, 0.5f);
  EXPECT_EQ(s.glyphs, 2u);
  EXPECT_TRUE(std::isnan(s.mean()));
}

TEST(Summary, ReportLines) {
  struct Case {
    const char* name;
    std::vector<KeptRow> rows;
    std::vector<GlyphRow> glyphs;
    std::string expected;
  };
  // With no glyph paired, the mean is 0 over 0 and prints as NaN. In the last case 12.0625 - 10 is
  // 2.0625 against the painter's 2, so the drift is 0.0625 px: 0.062 at three decimals, 0.0046 em
  // after dividing by 13.5, and a mean of 0.0208 over three glyphs.
  const std::vector<Case> cases = {
      {"no kept rows", {}, {},
       "Free: 0 rows, 0 glyphs; drift max 0.000 px (0.0000 em), mean NaN px; 0 ligature clusters; 0 rows unmatched\n"
       "  worst: \n"},
      {"rows without glyphs", {kept(12, "a", {0})}, {{}},
       "Free: 1 rows, 0 glyphs; drift max 0.000 px (0.0000 em), mean NaN px; 0 ligature clusters; 0 rows unmatched\n"
       "  worst: \n"},
      {"all drifts zero", {kept(12, "ab", {3, 4})}, {{{0, 10.0f, "a"}, {1, 11.0f, "b"}}},
       "Free: 1 rows, 2 glyphs; drift max 0.000 px (0.0000 em), mean 0.0000 px; 0 ligature clusters; 0 rows "
       "unmatched\n  worst: \n"},
      {"worst quoted with escapes", {kept(13.5f, "a\tb\u00a0", {0, 1, 2})},
       {{{0, 10.0f, "a"}, {1, 11.0f, "\t"}, {2, 12.0625f, "b"}}},
       "Free: 1 rows, 3 glyphs; drift max 0.062 px (0.0046 em), mean 0.0208 px; 0 ligature clusters; 0 rows "
       "unmatched\n  worst: \"a\\tb\\u{a0}\" at 13.5 px, char 2\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary_lines(Pin::Free, measure(c.rows, c.glyphs)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace text_export_spike
