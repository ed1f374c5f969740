#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_export_spike/read_back.hpp"

namespace text_export_spike {
namespace {

std::vector<GlyphRow> rows_of(const std::string& body) {
  const std::string document =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="400"><g font-family="Roboto">)" + body +
      "</g></svg>";
  const svg_reader::Options options = reader_options();
  const svg_reader::ParseResult parsed = svg_reader::parse(document, options);
  EXPECT_TRUE(parsed.ok()) << parsed.error().to_string();
  return parsed ? svg_rows(parsed.tree()) : std::vector<GlyphRow>{};
}

std::vector<std::size_t> indexes(const GlyphRow& row) {
  std::vector<std::size_t> out;
  for (const auto& g : row) out.push_back(g.index);
  return out;
}

TEST(ReadBack, OneRowPerTextElementInDocumentOrder) {
  const auto rows = rows_of(
      R"(<text x="10" y="20" font-size="12">ab</text>)"
      R"(<rect width="5" height="5"/><image href="x.png" width="5" height="5"/><path d="M0 0L1 1"/>)"
      R"(<g><g><text x="10" y="40" font-size="12">cd</text></g></g>)"
      R"(<text x="10" y="60" font-size="12" xml:space="preserve"></text>)"
      R"(<text x="10" y="80" font-size="12">e</text>)");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[1].size(), 2u);
  EXPECT_EQ(rows[1][0].text, "c");
  EXPECT_TRUE(rows[2].empty());
  ASSERT_EQ(rows[3].size(), 1u);
  EXPECT_EQ(rows[3][0].text, "e");
}

// The index names the character at which the glyph's own cluster starts, whichever way the text
// runs and however many glyphs the cluster has.
TEST(ReadBack, IndexesCountCharactersAcrossSpans) {
  const auto rows = rows_of(
      R"(<text x="10" y="20" font-size="20">fio</text>)"
      R"(<text x="10" y="40" font-size="20">éa</text>)"
      R"(<text x="10" y="60" font-size="20">a<tspan font-size="30">bc</tspan>d</text>)"
      R"(<text x="10" y="80" font-size="20">ab دجلة</text>)"
      R"(<text x="10" y="100" font-size="20">गाx</text>)");
  ASSERT_EQ(rows.size(), 5u);
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][0].text, "fi");
  EXPECT_EQ(indexes(rows[0]), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(indexes(rows[1]), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(indexes(rows[2]), (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_EQ(rows[3].size(), 7u);
  EXPECT_EQ(indexes(rows[3]), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rows[3][3].text, "د");
  EXPECT_GT(rows[3][3].x, rows[3][6].x);  // drawn right to left
  EXPECT_EQ(indexes(rows[4]), (std::vector<std::size_t>{0, 0, 2}));
}

TEST(ReadBack, XIsTheGlyphOriginInDocumentUnits) {
  const auto rows = rows_of(R"(<text x="10" y="20" font-size="20">AV</text>)"
                            R"(<text x="10" y="40" font-size="20" textLength="100" lengthAdjust="spacing">AV</text>)");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].x, 10.0f);
  EXPECT_GT(rows[0][1].x, 10.0f);
  EXPECT_EQ(rows[1][0].x, 10.0f);
  EXPECT_GT(rows[1][1].x, rows[0][1].x + 50.0f);  // the second of two glyphs is pushed out to fill 100
  // Advances: the first glyph (kerned with the second) ends where the second starts; the gap that
  // textLength adds belongs to no glyph.
  EXPECT_FLOAT_EQ(rows[0][0].x + rows[0][0].advance, rows[0][1].x);
  EXPECT_EQ(rows[1][0].advance, rows[0][0].advance);
  EXPECT_EQ(rows[1][1].advance, rows[0][1].advance);
}

}  // namespace
}  // namespace text_export_spike
