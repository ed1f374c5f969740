/*
 * Checks the steps that turn one laid-out row into drift figures and the reasons for them.
 * `char_groups` marks grapheme starts and right-to-left characters, and `pair_svg_glyphs` uses
 * those marks to give each character an x and a state. `row_facts` adds what the font says, and
 * `causes` compares painter, font and reader to name the differences. `measure_row` subtracts the
 * painter's positions from the reader's, and `summarise` gathers the rows into figures overall and
 * by cause. The per-character vectors run in parallel, one entry a character, so their lengths
 * must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "text_export_explorer/explore_model.hpp"
#include "text_export_spike/font_coverage.hpp"

namespace text_export_spike {
namespace {

// The short names keep the tables below in columns. `N` is a NaN and equals nothing, itself
// included, so expected positions go through `expect_floats`.
constexpr float N = NOT_MEASURED;
constexpr CharState M = CharState::Measured;
constexpr CharState L = CharState::ClusterLater;
constexpr CharState D = CharState::NotDrawn;

// Floats compared with NaN equal to NaN.
void expect_floats(const std::vector<float>& actual, const std::vector<float>& expected, const char* name) {
  // A wrong length leaves this helper before the loop could index past the shorter vector. It
  // returns from the helper only, so the calling test goes on with its next check.
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << name << " [" << i << "] " << actual[i];
    } else {
      EXPECT_EQ(actual[i], expected[i]) << name << " [" << i << "]";
    }
  }
}

TEST(CharGroups, GraphemeClustersAndRightToLeftCharacters) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<bool> grapheme_first;
    std::vector<bool> rtl;
  };
  const std::vector<Case> cases = {
      {"Latin", "ab", {1, 1}, {0, 0}},
      {"\\r\\n is one grapheme", "a\r\nb", {1, 1, 0, 1}, {0, 0, 0, 0}},
      {"a base and its marks", "e\u0301\u0323x", {1, 0, 0, 1}, {0, 0, 0, 0}},
      {"an emoji sequence with a joiner", "\U0001F469\u200D\U0001F4BB!", {1, 0, 0, 1}, {0, 0, 0, 0}},
      {"lam with its mark, then alef", "\u0644\u064e\u0627", {1, 0, 1}, {1, 1, 1}},
      {"digits and neutrals before an Arabic word", "12 \u0627\u0644", {1, 1, 1, 1, 1}, {0, 0, 0, 1, 1}},
      {"a right-to-left mark alone", "a\u200fb", {1, 1, 1}, {0, 1, 0}},
      {"Latin, CJK and Cyrillic", "\u00e9\u4e16\u0416", {1, 1, 1}, {0, 0, 0}},
      // The paragraph's direction alone would not tell these: mixed levels, none odd.
      {"Arabic-Indic digits after Latin (levels 0 0 0 0 2 2 2)", "abc \u0661\u0662\u0663", {1, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 0, 0, 0}},
      {"Latin in a first-strong isolate (levels 0 2 2 2 0)", "\u2067abc\u2069", {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},
      {"Hebrew in a first-strong isolate", "\u2068\u05e9\u05dc\u2069", {1, 1, 1, 1}, {0, 1, 1, 0}},
      {"nothing", "", {}, {}},
  };
  for (const auto& c : cases) {
    const CharGroups groups = char_groups(c.text);
    EXPECT_EQ(groups.grapheme_first, c.grapheme_first) << c.name;
    EXPECT_EQ(groups.rtl, c.rtl) << c.name;
  }
}

// A character's x is the left edge of its share of its cluster: the cluster split evenly among
// its grapheme clusters in the run's direction, each grapheme's later characters not measured.
TEST(PairSvgGlyphs, EachGraphemeAtItsShareOfTheClusterThatHoldsIt) {
  struct Case {
    const char* name;
    GlyphRow glyphs;
    const char* text;
    std::vector<float> x;
    std::vector<CharState> state;
    float end;
    std::size_t clusters;
  };
  // A glyph is given as character index, x, text and advance. When several glyphs draw one
  // cluster, the text is on the last of them and the others have none. In "fin" the cluster "fi"
  // starts at 10 with advance 8, so its two graphemes get 4 each: 10 and 14. For lam-alef the same
  // shares run from the right: 14, then 10. `end` is the rightmost edge of the clusters, not the
  // end of the last character: with Hebrew drawn leftwards from 30 it is 30 + 10 = 40.
  const std::vector<Case> cases = {
      {"one glyph a character", {{0, 10, "a", 5}, {1, 15, "b", 6}}, "ab", {10, 15}, {M, M}, 21, 2},
      {"a ligature left to right: the first grapheme gets the leftmost share",
       {{0, 10, "fi", 8}, {2, 18, "n", 5}}, "fin", {10, 14, 18}, {M, M, M}, 23, 2},
      {"lam-alef, right to left: the first grapheme gets the rightmost share", {{0, 10, "\u0644\u0627", 8}},
       "\u0644\u0627", {14, 10}, {M, M}, 18, 1},
      {"a right-to-left ligature of three graphemes", {{0, 10, "\u0644\u0644\u0647", 9}}, "\u0644\u0644\u0647",
       {16, 13, 10}, {M, M, M}, 19, 1},
      {"a right-to-left base and its mark: one grapheme, the whole cluster",
       {{0, 10, "", 6}, {0, 11, "\u05d1\u05bc", 0}}, "\u05d1\u05bc", {10, N}, {M, L}, 16, 1},
      {"lam with its mark, then alef, in one cluster: two shares, the mark with its lam",
       {{0, 10, "", 8}, {0, 13, "\u0644\u064e\u0627", 0}}, "\u0644\u064e\u0627", {14, N, 10}, {M, L, M}, 18, 1},
      {"two glyphs of one cluster, its text on the last",
       {{0, 10, "", 5}, {0, 12, "e\u0301", 0}, {2, 15, "x", 5}}, "e\u0301x", {10, N, 15}, {M, L, M}, 20, 2},
      {"right to left: logical order, drawn leftwards",
       {{0, 30, "\u05e9", 10}, {1, 20, "\u05dc", 10}, {2, 10, "\u05d5", 10}}, "\u05e9\u05dc\u05d5", {30, 20, 10},
       {M, M, M}, 40, 3},
      {"a mark left of its base: the cluster starts at its leftmost glyph", {{0, 10, "", 6}, {0, 9, "a\u0301", 0}},
       "a\u0301", {9, N}, {M, L}, 15, 1},
      {"a mark in a cluster of its own (every character a chunk) goes with its base",
       {{0, 10, "a", 6}, {1, 16, "\u0301", 0}}, "a\u0301", {10, N}, {M, L}, 16, 2},
      {"a mark whose base no glyph holds is not drawn either", {{1, 16, "\u0301", 0}}, "a\u0301", {N, N}, {D, D},
       16, 1},
      {"characters no glyph holds are not drawn", {{0, 10, "a", 5}}, "abc", {10, N, N}, {M, D, D}, 15, 1},
      {"a cluster reaching past the text stops at its end", {{1, 10, "ffi", 9}}, "ab", {N, 10}, {D, M}, 19, 1},
      {"no glyphs", {}, "", {}, {}, N, 0},
  };
  for (const auto& c : cases) {
    const ReaderRow row = pair_svg_glyphs(c.glyphs, char_groups(c.text));
    expect_floats(row.x, c.x, c.name);
    EXPECT_EQ(row.state, c.state) << c.name;
    expect_floats({row.end}, {c.end}, c.name);
    EXPECT_EQ(row.clusters.size(), c.clusters) << c.name;
  }
  // Glyphs of one cluster merge into a single entry: first character 0, two characters, two
  // glyphs, the leftmost x 10 and the summed advance 5 + 1 = 6.
  const ReaderRow two_glyphs = pair_svg_glyphs({{0, 10, "", 5}, {0, 12, "e\u0301", 1}}, char_groups("e\u0301"));
  EXPECT_EQ(two_glyphs.clusters, (std::vector<ReaderCluster>{{0, 2, 2, 10, 6}}));
}

// A row laid out exactly as the font's own advances say, at size 10, with the SVG reader's
// clusters to match: one per character, at the painter's positions.
struct Fixture {
  KeptRow kept;
  RowFacts facts;
  ReaderRow reader;
};

Fixture exact(const std::string& text, const FontCoverage& font) {
  Fixture f;
  f.kept.size = 10.0f;
  f.kept.row.text = text;
  // The facts are taken before the row has glyph edges, because the edges are then laid out from
  // the font advances in those facts. The painter starts at 0 and the reader at ELEMENT_X, which
  // is the only offset between them. A character the font lacks has advance 0 on both sides, so it
  // causes no difference in position.
  f.facts = row_facts(f.kept, char_groups(text), font);
  float x = 0.0f;
  for (std::size_t i = 0; i < f.facts.chars.size(); ++i) {
    f.kept.row.glyph_left.push_back(x);
    x += f.facts.font_advance[i];
    f.kept.row.glyph_right.push_back(x);
    f.reader.clusters.push_back({static_cast<std::uint32_t>(i), 1, 1, ELEMENT_X + f.kept.row.glyph_left[i],
                                 f.facts.font_advance[i]});
  }
  return f;
}

std::vector<std::string_view> names(CauseSet set) {
  std::vector<std::string_view> out;
  // The names come out in the order of CAUSES, so an expected list has to be written in that order
  // too, such as "missing" before "rtl".
  for (const Cause cause : CAUSES) {
    if (set.has(cause)) out.push_back(cause_name(cause));
  }
  return out;
}

TEST(Causes, EachRuleSeesItsOwnDifference) {
  const FontCoverage font;
  struct Case {
    const char* name;
    std::string text;
    Pin mode;
    void (*change)(Fixture&);
    std::vector<std::string_view> expected;
  };
  const auto none = [](Fixture&) {};
  const std::vector<Case> cases = {
      {"painter and reader as the font says", "AVa", Pin::Free, none, {}},
      {"the same in mode glyphs", "AVa", Pin::Glyphs, none, {}},
      {"a hinted advance", "AVa", Pin::Free,
       [](Fixture& f) {
         // "A" half a unit wider, the rest moved along with it.
         f.kept.row.glyph_right[0] += 0.5f;
         // Moving "V" and "a" along keeps the gap between neighbours at zero. The painter's "A" is
         // then wider than the font says, but no pair has moved closer, so kerning is not
         // reported.
         for (std::size_t i = 1; i < 3; ++i) {
           f.kept.row.glyph_left[i] += 0.5f;
           f.kept.row.glyph_right[i] += 0.5f;
         }
       },
       {"rounding"}},
      {"the reader kerns a pair the painter does not", "AVa", Pin::Free,
       [](Fixture& f) { f.reader.clusters[0].advance -= 0.7f; }, {"kerning"}},
      {"both kern the pair alike", "AVa", Pin::Free,
       [](Fixture& f) {
         // The reader's kerning shows as an advance 0.7 short of the font's. The painter's shows
         // as the next glyph starting 0.7 before the right edge of "A", whose own width stays as
         // it was. The two adjustments are equal, so there is no cause to name.
         f.reader.clusters[0].advance -= 0.7f;
         for (std::size_t i = 1; i < 3; ++i) {
           f.kept.row.glyph_left[i] -= 0.7f;
           f.kept.row.glyph_right[i] -= 0.7f;
         }
       },
       {}},
      {"a ligature", "AVa", Pin::Free,
       [](Fixture& f) {
         f.reader.clusters[1].chars = 2;
         // The second cluster now covers characters 1 and 2, so the third is dropped to keep each
         // character in one cluster.
         f.reader.clusters.pop_back();
       },
       {"cluster"}},
      {"a cluster of two glyphs", "AVa", Pin::Free, [](Fixture& f) { f.reader.clusters[2].glyphs = 2; }, {"cluster"}},
      {"pinned with the reader's width off the painter's length", "AVa", Pin::Pinned,
       [](Fixture& f) { f.reader.clusters[2].advance += 0.25f; }, {"spreading"}},
      {"the same width difference unpinned", "AVa", Pin::Free,
       [](Fixture& f) { f.reader.clusters[2].advance += 0.25f; }, {}},
      {"pinned with the painter's own widths", "AVa", Pin::Pinned, none, {}},
      {"a character the font lacks", "A\u4e16a", Pin::Free, none, {"missing"}},
      {"right to left, free", "a \u05e9\u05dc", Pin::Free, none, {"missing", "rtl"}},
      {"right to left in mode glyphs: every character a chunk", "a \u05e9\u05dc", Pin::Glyphs, none, {"missing"}},
  };
  for (const auto& c : cases) {
    Fixture f = exact(c.text, font);
    c.change(f);
    EXPECT_EQ(names(causes(f.kept, f.facts, c.mode, f.reader)), c.expected) << c.name;
  }
}

TEST(Causes, FontFactsOfARow) {
  const FontCoverage font;
  // The row's text has four characters, but the groups cover only the two visible ones, and the
  // facts follow the groups. The painter drew the second glyph 12 wide, from 6 to 18, yet its font
  // advance is 0 because the font does not map it.
  KeptRow kept{12.0f, Row{"a\u4e16 \n", {0, 6, 18, 21}, {6, 18, 21, 21}, 0, 0, 0}};
  const RowFacts facts = row_facts(kept, char_groups("a\u4e16"), font);
  EXPECT_EQ(facts.chars, (std::vector<char32_t>{U'a', U'\u4e16'}));  // the visible text only
  EXPECT_EQ(facts.mapped, (std::vector<bool>{true, false}));
  EXPECT_EQ(facts.font_advance[0], font.advance_em(U'a') * 12.0f);
  EXPECT_EQ(facts.font_advance[1], 0.0f);
  EXPECT_FALSE(facts.has_rtl);
  // A character at an odd bidi level makes a row rtl (the levels: CharGroups).
  EXPECT_TRUE(row_facts({12.0f, Row{"a\u200fb", {}, {}, 0, 0, 0}}, char_groups("a\u200fb"), font).has_rtl);
}

// A row of the given drifts (NaN: a later character of a cluster) and causes.
ExploreRow measured_row(float size, std::vector<float> drift, CauseSet causes) {
  ExploreRow row;
  row.size = size;
  // With every painter position at the same x, a reader position of that x plus `d` has exactly
  // the drift asked for. The row holds one mode with one reader, hence the indices 0, 0 in the
  // calls of `summarise`.
  row.painter_x.assign(drift.size(), ELEMENT_X);
  MeasuredRow measured;
  for (const float d : drift) {
    measured.placed.state.push_back(std::isnan(d) ? L : M);
    measured.placed.x.push_back(std::isnan(d) ? N : ELEMENT_X + d);
  }
  measured.drift = std::move(drift);
  row.modes.push_back({causes, {std::move(measured)}});
  return row;
}

CauseSet set_of(std::initializer_list<Cause> causes) {
  CauseSet set;
  for (const Cause cause : causes) set.add(cause);
  return set;
}

TEST(Summarise, CountsEachRowUnderItsFirstCauseWithNearestRankPercentiles) {
  const std::vector<ExploreRow> rows = {
      measured_row(10, {0, 1, 2}, set_of({Cause::Rounding, Cause::Kerning})),
      measured_row(20, {4, N}, set_of({Cause::Kerning, Cause::Missing})),
      measured_row(10, {0}, {}),
  };
  const ReaderSummary s = summarise(rows, 0, 0);
  // Drifts 0 0 1 2 4: ranks ceil(2.5) = 3, ceil(4.5) = 5, ceil(4.95) = 5.
  EXPECT_EQ(s.overall.rows, 3u);
  EXPECT_EQ(s.overall.characters, 6u);
  EXPECT_EQ(s.overall.measured, 5u);
  EXPECT_EQ(s.overall.cluster_later, 1u);
  // The five measured drifts sum to 7, and the later character of the cluster is not in the
  // divisor: 7 / 5 = 1.4.
  EXPECT_EQ(s.overall.px.mean, 1.4f);
  EXPECT_EQ(s.overall.px.p50, 1.0f);
  EXPECT_EQ(s.overall.px.p90, 4.0f);
  EXPECT_EQ(s.overall.px.p99, 4.0f);
  EXPECT_EQ(s.overall.px.max, 4.0f);
  // In em: 0 0.1 0.2 (size 10), 0.2 (size 20), 0.
  EXPECT_EQ(s.overall.em.p50, 0.1f);
  EXPECT_EQ(s.overall.em.max, 0.2f);

  // `rows` counts a row under one cause only, `rows_with` under each cause it has. The second row
  // has kerning and missing and goes to missing, which leaves kerning the first row alone: drifts
  // 0 1 2, median 1. Rounding then has no row of its own, so its mean is NaN, though one row has
  // that cause. The slot after the last cause is for rows without any.
  const Summary& missing = s.by_cause[static_cast<std::size_t>(Cause::Missing)];
  const Summary& kerning = s.by_cause[static_cast<std::size_t>(Cause::Kerning)];
  const Summary& rounding = s.by_cause[static_cast<std::size_t>(Cause::Rounding)];
  const Summary& none = s.by_cause[CAUSE_COUNT];
  EXPECT_EQ(missing.rows, 1u);
  EXPECT_EQ(missing.rows_with, 1u);
  EXPECT_EQ(missing.px.max, 4.0f);
  EXPECT_EQ(kerning.rows, 1u);
  EXPECT_EQ(kerning.rows_with, 2u);
  EXPECT_EQ(kerning.px.p50, 1.0f);
  EXPECT_EQ(rounding.rows, 0u);
  EXPECT_EQ(rounding.rows_with, 1u);
  EXPECT_TRUE(std::isnan(rounding.px.mean));
  EXPECT_EQ(none.rows, 1u);
  EXPECT_EQ(none.px.max, 0.0f);

  // The list has one entry a row, the row's own largest drift, ordered by pixels: 4, then 2, then
  // 0. The first two are both 0.2 em, so the em figure could not order them.
  ASSERT_EQ(s.worst.size(), 3u);
  EXPECT_EQ(s.worst[0].row, 1u);
  EXPECT_EQ(s.worst[0].em, 0.2f);
  EXPECT_EQ(s.worst[1].row, 0u);
  EXPECT_EQ(s.worst[1].character, 2u);
  EXPECT_EQ(s.worst[2].row, 2u);
}

// A row of size 0 has drifts in px but none in em: its characters count as measured and in the
// px figures, and stay out of the em figures, which are over no character when no row has a size.
TEST(Summarise, RowsOfSizeZeroHaveNoDriftInEm) {
  const std::vector<ExploreRow> rows = {measured_row(0, {3, 5}, {}), measured_row(10, {1}, {})};
  const ReaderSummary s = summarise(rows, 0, 0);
  EXPECT_EQ(s.overall.measured, 3u);
  EXPECT_EQ(s.overall.px.max, 5.0f);
  EXPECT_EQ(s.overall.em.max, 0.1f);
  EXPECT_EQ(s.overall.em.mean, 0.1f);
  EXPECT_EQ(s.worst[0].px, 5.0f);
  EXPECT_TRUE(std::isnan(s.worst[0].em));

  const std::vector<ExploreRow> sizeless = {measured_row(0, {3}, {}), measured_row(-2, {1}, {})};
  const ReaderSummary none = summarise(sizeless, 0, 0);
  EXPECT_EQ(none.overall.px.max, 3.0f);
  for (const float v : {none.overall.em.mean, none.overall.em.p50, none.overall.em.max}) EXPECT_TRUE(std::isnan(v));
}

// A reader's x that is not finite is no measurement: the character is not drawn.
TEST(MeasureRow, ANonFiniteXIsNotDrawn) {
  ExploreRow row;
  row.painter_x = {10, 20, 30};
  ReaderRow placed;
  // Both bad positions arrive marked as measured, one infinite and one NaN. The measurement has to
  // correct the state as well as the x, or an infinite drift would enter the figures.
  placed.x = {10.5f, std::numeric_limits<float>::infinity(), N};
  placed.state = {M, M, M};
  const MeasuredRow measured = measure_row(row, placed);
  expect_floats(measured.drift, {0.5f, N, N}, "drift");
  EXPECT_EQ(measured.placed.state, (std::vector<CharState>{M, D, D}));
  expect_floats(measured.placed.x, {10.5f, N, N}, "x");
}

}  // namespace
}  // namespace text_export_spike
