/*
 * Runs the whole exploration, from labels through layout, documents and readers to the terminal
 * text, drift.json and the report page. `explore` lays the labels out at each scale, hands the
 * exported documents to a list of readers and measures what they place against the painter. The
 * SVG reader stands first in these lists, since the causes and the agreement figures are taken
 * from it. Small fake readers stand beside it to shift positions, fail, break the contract or log
 * calls. The later tests compare the readers over real fonts, and with Chromium where it is
 * installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "browser_driver/engine.hpp"
#include "browser_driver/process.hpp"
#include "browser_driver/text_measure.hpp"
#include "given_reader.hpp"
#include "text_export_explorer/explore_json.hpp"
#include "text_export_explorer/explore_run.hpp"
#include "text_export_explorer/explore_text.hpp"
#include "text_export_report_page/report_page.hpp"
#include "text_export_spike/read_back.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

// A reader that places every character a fixed distance right of the painter, or fails as told.
class ShiftingReader final : public DocumentReader {
 public:
  // The last two faults break the shape of the result rather than report an error: one drops the
  // last element, the other gives the first element a character that its row does not have.
  enum class Fault { None, Error, ElementTooFew, CharacterTooMany };
  ShiftingReader(float shift, Fault fault = Fault::None) : shift_(shift), fault_(fault) {}
  std::string_view name() const override { return "shifting"; }
  ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) override {
    // The name is noted before a fault can end the read, so `names` lists the documents asked for,
    // not only those that were read.
    names.emplace_back(document.name);
    if (fault_ == Fault::Error) return ReadResult::failure("the engine went away");
    ReadResult result;
    for (const ExploreRow& row : rows) {
      ReaderRow placed;
      // The painter has one x a character, so this reader measures each character on its own and
      // forms no clusters. Its figures are therefore the shift alone, with or without a ligature
      // in the font.
      for (const float x : row.painter_x) {
        placed.x.push_back(x + shift_);
        placed.state.push_back(CharState::Measured);
      }
      placed.end = row.painter_end + shift_;
      result.rows.push_back(std::move(placed));
    }
    if (fault_ == Fault::ElementTooFew) result.rows.pop_back();
    if (fault_ == Fault::CharacterTooMany) {
      // Position and state grow together, so the two vectors still agree with each other and only
      // the comparison with the row's own characters can find the extra one.
      result.rows[0].x.push_back(0.0f);
      result.rows[0].state.push_back(CharState::Measured);
    }
    return result;
  }
  std::vector<std::string> names;

 private:
  float shift_;
  Fault fault_;
};

// The two labels have 5 and 10 characters, the 15 that later checks count. "office" brings the
// "ffi" ligature, which gives the rows a cluster cause in mode free.
const std::vector<Label> LABELS = {{"Hello", 14.0f, std::nullopt}, {"AVA office", 12.0f, std::nullopt}};

ExploreSettings settings_of(std::vector<float> scales, std::vector<Pin> modes) {
  ExploreSettings settings;
  settings.scales = std::move(scales);
  settings.modes = std::move(modes);
  return settings;
}

TEST(Explore, AFurtherReaderIsMeasuredBesideTheSvgReader) {
  SvgDocumentReader svg;
  ShiftingReader shifting(0.5f);
  // Results keep this order, so index 0 is the SVG reader and index 1 the shifting one in the
  // checks below.
  DocumentReader* readers[] = {&svg, &shifting};
  const ExploreResult result = explore(LABELS, settings_of({1, 2}, {Pin::Free, Pin::Glyphs}), readers);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.exploration.readers, (std::vector<std::string>{"svg_reader", "shifting"}));
  EXPECT_EQ(shifting.names, (std::vector<std::string>{"scale1_free.svg", "scale1_glyphs.svg", "scale2_glyphs.svg"}))
      << "the free document of scale 2 is the one of scale 1, and is not read again";
  ASSERT_EQ(result.exploration.scales.size(), 2u);
  for (const ScaleResult& scale : result.exploration.scales) {
    ASSERT_EQ(scale.rows.size(), 2u);
    ASSERT_EQ(scale.modes.size(), 2u);
    for (const ModeResult& mode : scale.modes) ASSERT_EQ(mode.readers.size(), 2u);
    // The causes come from the SVG reader: its ffi ligature in mode free.
    EXPECT_TRUE(scale.rows[1].modes[0].causes.has(Cause::Cluster));
    EXPECT_FALSE(scale.rows[1].modes[1].causes.has(Cause::Cluster));
    EXPECT_EQ(scale.modes[1].readers[0].overall.px.max, 0.0f);  // glyphs: the SVG reader keeps every x
  }
  const ScaleResult& first = result.exploration.scales[0];
  for (const ModeResult& mode : first.modes) {
    const Summary& s = mode.readers[1].overall;
    EXPECT_EQ(s.measured, 15u);  // every character, a ligature or not
    EXPECT_EQ(s.px.p50, 0.5f);
    EXPECT_EQ(s.px.max, 0.5f);
    // One entry a row: the list names each row's largest drift, not the largest drifts of the
    // whole scale.
    EXPECT_EQ(mode.readers[1].worst.size(), 2u);
  }
  // Against the SVG reader: the shift itself where both measured (glyphs: every character).
  const Agreement& glyphs = *first.modes[1].readers[1].against_svg_reader;
  EXPECT_EQ(glyphs.characters, 15u);
  EXPECT_EQ(glyphs.px.max, 0.5f);
  EXPECT_EQ(glyphs.px.p50, 0.5f);
  EXPECT_FALSE(first.modes[1].readers[0].against_svg_reader.has_value());
  // t2_drift's figures for the free documents only.
  ASSERT_TRUE(first.modes[0].t2_drift.has_value());
  EXPECT_EQ(first.modes[0].t2_drift->rows, 2u);
  EXPECT_EQ(first.modes[0].t2_drift->ligature_clusters, 1u);  // "ffi"
  EXPECT_FALSE(first.modes[1].t2_drift.has_value());
  // Scale 2 takes the free placements over from scale 1, and measures them against its own rows.
  const ScaleResult& second = result.exploration.scales[1];
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& a = second.rows[i].modes[0].readers[r].placed;
      const auto& b = first.rows[i].modes[0].readers[r].placed;
      EXPECT_EQ(a.state, b.state);
      // `u != u` holds only for NaN, so two positions that were not measured count as equal here,
      // which plain equality would deny.
      EXPECT_TRUE(std::ranges::equal(a.x, b.x, [](float u, float v) { return u == v || (u != u && v != v); }));
    }
  }
  const std::string json = drift_json(result.exploration, {"list.json", LABELS.size(), LABELS.size(), {}, nullptr, {}});
  EXPECT_NE(json.find(R"("readers":["svg_reader","shifting"])"), std::string::npos);
  EXPECT_NE(json.find(R"({"reader":"shifting","overall":{"rows":2,"characters":15,"measured":15,)"), std::string::npos);
  // The first character is painted at the text origin 10, and the shift of 0.5 puts the reader at
  // 10.5.
  EXPECT_NE(json.find(R"({"x":[10.5,)"), std::string::npos);
}

// A run that drops the clusters has the causes and positions of one that keeps them: the causes
// are taken before the clusters go.
TEST(Explore, DroppingTheClustersKeepsTheCausesAndPositions) {
  // The labels bring a ligature, pairs that can kern and a combining mark, so that there are
  // causes and cluster-later characters to lose.
  const std::vector<Label> labels = {
      {"office", 16.0f, std::nullopt}, {"AVA Wave", 12.0f, std::nullopt}, {"e\u0301t\u00e9", 10.0f, std::nullopt}};
  SvgDocumentReader svg;
  DocumentReader* readers[] = {&svg};
  ExploreSettings settings = settings_of({1, 2}, {Pin::Free, Pin::Pinned, Pin::Glyphs});
  const ExploreResult kept = explore(labels, settings, readers);
  // Only this setting differs between the two runs. The first one uses the default, which keeps
  // the clusters, as the check for non-empty clusters below confirms.
  settings.keep_clusters = false;
  const ExploreResult dropped = explore(labels, settings, readers);
  ASSERT_TRUE(kept.ok() && dropped.ok()) << kept.error << dropped.error;
  bool any_cause = false;
  for (std::size_t s = 0; s < 2; ++s) {
    const std::vector<ExploreRow>& a = kept.exploration.scales[s].rows;
    const std::vector<ExploreRow>& b = dropped.exploration.scales[s].rows;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      for (std::size_t m = 0; m < 3; ++m) {
        const ReaderRow& with = a[i].modes[m].readers[0].placed;
        const ReaderRow& without = b[i].modes[m].readers[0].placed;
        EXPECT_EQ(a[i].modes[m].causes, b[i].modes[m].causes) << a[i].text << " mode " << m;
        // Two runs without causes would compare equal as well. This flag makes sure that at least
        // one row has a cause, so the equality above says something.
        any_cause = any_cause || !b[i].modes[m].causes.empty();
        EXPECT_EQ(with.state, without.state) << a[i].text;
        EXPECT_FALSE(with.clusters.empty()) << a[i].text;
        EXPECT_TRUE(without.clusters.empty()) << a[i].text;
      }
    }
  }
  EXPECT_TRUE(any_cause);
}

// drift.json goes to its sink in pieces, the rows a batch at a time: every row once, in order,
// with a comma between any two (within a batch of rows and across batches), and a sink that says
// stop gets nothing more.
TEST(Explore, DriftJsonGoesOutInPiecesRowsInOrderAcrossBatches) {
  constexpr std::size_t ROWS = 4200;  // past one batch of rows
  std::vector<Label> labels;
  for (std::size_t i = 0; i < ROWS; ++i) labels.push_back({fmt::format("r{}", i), 10.0f, std::nullopt});
  SvgDocumentReader svg;
  DocumentReader* readers[] = {&svg};
  ExploreSettings settings = settings_of({1}, {Pin::Free});
  settings.keep_clusters = false;
  const ExploreResult result = explore(labels, settings, readers);
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(result.exploration.scales[0].rows.size(), ROWS);
  const DriftJsonSettings run{"list.json", ROWS, ROWS, {}, &settings, {}};
  std::vector<std::string> pieces;
  // Returning true asks for the next piece. Each piece is copied into a string, since a view is
  // not known to stay valid after the call.
  EXPECT_TRUE(write_drift_json(result.exploration, run, [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  }));
  std::string json;
  for (const std::string& piece : pieces) json += piece;
  // The one-string form and the joined pieces must be the same text, so a change to either writer
  // has to keep the other in step.
  EXPECT_EQ(json, drift_json(result.exploration, run));
  EXPECT_GT(pieces.size(), 3u);
  // Row 0 follows the opening bracket and has no comma before it, so it needs a search of its own.
  // It also gives the position that row 1 must come after.
  std::size_t before = json.find(R"("rows":[{"text":"r0",)");
  ASSERT_NE(before, std::string::npos);
  for (std::size_t i = 1; i < ROWS; ++i) {
    // After formatting, the pattern for row 1 reads `},{"text":"r1",`. The start demands exactly
    // one comma between two rows, and the closing quote keeps "r1" from matching "r10". The search
    // starts at the beginning each time, so a row out of order shows as a position that is not
    // past the one before.
    const std::size_t at = json.find(fmt::format(R"(}},{{"text":"r{}",)", i));
    ASSERT_NE(at, std::string::npos) << "row " << i;
    ASSERT_GT(at, before) << "row " << i;
    before = at;
  }
  EXPECT_TRUE(json.ends_with("]}]}")) << json.substr(json.size() - 20);

  std::size_t taken = 0;
  // The sink accepts two pieces and refuses the third. A count of exactly 3 shows that no call
  // follows the refusal, and the false result passes the stop on to the caller.
  EXPECT_FALSE(write_drift_json(result.exploration, run, [&](std::string_view) { return ++taken < 3; }));
  EXPECT_EQ(taken, 3u);
}

TEST(Explore, AReaderThatFailsOrBreaksItsContractEndsTheRun) {
  struct Case {
    const char* name;
    ShiftingReader::Fault fault;
    std::string error;
  };
  // The run puts the reader's name before each message. The numbers come from LABELS: one element
  // left of two, and six characters for "Hello", which has five.
  const std::vector<Case> cases = {
      {"an error", ShiftingReader::Fault::Error, "shifting: the engine went away"},
      {"an element too few", ShiftingReader::Fault::ElementTooFew, "shifting: read 1 elements of 2"},
      {"a character too many", ShiftingReader::Fault::CharacterTooMany, "shifting: element 0 has 6 characters, not 5"},
  };
  for (const auto& c : cases) {
    SvgDocumentReader svg;
    ShiftingReader broken(0.0f, c.fault);
    DocumentReader* readers[] = {&svg, &broken};
    const ExploreResult result = explore(LABELS, settings_of({1}, {Pin::Pinned}), readers);
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST(Explore, StopsWhenProgressSaysSo) {
  SvgDocumentReader svg;
  DocumentReader* readers[] = {&svg};
  std::vector<Progress::Stage> stages;
  const ExploreResult result = explore(LABELS, settings_of({1}, {Pin::Free}), readers, [&](const Progress& p) {
    stages.push_back(p.stage);
    // The callback lets the layout steps pass and refuses the first read step. The run ends there
    // with an error of its own, and the stage list shows no call after the refusal.
    return p.stage != Progress::Stage::Read;
  });
  EXPECT_EQ(result.error, "interrupted");
  EXPECT_EQ(stages, (std::vector<Progress::Stage>{Progress::Stage::Layout, Progress::Stage::Layout,
                                                  Progress::Stage::Read}));
  // Every item is named once done.
  std::vector<std::string> items;
  explore(LABELS, settings_of({1, 4}, {Pin::Free, Pin::Pinned}), readers, [&](const Progress& p) {
    if (!p.item.empty()) items.push_back(p.item);
    return true;
  });
  // The names are sorted because the test fixes which items are reported, not in which order.
  // There is no "scale4_free.svg": the free document is the same at both scales and is read once,
  // while the pinned one depends on the scale and is read for each.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"scale 1", "scale 1: 2 rows", "scale 4", "scale 4: 2 rows",
                                             "scale1_free.svg", "scale1_pinned.svg", "scale4_pinned.svg"}));
}

// A label with a character that XML cannot carry is left out and named; the rest is measured,
// by every reader.
// A reader that tells what the run asks of it, and fails its reads as told.
class CallLog final : public DocumentReader {
 public:
  // The log is a reference to a list that both readers share. That is what records the order of
  // calls between them, and the list has to outlive both.
  CallLog(std::string name, std::vector<std::string>& calls, bool fails = false)
      : name_(std::move(name)), calls_(calls), fails_(fails) {}
  std::string_view name() const override { return name_; }
  void prepare() override { calls_.push_back(name_ + " prepare"); }
  void finish() override { calls_.push_back(name_ + " finish"); }
  ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) override {
    calls_.push_back(fmt::format("{} read {}", name_, document.name));
    if (fails_) return ReadResult::failure("gone");
    // A fresh reader with no shift supplies a valid result, so the run goes on and only the order
    // of calls is under test.
    return ShiftingReader(0.0f).read(document, rows);
  }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
  bool fails_;
};

TEST(Explore, TheNextReaderGetsReadyWhileOneReadsAndEachIsDoneAfterItsDocuments) {
  struct Case {
    std::string name;
    bool first_fails;
    std::vector<std::string> calls;
  };
  // "b" gets ready before "a" reads its first document and is not read from until "a" has
  // finished. The SVG reader does not log, so its own calls are absent. The failing case expects
  // the same list: after "a" fails on the free document it is still asked for the pinned one.
  const std::vector<std::string> in_turn = {"a prepare",
                                            "b prepare",
                                            "a read scale1_free.svg",
                                            "a read scale1_pinned.svg",
                                            "a finish",
                                            "b read scale1_free.svg",
                                            "b read scale1_pinned.svg",
                                            "b finish"};
  // A failed read ends the run once every reader has read: each one is done all the same.
  const std::vector<Case> cases = {{"all read", false, in_turn}, {"the first fails", true, in_turn}};
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    SvgDocumentReader svg;
    CallLog a("a", calls, c.first_fails);
    CallLog b("b", calls);
    DocumentReader* readers[] = {&svg, &a, &b};
    const ExploreResult result = explore(LABELS, settings_of({1}, {Pin::Free, Pin::Pinned}), readers);
    EXPECT_EQ(result.ok(), !c.first_fails) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

TEST(Explore, LabelsThatNoDocumentCanHoldAreLeftOutAndNamed) {
  // The length 3 is given for "a\0b" because a string built from the literal alone would end at
  // the NUL and hold just "a". The tab label is the counterexample: XML allows a tab, so that
  // label has to stay.
  const std::vector<Label> labels = {{"Hello", 14.0f, std::nullopt},
                                     {std::string("a\0b", 3), 14.0f, std::nullopt},
                                     {"\x1b[1mbold", 12.0f, std::nullopt},
                                     {"tab\there", 12.0f, std::nullopt},
                                     {"end\uFFFF", 12.0f, 40.0f}};
  ExploreSettings settings = settings_of({1, 2}, {Pin::Free, Pin::Glyphs});
  // One entry a label, in the same order. SAMPLE_LABEL marks a label that no draw list operation
  // stands behind, and it appears as null in drift.json.
  settings.label_operations = {3, 7, 8, 9, SAMPLE_LABEL};
  SvgDocumentReader svg;
  ShiftingReader shifting(0.25f);
  DocumentReader* readers[] = {&svg, &shifting};
  const ExploreResult result = explore(labels, settings, readers);
  ASSERT_TRUE(result.ok()) << result.error;
  // Labels keep their index in the full input, 1, 2 and 4, although the rows that remain are
  // numbered anew.
  EXPECT_EQ(result.exploration.not_exported,
            (std::vector<NotExported>{{1, 7, std::string("a\0b", 3), U'\0'},
                                      {2, 8, "\x1b[1mbold", U'\x1b'},
                                      {4, SAMPLE_LABEL, "end\uFFFF", U'\uFFFF'}}));
  for (const ScaleResult& scale : result.exploration.scales) {
    ASSERT_EQ(scale.rows.size(), 2u);
    EXPECT_EQ(scale.rows[0].text, "Hello");
    EXPECT_EQ(scale.rows[1].text, "tab\there");
    // "Hello" has 5 characters and "tab\there" has 8, tab included, which makes 13.
    EXPECT_EQ(scale.modes[0].readers[1].overall.measured, 13u);
  }
  // The limit of 2 applies to the labels listed, not to the count in the heading: two are shown
  // and the third becomes "and 1 more".
  EXPECT_EQ(not_exported_text(result.exploration, 2),
            "not exported: 3 labels with characters an XML document cannot carry\n"
            "  drawlist[7]: \"a\\0b\" holds U+0000\n"
            "  drawlist[8]: \"\\u{1b}[1mbold\" holds U+001B\n"
            "  and 1 more\n");
  EXPECT_EQ(not_exported_text({}, 2), "");
  // The run is told of 5 labels, 4 of them from the draw list, and the sample count is the
  // difference, 1.
  const std::string json = drift_json(result.exploration, {"list.json", 5, 4, {}, &settings, {}});
  EXPECT_NE(json.find(R"("labels":5,"drawlist_labels":4,"sample_labels":1,)"), std::string::npos) << json.substr(0, 400);
  EXPECT_NE(json.find(R"("not_exported":[{"label":1,"operation":7,"text":"a\u0000b","character":"U+0000"},)"
                      R"({"label":2,"operation":8,"text":"\u001b[1mbold","character":"U+001B"},)"
                      R"({"label":4,"operation":null,"text":"end￿","character":"U+FFFF"}])"),
            std::string::npos);
  const ReportPage page = report_page(result.exploration, {"list.json", 5, 4, {}, &settings, "today"});
  ASSERT_TRUE(page.ok()) << page.error;
  EXPECT_NE(page.html.find("(5 labels: 4 of the draw list, 1 samples)"), std::string::npos);
  EXPECT_NE(page.html.find("3 labels not exported"), std::string::npos);
  EXPECT_NE(page.html.find("drawlist[8] <code>&quot;\\u{1b}[1mbold&quot;</code> holds U+001B"), std::string::npos);
}

// Exact halves of a thousandth round to the even thousandth in every form the figures take: the
// terminal, drift.json and the page's data (report_page_test shows the page itself).
TEST(Figures, ExactHalvesRoundToEvenInTheTerminalDriftJsonAndThePage) {
  SvgDocumentReader svg;
  test_support::GivenReader given = test_support::halves_reader();
  DocumentReader* readers[] = {&svg, &given};
  const ExploreResult result = explore(test_support::HALVES_LABELS, settings_of({1}, {Pin::Glyphs}), readers);
  ASSERT_TRUE(result.ok()) << result.error;
  const ScaleResult& scale = result.exploration.scales.at(0);
  ASSERT_EQ(scale.rows.size(), 3u);
  // The drifts are 0.3125, 68.8125 and 243.0625, exact in binary because they are whole
  // sixteenths. The median is rank ceil(1.5) = 2 of the three, 68.8125.
  const Summary& all = scale.modes[0].readers[1].overall;
  EXPECT_EQ(all.px.p50, 68.8125f);
  EXPECT_EQ(all.px.max, 243.0625f);

  const std::string text = explore_text(result.exploration);
  // The mean is 312.1875 / 3 = 104.0625, again an exact half of a thousandth, and the even
  // neighbour is 104.062. Rounding halves up would print 104.063 here and 68.813 for the median.
  EXPECT_NE(text.find("  all             3     -        3   104.062    68.812   243.062   243.062    243.062   10.4062   24.3062\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("worst: \"b\" at 10 px, char 0 \"b\": 243.062 px (24.3062 em)"), std::string::npos) << text;

  const std::string json = drift_json(result.exploration, {"list.json", 3, 3, {}, nullptr, {}});
  // The third reader position is left of the origin: 10 - 68.8125 = -58.8125. Its drift is listed
  // without a sign as 68.812.
  for (const char* figure : {R"("x":[10.312],"drift":[0.312])", R"("x":[253.062],"drift":[243.062])",
                             R"("x":[-58.812],"drift":[68.812])", R"("p50":68.812,)", R"("max":243.062})"}) {
    EXPECT_NE(json.find(figure), std::string::npos) << figure;
  }
  // The page's data: per character the signed drift in thousandths.
  const ReportPage page = report_page(result.exploration, {"list.json", 3, 3, {}, nullptr, "today"});
  ASSERT_TRUE(page.ok()) << page.error;
  // The page, unlike drift.json, keeps the direction of the drift, so the third value is negative.
  // In thousandths the values are 312.5, 243062.5 and -68812.5, each rounded to the even whole
  // number.
  EXPECT_NE(page.html.find(R"({"dx":[312,243062,-68812],"xfix":[],)"), std::string::npos);
}

// Each grapheme cluster's first character at the left edge of its first unit's extent, as the
// engine reports it; its later characters not measured.
TEST(BrowserExtents, EachGraphemeAtTheLeftEdgeOfItsUnits) {
  using browser_driver::CharExtent;
  // A default extent is one the engine did not measure. It stands for a unit that has no position
  // at all, not for one at x 0.
  const CharExtent none{};
  const auto at = [](float x, float width) { return CharExtent{true, x, width, x, x + width}; };
  constexpr auto M = CharState::Measured;
  constexpr auto L = CharState::ClusterLater;
  // In this test `N` is the state of a character not drawn; the missing position is `nan`.
  constexpr auto N = CharState::NotDrawn;
  const float nan = NOT_MEASURED;
  struct Case {
    const char* name;
    std::string text;
    std::vector<CharExtent> units;
    std::vector<float> x;
    std::vector<CharState> state;
    float end;
  };
  // The extents come one a UTF-16 code unit, while x and state are one a character. "a\U0001F600b"
  // therefore has four units for three characters, and the emoji sequence has 2 + 1 + 2 = 5 units
  // for three. "\r\n" goes the other way: two characters share one unit, and the second counts as
  // later in its cluster. If the counts still differ, no unit can be tied to a character, so
  // nothing is measured and the end is NaN.
  const std::vector<Case> cases = {
      {"one unit each", "ab", {at(10, 5), at(15, 6)}, {10, 15}, {M, M}, 21},
      {"a surrogate pair is one character", "a\U0001F600b", {at(10, 5), at(15, 9), at(15, 9), at(24, 4)}, {10, 15, 24},
       {M, M, M}, 28},
      {"right to left: the end is the rightmost edge", "\u05D0\u05D1", {at(16, 6), at(10, 6)}, {16, 10}, {M, M}, 22},
      {"fi, each character its share (Chromium)", "fi", {at(10, 4), at(14, 4)}, {10, 14}, {M, M}, 18},
      {"lam-alef, right to left, each its share (Chromium)", "\u0644\u0627", {at(14, 4), at(10, 4)}, {14, 10}, {M, M},
       18},
      {"lam-alef, both the whole ligature (Firefox): measured as it is", "\u0644\u0627", {at(10, 8), at(10, 8)},
       {10, 10}, {M, M}, 18},
      {"a right-to-left base and its mark, both the whole cluster", "\u05d1\u05bc", {at(10, 6), at(10, 6)}, {10, nan},
       {M, L}, 16},
      {"a base and its mark put apart: the base where the engine put it", "\u05d1\u05bc", {at(13, 3), at(10, 3)},
       {13, nan}, {M, L}, 16},
      {"an emoji sequence with a joiner is one grapheme", "\U0001F469\u200D\U0001F4BB",
       {at(10, 9), at(10, 9), at(10, 9), at(10, 9), at(10, 9)}, {10, nan, nan}, {M, L, L}, 19},
      {"a unit not measured", "abc", {at(10, 5), none, at(20, 5)}, {10, nan, 20}, {M, N, M}, 25},
      {"a base not measured: its mark is not drawn either", "a\u0301b", {none, at(10, 5), at(15, 5)},
       {nan, nan, 15}, {N, N, M}, 20},
      {"\\r\\n is one line feed in the document", "a\r\nb", {at(10, 5), at(15, 3), at(18, 5)}, {10, 15, nan, 18},
       {M, M, L, M}, 23},
      {"another number of units: nothing pairs", "abc", {at(10, 5), at(15, 5)}, {nan, nan, nan}, {N, N, N}, nan},
  };
  // Two NaNs count as the same, so positions and ends that are not measured can be compared with
  // those expected.
  const auto same = [](float a, float b) { return a == b || (a != a && b != b); };
  for (const Case& c : cases) {
    const ReaderRow row = pair_browser_extents(c.units, c.text, char_groups(c.text));
    EXPECT_TRUE(std::ranges::equal(row.x, c.x, same)) << c.name;
    EXPECT_EQ(row.state, c.state) << c.name;
    EXPECT_TRUE(same(row.end, c.end)) << c.name << ": " << row.end;
  }
}

bool chromium_installed() { return browser_driver::find_program("chromium").has_value(); }

// Clusters of two or more grapheme clusters in real fonts, laid out by the SVG reader and, where it
// is installed, by Chromium: each grapheme at its share, the first of a right-to-left ligature on
// the right, and both readers agree on it (Chromium's getExtentOfChar shares a ligature out).
TEST(Explore, EveryReaderPutsEachGraphemeAtItsShareOfItsCluster) {
  const char* const arabic_file = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
  // Without the font file there is nothing to lay out, and the skip leaves the test here, before
  // any reader is made.
  if (!std::filesystem::exists(arabic_file)) GTEST_SKIP() << arabic_file << " is not installed (fonts-noto-core)";
  const FontData::Result arabic = FontData::from_file(arabic_file);
  ASSERT_TRUE(arabic.ok()) << arabic.error;
  struct Case {
    const char* name;
    std::string text;
    std::vector<CharState> state;
    bool ligature;  // the font draws a cluster of several graphemes
  };
  constexpr auto M = CharState::Measured;
  constexpr auto L = CharState::ClusterLater;
  struct Font {
    // The font is held by reference, so `arabic` has to stay alive as long as this table.
    const FontData& font;
    std::vector<Case> cases;
  };
  const std::vector<Font> fonts = {
      {*arabic.font,
       {{"lam-alef: the lam on the right", "\u0644\u0627", {M, M}, true},
        {"lam with a fatha, then alef: the mark with its lam", "\u0644\u064e\u0627", {M, L, M}, true},
        {"a right-to-left base and its mark: one grapheme", "\u0628\u064e", {M, L}, false}}},
      {FontData::embedded(), {{"ffi in \"office\", left to right", "office", {M, M, M, M, M, M}, true}}},
  };
  for (const Font& f : fonts) {
    // The layout, the SVG reader and the browser reader are all given the same font. With another
    // font in one of them, the clusters and advances would differ for reasons that have nothing to
    // do with the shares.
    ExploreSettings settings = settings_of({1}, {Pin::Free});
    settings.fonts = {f.font};
    SvgDocumentReader svg(f.font);
    // `owned` keeps the browser reader alive, while `readers` holds plain pointers as `explore`
    // takes them. The SVG reader goes first, so index 0 is "ours" below.
    std::vector<std::unique_ptr<DocumentReader>> owned;
    std::vector<DocumentReader*> readers = {&svg};
    if (chromium_installed()) {
      owned.push_back(browser_reader(browser_driver::EngineKind::Chromium, std::span(&f.font, 1)));
      readers.push_back(owned.back().get());
    }
    std::vector<Label> labels;
    for (const Case& c : f.cases) labels.push_back({c.text, 20.0f, std::nullopt});
    const ExploreResult result = explore(labels, settings, readers);
    ASSERT_TRUE(result.ok()) << result.error;
    const std::vector<ExploreRow>& rows = result.exploration.scales.at(0).rows;
    ASSERT_EQ(rows.size(), f.cases.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Case& c = f.cases[r];
      const ExploreRow& row = rows[r];
      const ReaderRow& ours = row.modes[0].readers[0].placed;
      EXPECT_EQ(ours.state, c.state) << c.name;
      // Every cluster split among the graphemes it holds, in the run's direction.
      bool ligature = false;
      for (const ReaderCluster& cluster : ours.clusters) {
        std::vector<std::size_t> firsts;  // the graphemes it holds, by their first character
        for (std::size_t i = cluster.first; i < cluster.first + cluster.chars; ++i) {
          if (row.groups.grapheme_first[i]) firsts.push_back(i);
        }
        ligature = ligature || firsts.size() > 1;
        const float share = cluster.advance / static_cast<float>(firsts.size());
        for (std::size_t k = 0; k < firsts.size(); ++k) {
          // The slot counts shares from the left edge of the cluster. For two graphemes right to
          // left, the first takes slot 1 and the second slot 0: a cluster at 10 with advance 8
          // puts them at 14 and 10.
          const std::size_t slot = row.groups.rtl[cluster.first] ? firsts.size() - 1 - k : k;
          EXPECT_FLOAT_EQ(ours.x[firsts[k]], cluster.x + share * static_cast<float>(slot))
              << c.name << " char " << firsts[k];
        }
      }
      // The font has to form the ligature the case is about. If it drew the letters apart, each
      // cluster would hold one grapheme and the check of the shares would pass without testing a
      // split.
      EXPECT_EQ(ligature, c.ligature) << c.name;
      if (readers.size() < 2) continue;
      const ReaderRow& chromium = row.modes[0].readers[1].placed;
      EXPECT_EQ(chromium.state, c.state) << c.name;
      for (std::size_t i = 0; i < c.state.size(); ++i) {
        if (c.state[i] == M) {
          // The engines compute positions separately, so they are held to within 0.05 px rather
          // than to equality. Later characters of a grapheme have no x and are passed over.
          EXPECT_NEAR(chromium.x[i], ours.x[i], 0.05) << c.name << " char " << i;
        }
      }
    }
  }
  // The skip comes last, so the SVG reader's checks have run by now and a failure among them still
  // fails the test.
  if (!chromium_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh): the SVG reader alone";
}

// A reader of browser extents made from the SVG reader's own glyphs, as an engine reports them
// that cannot place a cluster's characters apart: every code unit of a cluster gets the whole
// cluster's extent.
class WholeClusterReader final : public DocumentReader {
 public:
  explicit WholeClusterReader(const FontData& font) : font_(font) {}
  std::string_view name() const override { return "whole_cluster"; }
  ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) override {
    const ReadBackResult read = read_back(document.text, rows.size(), font_);
    if (!read.ok()) return ReadResult::failure(read.error);
    ReadResult result;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // A running sum of code units, with one entry more than there are characters: "a\U0001F600b"
      // gives 0, 1, 3, 4. Character i owns the units from entry i up to entry i + 1, and the last
      // entry is the total.
      std::vector<std::size_t> first_unit = {0};  // per character, and the end
      // The loop has no step of its own: decoding moves `at` past the character it read.
      for (std::size_t at = 0; at < rows[r].text.size();) {
        first_unit.push_back(first_unit.back() +
                             text_base::utf8::utf16_length(text_base::utf8::decode_valid(rows[r].text, at)));
      }
      std::vector<browser_driver::CharExtent> units(first_unit.back());
      float left = std::numeric_limits<float>::infinity();
      float advance = 0.0f;
      // Glyphs are gathered until one has text, because a cluster's text is on its last glyph.
      // Until then the leftmost x and the sum of the advances build up: glyphs at 10 and 12 with
      // advances 5 and 1 give one extent from 10, 6 wide.
      for (const SvgGlyph& glyph : read.rows[r]) {
        left = std::min(left, glyph.x);
        advance += glyph.advance;
        if (glyph.text.empty()) continue;
        const std::size_t chars = first_unit.size() - 1;
        // Both ends are held to the number of characters, so a cluster that reaches past the text
        // stops at its end and the lookups stay inside `first_unit`. Units that no cluster covers
        // keep the default extent, not measured.
        const std::size_t end = std::min(glyph.index + text_base::utf8::count_scalars(glyph.text), chars);
        for (std::size_t u = first_unit[std::min(glyph.index, chars)]; u < first_unit[end]; ++u) {
          units[u] = {true, left, advance, left, left + advance};
        }
        // The next cluster starts afresh. Without this reset it would take over the left edge and
        // the width of the one just written.
        left = std::numeric_limits<float>::infinity();
        advance = 0.0f;
      }
      result.rows.push_back(pair_browser_extents(units, rows[r].text, rows[r].groups));
    }
    return result;
  }

 private:
  FontData font_;
};

// Over the world list, every reader measures the same characters of every row that each drew
// whole: the first of each grapheme cluster, whatever clusters the reader formed.
void expect_same_characters_measured(DocumentReader& other, std::vector<Pin> modes) {
  // The list is found from the path of this source file, so the test does not depend on the
  // directory it is started in.
  const std::filesystem::path world = std::filesystem::path(__FILE__).parent_path() / "../../tessellation-bench";
  const LabelsResult labels = labels_from((world / "drawlist_world.json").string());
  ASSERT_TRUE(labels.ok()) << labels.error;
  SvgDocumentReader svg;
  DocumentReader* readers[] = {&svg, &other};
  const ExploreResult result = explore(labels.labels, settings_of({1}, std::move(modes)), readers);
  ASSERT_TRUE(result.ok()) << result.error;
  const ScaleResult& scale = result.exploration.scales.at(0);
  for (std::size_t m = 0; m < scale.modes.size(); ++m) {
    std::size_t compared = 0;
    std::size_t later = 0;
    for (const ExploreRow& row : scale.rows) {
      const ReaderRow& ours = row.modes[m].readers[0].placed;
      const ReaderRow& theirs = row.modes[m].readers[1].placed;
      // A row counts as whole when no character in it is marked as not drawn. Later characters of
      // a cluster do not spoil it.
      const auto whole = [](const ReaderRow& r) { return std::ranges::count(r.state, CharState::NotDrawn) == 0; };
      if (!whole(ours) || !whole(theirs)) continue;
      ++compared;
      later += static_cast<std::size_t>(std::ranges::count(ours.state, CharState::ClusterLater));
      // The states are compared, not the positions: the readers may place a character differently,
      // but they have to agree on which characters have a position.
      EXPECT_EQ(theirs.state, ours.state) << mode_name(scale.modes[m].mode) << " \"" << row.text << "\"";
    }
    // Rows that a reader did not draw whole were passed over above, and this check makes such a
    // row a failure, so the comparison cannot shrink unnoticed.
    EXPECT_EQ(compared, scale.rows.size()) << mode_name(scale.modes[m].mode);
    // Without a single cluster-later character, the states would agree even if a reader ignored
    // graphemes altogether.
    EXPECT_GT(later, 0u) << "the world list has marks";
    const Summary& a = scale.modes[m].readers[0].overall;
    const Summary& b = scale.modes[m].readers[1].overall;
    EXPECT_EQ(b.measured, a.measured) << mode_name(scale.modes[m].mode);
    EXPECT_EQ(b.cluster_later, a.cluster_later) << mode_name(scale.modes[m].mode);
  }
}

TEST(Explore, EveryReaderMeasuresTheSameCharactersOfTheWorldList) {
  // This reader gives the units of a cluster one common extent, the opposite of an engine that
  // shares a ligature out. The set of measured characters still has to match in all three modes.
  WholeClusterReader whole(FontData::embedded());
  expect_same_characters_measured(whole, {Pin::Free, Pin::Pinned, Pin::Glyphs});
}

TEST(Explore, ChromiumMeasuresTheSameCharactersOfTheWorldListAsTheSvgReader) {
  if (!chromium_installed()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh)";
  const std::unique_ptr<DocumentReader> chromium =
      browser_reader(browser_driver::EngineKind::Chromium, std::span(&FontData::embedded(), 1));
  // Mode pinned has the clusters of mode free.
  expect_same_characters_measured(*chromium, {Pin::Free, Pin::Glyphs});
}

}  // namespace
}  // namespace text_export_spike
