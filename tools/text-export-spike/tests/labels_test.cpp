/*
 * Checks how a draw list in JSON becomes the list of distinct labels to export, followed by
 * built-in samples. Small helpers format operations as JSON, and the tests pass them either
 * through the parser and collect_labels() or through the functions that also report errors and
 * operation indexes. Order matters throughout: labels keep the place of their first appearance,
 * and samples come last, without those the draw list already holds.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "quillfern_paint/record.hpp"
#include "text_export_spike/labels.hpp"

namespace text_export_spike {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a parse
// error the test goes on with whatever ops holds.
std::vector<Label> labels_of(const std::string& json) {
  const auto list = quillfern_paint::read_draw_list(json);
  EXPECT_TRUE(list.ok()) << list.error;
  return collect_labels(list.ops);
}

// The arguments are pasted in unescaped: text must need no JSON escapes, size is a number literal
// such as 12.0, and family is a complete JSON value with its own quotes. RotatedText takes a point
// where the others take a rectangle, and a trailing number that Text does not have.
std::string text_op(const std::string& kind, const std::string& text, const std::string& size,
                    const std::string& family = "\"Proportional\"") {
  const char* place = kind == "RotatedText" ? "[0, 0]" : "[[0, 0], [1, 1]]";
  const char* tail = kind == "Text" ? "" : ", 0";
  return fmt::format(R"({{"{}": [{}, ["Min", "Min"], "{}", [{}, {}], [0, 0, 0, 255]{}]}})", kind, place, text, size,
                     family, tail);
}

std::string wrapped_op(const std::string& text, const std::string& size, const std::string& width) {
  return fmt::format(R"({{"TextWrapped": [[[0, 0], [1, 1]], ["Min", "Min"], "{}", [{}, "Proportional"], [0, 0, 0, 255], {}]}})",
                     text, size, width);
}

TEST(Labels, EmptyDrawListGivesTheSamplesAndTheirSweeps) {
  const auto labels = labels_of(" [ ] ");
  // The total is 5 single samples, two runs of 114 wrapped ones (labels 5 to 118 and 119 to 232)
  // and 2 last ones at size 48.
  ASSERT_EQ(labels.size(), 235u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(labels[i].text, SAMPLES[i].text);
    EXPECT_EQ(labels[i].wrap_width, std::nullopt);
  }
  // Sample 5: its own width 180 first, then 60, 63, ... without 180 again.
  EXPECT_EQ(labels[5].wrap_width, 180.0f);
  EXPECT_EQ(labels[6].wrap_width, 60.0f);
  // Widths rise by 3, so 399 is step 113 from 60. It would stand at 6 + 113 = 119, but leaving out
  // the second 180 moves it to 118.
  EXPECT_EQ(labels[5 + 113].wrap_width, 399.0f);
  int sample5 = 0;
  for (const auto& l : labels) sample5 += l.text == SAMPLES[5].text && l.wrap_width == 180.0f;
  EXPECT_EQ(sample5, 1);
  EXPECT_EQ(labels[119].wrap_width, 240.0f);
  EXPECT_EQ(labels[119].size, 16.0f);
  EXPECT_EQ(labels[233], (Label{"Waveform AV-To-Ty kerning", 48.0f, std::nullopt}));
  EXPECT_EQ(labels[234], (Label{"office affinity", 48.0f, std::nullopt}));
  EXPECT_EQ(labels[3].text.size(), 45u);
}

TEST(Labels, KeysAreTextSizeBitsAndWrapBits) {
  // Of these eight operations six survive: the second and the last repeat the first one's text,
  // size and wrap, so they add nothing.
  const std::vector<std::string> ops = {
      text_op("Text", "Lima", "12"),
      text_op("RotatedText", "Lima", "12", R"({"Named": "Roboto"})"),  // duplicate: family is no part of the key
      text_op("Text", "Lima", "13"),                                   // other size
      wrapped_op("Lima", "12", "50"),                                  // wrapped
      text_op("Text", "Lima", "-0"),                                   // -0 differs from 0
      text_op("Text", "Lima", "0"),
      text_op("Text", "", "12"),                                       // empty text stays
      text_op("Text", "Lima", "12.0"),                                 // same bits as 12
  };
  const auto labels = labels_of(fmt::format("[{}]", fmt::join(ops, ",")));
  const std::vector<Label> expected = {
      {"Lima", 12.0f, std::nullopt}, {"Lima", 13.0f, std::nullopt}, {"Lima", 12.0f, 50.0f},
      {"Lima", -0.0f, std::nullopt}, {"Lima", 0.0f, std::nullopt},  {"", 12.0f, std::nullopt},
  };
  // Must stop the test on a mismatch, because the loop below indexes labels by the expected count.
  // The sum also shows that none of the six equals a sample.
  ASSERT_EQ(labels.size(), expected.size() + 235);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(labels[i], expected[i]) << i;
    // As floats -0 and 0 compare equal, so the sign needs a check of its own to tell the two
    // labels apart.
    EXPECT_EQ(std::signbit(labels[i].size), std::signbit(expected[i].size)) << i;
  }
}

TEST(Labels, DrawListEntriesTakeThePlaceOfEqualSamples) {
  const std::string s5(SAMPLES[5].text);
  const auto labels =
      labels_of(fmt::format("[{},{}]", text_op("Text", "office affinity", "48"), wrapped_op(s5, "12", "63")));
  // Still 235, not 237: each of the two operations stands in for the sample equal to it.
  ASSERT_EQ(labels.size(), 235u);
  EXPECT_EQ(labels[0], (Label{"office affinity", 48.0f, std::nullopt}));
  EXPECT_EQ(labels[1], (Label{s5, 12.0f, 63.0f}));
  // The sample that otherwise comes last, office affinity, has moved to the front, so the one
  // before it now ends the list.
  EXPECT_EQ(labels.back().text, "Waveform AV-To-Ty kerning");
  int with63 = 0;
  for (const auto& l : labels) with63 += l.text == s5 && l.wrap_width == 63.0f;
  EXPECT_EQ(with63, 1);
}

// Every label knows the draw-list operation it first came from; the samples only when asked for.
TEST(Labels, OperationsOfTheLabelsAndTheSamplesApart) {
  const std::string list = fmt::format(R"([{},{{"Circle": [[0, 0], 1, [0, 0, 0, 0], [1, [0, 0, 0, 0]]]}},{},{}])",
                                       text_op("Text", "a", "12"), text_op("Text", "b", "12"), text_op("Text", "a", "12"));
  const LabelsResult omitted = labels_from_text("list.json", list, Samples::Omit);
  ASSERT_TRUE(omitted.ok()) << omitted.error;
  EXPECT_EQ(omitted.labels, (std::vector<Label>{{"a", 12.0f, std::nullopt}, {"b", 12.0f, std::nullopt}}));
  // The circle gives no label but still takes index 1, so b comes from operation 2. The second a,
  // operation 3, leaves the first one's index 0 in place.
  EXPECT_EQ(omitted.operations, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(omitted.from_drawlist, 2u);
  const LabelsResult added = labels_from_text("list.json", list);
  // Samples are added by default: 2 + 235. The operations list stays parallel to the labels, with
  // SAMPLE_LABEL as the entry for a sample.
  EXPECT_EQ(added.labels.size(), 237u);
  EXPECT_EQ(added.operations.size(), 237u);
  EXPECT_EQ(added.operations.back(), SAMPLE_LABEL);
  EXPECT_EQ(added.from_drawlist, 2u);
}

TEST(Labels, FailuresNameThePath) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    std::string reason;
  };
  // Column 8 is the closing quote of the unknown key. In the case with both a stray x and a bad
  // byte, the encoding is reported although the syntax error comes first.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, "No such file or directory"},
      {"malformed draw list", "[{\"text\": 1}]",
       "unknown variant `text`, expected one of `Rect`, `LineSegment`, `Line`, `Circle`, `ConvexPolygon`, `Text`, "
       "`RotatedText`, `TextWrapped`, `Image` at line 1 column 8"},
      // Text that is not UTF-8 is named as such wherever its first fault lies.
      {"not UTF-8 in a string", "[{\"Text\": \"caf\xe9\"}]", "stream did not contain valid UTF-8"},
      {"not UTF-8 after a syntax error", "[x, \"\xff\"]", "stream did not contain valid UTF-8"},
      {"not UTF-8 after the list", "[]\n\xc3", "stream did not contain valid UTF-8"},
  };
  const std::string path = ::testing::TempDir() + "/labels-test-drawlist.json";
  for (const auto& c : cases) {
    // Clears what an earlier case or run left behind; otherwise the case without bytes would find
    // a file.
    std::remove(path.c_str());
    // The temporary stream closes at the end of the statement, so the bytes are on file before
    // labels_from() reads them.
    if (c.bytes) std::ofstream(path, std::ios::binary) << *c.bytes;
    EXPECT_EQ(labels_from(path).error, path + ": " + c.reason) << c.name;
  }
  std::ofstream(path, std::ios::binary) << "[]\n";
  const auto ok = labels_from(path);
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.labels.size(), 235u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace text_export_spike
