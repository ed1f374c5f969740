// Text layout: white space, clusters and ligatures, chunks and anchors, spacing, textLength.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "test_support.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/handle.hpp"

namespace svg_reader::testing {
namespace {

using ::testing::ElementsAre;

// The advance width of a whole string shaped on its own with default features: an oracle that
// does not go through the reader.
double natural_width(const std::string& text, double size) {
  // Blob and face are built on the first call and kept for the whole run. READONLY mode makes
  // HarfBuzz refer to the ROBOTO bytes without copying them, so those must outlive both. The font
  // and the buffer belong to one call and are released by their handles.
  static hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(quillfern_paint::ROBOTO.data()),
                                          static_cast<unsigned>(quillfern_paint::ROBOTO.size()),
                                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  static hb_face_t* face = hb_face_create(blob, 0);
  const text_base::Handle<hb_font_t, hb_font_destroy> font(hb_font_create(face));
  // The scale is the font size in 16.16 fixed point, so advances come back in 16.16 pixels. For
  // size 20 it is 20 * 65536 = 1310720, and from_16_16 undoes the factor when the advances are
  // added up.
  const int scale = static_cast<int>(text_base::to_16_16(size));
  hb_font_set_scale(font.get(), scale, scale);
  const text_base::Handle<hb_buffer_t, hb_buffer_destroy> buffer(hb_buffer_create());
  hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0, -1);
  // Shaping needs script, direction and language. They are guessed from the text itself, so an
  // Arabic string is measured right to left without the caller saying so.
  hb_buffer_guess_segment_properties(buffer.get());
  hb_shape(font.get(), buffer.get(), nullptr, 0);
  unsigned count = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
  double width = 0;
  for (unsigned i = 0; i < count; ++i) width += text_base::from_16_16(pos[i].x_advance);
  return width;
}

std::vector<double> xs(const Row& row) {
  std::vector<double> out;
  for (const Glyph& glyph : row) out.push_back(glyph.x);
  return out;
}

TEST(WhiteSpace, DefaultCollapsesAndPreserveKeeps) {
  struct Case {
    const char* name;
    std::string element;
    std::string text;
  };
  // Two neighbouring cases differ only in what follows the default-space tspan. In "a <tspan>
  // </tspan>" its space ends the text and is dropped, leaving "a " with the preserved space. With
  // one more preserved space after the tspan it is no longer last, so all three spaces stay.
  const Case cases[] = {
      {"default trims and collapses", "<text>\n  Hello \n\t world  </text>", "Hello world"},
      {"default collapses across tspans", "<text>a <tspan> b</tspan> c</text>", "a b c"},
      {"character data, CDATA and children keep their order",
       "<text>a<![CDATA[b]]>c<tspan>d</tspan>e<tspan><![CDATA[f]]>g</tspan></text>", "abcdefg"},
      {"default drops space-only text", "<text>  \n  </text>", ""},
      {"preserve turns tabs and newlines into spaces", "<text xml:space=\"preserve\">  a\tb\n</text>",
       "  a b "},
      {"preserve keeps runs", "<text xml:space=\"preserve\">a   b</text>", "a   b"},
      {"preserve is inherited", "<g xml:space=\"preserve\"><text> a  b</text></g>", " a  b"},
      {"a default child collapses only its own run",
       "<text xml:space=\"preserve\">a  <tspan xml:space=\"default\">  b</tspan></text>", "a   b"},
      {"a preserved child keeps its spaces",
       "<text>a <tspan xml:space=\"preserve\">  b</tspan></text>", "a   b"},
      {"a default space that ends the text goes after a preserved one",
       "<text xml:space=\"preserve\">a <tspan xml:space=\"default\"> </tspan></text>", "a "},
      {"a default space before a preserved one stays",
       "<text xml:space=\"preserve\">a <tspan xml:space=\"default\"> </tspan> </text>", "a   "},
      {"default space between preserved runs stays once",
       "<text xml:space=\"preserve\">a<tspan xml:space=\"default\">  </tspan>b</text>", "a b"},
      {"css white-space overrides xml:space",
       "<text xml:space=\"preserve\" style=\"white-space: normal\"> a  b </text>", "a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined_text(row_of(c.element)), c.text) << c.name;
  }
}

TEST(WhiteSpace, PreservedLeadingSpaceTakesItsPlace) {
  const Row row = row_of("<text x=\"10\" font-size=\"20\" xml:space=\"preserve\">  ab</text>");
  ASSERT_EQ(row.size(), 4u);
  EXPECT_DOUBLE_EQ(row[0].x, 10);
  // The two spaces are glyphs of their own: the first stands at x, and "a", at index 2, starts two
  // space widths further on.
  EXPECT_NEAR(row[2].x, 10 + natural_width("  ", 20), 1e-4);
}

// Text in one element and font of characters below U+0200 is shaped as one Latin item without
// a look at each character's script, which holds only while each of them is Latin or common.
TEST(Items, CharactersBelowU0200AreLatinOrCommon) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  // The bound must match the limit below which the reader skips the script look-up. If that limit
  // is raised, this loop has to cover the new range as well.
  for (hb_codepoint_t cp = 0; cp < 0x200; ++cp) {
    const hb_script_t script = hb_unicode_script(unicode, cp);
    EXPECT_TRUE(script == HB_SCRIPT_LATIN || script == HB_SCRIPT_COMMON) << "U+" << std::hex << cp;
  }
}

TEST(Clusters, LigaturesAndComposedCharactersStayWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> glyphs;
  };
  // Glyph texts hold the source characters, not what the font made of them: "e" and U+0301 become
  // one glyph whose text is still both characters. When adding cases, mind that a \x escape
  // swallows all hex digits after it, so a letter from a to f must not follow one directly in the
  // same literal.
  const Case cases[] = {
      {"fi", "fine", {"fi", "n", "e"}},
      {"fl", "flow", {"fl", "o", "w"}},
      {"ffi", "office", {"o", "ffi", "c", "e"}},
      {"ffl", "waffle", {"w", "a", "ffl", "e"}},
      {"two-byte character", "\xC3\xA9t\xC3\xA9", {"\xC3\xA9", "t", "\xC3\xA9"}},
      {"base and combining mark", "e\xCC\x81x", {"e\xCC\x81", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glyph_texts(row_of("<text x=\"10\" font-size=\"20\">" + c.text + "</text>")), c.glyphs)
        << c.name;
  }
}

// A cluster of more bytes than a glyph's text holds in place keeps all of them on its last glyph.
TEST(Clusters, ALongClusterKeepsAllItsCharacters) {
  std::string marks;
  for (int i = 0; i < 8; ++i) marks += "\xCC\x81";  // U+0301, 8 of them: 17 bytes with the base
  const Row row = row_of("<text x=\"10\" font-size=\"20\">e" + marks + "x</text>");
  std::vector<std::string> texts;
  for (const Glyph& glyph : row) {
    // Glyphs without text are skipped, so the test does not fix how many glyphs the marks take,
    // only that one glyph carries all 17 bytes and that "x" stays separate.
    if (!glyph.text.empty()) texts.push_back(glyph.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"e" + marks, "x"}));
}

using Indexed = std::vector<std::pair<std::size_t, std::string>>;

// Each glyph with the index a reader of the glyph list counts for it: the number of characters
// in the texts of the glyphs before it.
Indexed indexed(const Row& row) {
  Indexed out;
  std::size_t index = 0;
  for (const Glyph& glyph : row) {
    out.emplace_back(index, glyph.text);
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per
    // character. The Devanagari cluster has six bytes but two lead bytes, so the "x" after it gets
    // index 2. An empty text adds nothing, so the glyphs of one cluster share an index.
    for (const char byte : glyph.text) index += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }
  return out;
}

// Where each glyph stands from the left: 0 for the leftmost.
std::vector<std::size_t> x_ranks(const Row& row) {
  std::vector<std::size_t> ranks(row.size(), 0);
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Only glyphs strictly to the left count, so two glyphs at the same x would get the same rank.
    for (const Glyph& other : row) ranks[i] += other.x < row[i].x;
  }
  return ranks;
}

// Rule 11. Roboto has no Arabic or Devanagari: those characters are .notdef glyphs, which are
// still shaped, clustered and ordered like any other.
TEST(Order, GlyphsComeInCharacterOrderWithTheClusterTextOnItsLastGlyph) {
  struct Case {
    const char* name;
    std::string element;
    Indexed expected;
    std::vector<std::size_t> x_ranks;  // empty: not checked
  };
  // Expected glyphs are in character order and x_ranks tells where they are drawn. In "ab", two
  // Arabic letters, "cd", the Arabic letters are glyphs 3 and 4 but have ranks 4 and 3, as the
  // first of them stands further right. With direction="rtl" the whole line runs from the right,
  // so the trailing "ab" takes ranks 0 and 1 while its own letters still run left to right.
  const Case cases[] = {
      {"right-to-left word", "<text>\xD8\xAF\xD8\xAC\xD9\x84\xD8\xA9</text>",
       {{0, "\xD8\xAF"}, {1, "\xD8\xAC"}, {2, "\xD9\x84"}, {3, "\xD8\xA9"}},
       {3, 2, 1, 0}},
      {"right-to-left run inside left-to-right text", "<text>ab \xD8\xAF\xD8\xAC cd</text>",
       {{0, "a"}, {1, "b"}, {2, " "}, {3, "\xD8\xAF"}, {4, "\xD8\xAC"}, {5, " "}, {6, "c"}, {7, "d"}},
       {0, 1, 2, 4, 3, 5, 6, 7}},
      {"left-to-right run inside right-to-left text", "<text direction=\"rtl\">\xD8\xAF\xD8\xAC ab</text>",
       {{0, "\xD8\xAF"}, {1, "\xD8\xAC"}, {2, " "}, {3, "a"}, {4, "b"}},
       {4, 3, 2, 0, 1}},
      {"chunks keep their own order", "<text>\xD8\xAF\xD8\xAC<tspan x=\"500\">\xD8\xAC\xD8\xAF</tspan></text>",
       {{0, "\xD8\xAF"}, {1, "\xD8\xAC"}, {2, "\xD8\xAC"}, {3, "\xD8\xAF"}},
       {1, 0, 3, 2}},
      {"Devanagari cluster of two glyphs", "<text>\xE0\xA4\x97\xE0\xA4\xBEx</text>",
       {{0, ""}, {0, "\xE0\xA4\x97\xE0\xA4\xBE"}, {2, "x"}},
       {0, 1, 2}},
      {"mark the font cannot compose with its base", "<text>x\xCC\x81y</text>",
       {{0, ""}, {0, "x\xCC\x81"}, {2, "y"}},
       {}},
      {"right-to-left cluster of base and mark", "<text>\xD8\xA8\xD9\x8E\xD8\xAA</text>",
       {{0, ""}, {0, "\xD8\xA8\xD9\x8E"}, {2, "\xD8\xAA"}},
       {1, 2, 0}},
      {"ligature counts once", "<text>fine</text>", {{0, "fi"}, {2, "n"}, {3, "e"}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const Row row = row_of(c.element);
    EXPECT_EQ(indexed(row), c.expected) << c.name;
    // The case of a mark that cannot be composed gives no ranks, so only its order and texts are
    // checked.
    if (!c.x_ranks.empty()) {
      EXPECT_EQ(x_ranks(row), c.x_ranks) << c.name;
    }
  }
}

TEST(Clusters, LigatureAdvancesAsAWhole) {
  const Row row = row_of("<text x=\"10\" font-size=\"20\">fine</text>");
  ASSERT_EQ(row.size(), 3u);
  EXPECT_DOUBLE_EQ(row[0].x, 10);
  // "n" starts after the full width of the ligature, measured by shaping the prefix "fi" on its
  // own. Such prefix widths equal positions only where no kerning crosses the cut, since kerning
  // shows up only when both letters are in the string.
  EXPECT_NEAR(row[1].x, 10 + natural_width("fi", 20), 1e-4);
  EXPECT_NEAR(row[2].x, 10 + natural_width("fin", 20), 1e-4);
}

TEST(Clusters, LetterSpacingBreaksLigatures) {
  const Row row = row_of("<text x=\"10\" font-size=\"20\" letter-spacing=\"2\">fin</text>");
  // Without spacing "fin" would be two glyphs, "fi" and "n". Extra space has to fit between "f"
  // and "i" too, so they must be separate glyphs.
  EXPECT_THAT(glyph_texts(row), ElementsAre("f", "i", "n"));
}

TEST(Kerning, PairIsCloserThanPlainAdvances) {
  const Row kerned = row_of("<text x=\"10\" font-size=\"40\">AV</text>");
  const Row plain = row_of("<text x=\"10\" font-size=\"40\" style=\"font-kerning: none\">AV</text>");
  ASSERT_EQ(kerned.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_LT(kerned[1].x, plain[1].x - 1);
  // The width of "A" alone would miss the kerning. The width of the pair includes it, and taking
  // off the advance of "V" leaves the kerned advance of "A", which is where "V" starts.
  EXPECT_NEAR(kerned[1].x, 10 + natural_width("AV", 40) - natural_width("V", 40), 1e-4);
}

TEST(Chunks, AnchorsPlaceTheChunkAroundX) {
  const double w = natural_width("Buenos", 20);
  struct Case {
    const char* name;
    std::string attributes;
    double first_x;
  };
  // With direction="rtl" the start of a chunk is its right edge, so "start" puts the text to the
  // left of x and "end" puts it to the right. The letters themselves are Latin and still run left
  // to right, so row[0] is the leftmost glyph in all cases.
  const Case cases[] = {
      {"start", "text-anchor=\"start\"", 100},
      {"middle", "text-anchor=\"middle\"", 100 - w / 2},
      {"end", "text-anchor=\"end\"", 100 - w},
      {"end from css", "style=\"text-anchor: end\"", 100 - w},
      {"rtl start ends at x", "direction=\"rtl\"", 100 - w},
      {"rtl end starts at x", "direction=\"rtl\" text-anchor=\"end\"", 100},
  };
  for (const Case& c : cases) {
    const Row row = row_of("<text x=\"100\" y=\"50\" font-size=\"20\" " + c.attributes + ">Buenos</text>");
    ASSERT_EQ(row.size(), 6u) << c.name;
    EXPECT_NEAR(row[0].x, c.first_x, 1e-4) << c.name;
    // The distance from the first to the last glyph must be the natural one: anchoring shifts the
    // chunk as a whole and leaves its inner spacing alone.
    EXPECT_NEAR(row[5].x - row[0].x, natural_width("Bueno", 20), 1e-4) << c.name;
  }
}

TEST(Chunks, AbsolutePositionsStartChunksAndDxAccumulates) {
  const Row plain = row_of("<text x=\"10\" font-size=\"20\">abcd</text>");
  ASSERT_EQ(plain.size(), 4u);
  struct Case {
    const char* name;
    std::string element;
    std::vector<double> x;
    std::vector<double> y;
  };
  const double ab = natural_width("ab", 20);
  const double cd = natural_width("cd", 20);
  // The offsets add up along the text: dx="0 5 -3" moves the four letters by 0, 5, 2 and 2, and
  // dy="1 1" gives y of 1, 2, 2 and 2. An absolute x starts a new chunk and drops the dx gathered
  // so far, so "b" stands at 100 and not 103, but dy carries on past the end of the tspan that set
  // it. One bad number discards its whole list: "5 NaN" does not even apply the 5.
  const Case cases[] = {
      {"x list", "<text x=\"10 50 90\" font-size=\"20\">abcd</text>",
       {10, 50, 90, 90 + plain[3].x - plain[2].x}, {0, 0, 0, 0}},
      {"tspan x", "<text x=\"10\" font-size=\"20\">ab<tspan x=\"200\" y=\"7\">cd</tspan></text>",
       {10, plain[1].x, 200, 200 + plain[3].x - plain[2].x}, {0, 0, 7, 7}},
      {"dx and dy accumulate", "<text x=\"10\" dx=\"0 5 -3\" dy=\"1 1\" font-size=\"20\">abcd</text>",
       {10, plain[1].x + 5, plain[2].x + 2, plain[3].x + 2}, {1, 2, 2, 2}},
      {"middle anchor per chunk",
       "<text x=\"10\" font-size=\"20\" text-anchor=\"middle\">ab<tspan x=\"300\">cd</tspan></text>",
       {10 - ab / 2, plain[1].x - ab / 2, 300 - cd / 2, 300 - cd / 2 + plain[3].x - plain[2].x},
       {0, 0, 0, 0}},
      {"y only continues x", "<text x=\"10\" font-size=\"20\">ab<tspan y=\"30\">cd</tspan></text>",
       xs(plain), {0, 0, 30, 30}},
      {"text past every list keeps the last dy, and its own chunk's dx",
       "<text x=\"10\" dx=\"3\" font-size=\"20\">a<tspan x=\"100\" dy=\"5\">b</tspan>cd</text>",
       {13, 100, 100 + plain[2].x - plain[1].x, 100 + plain[3].x - plain[1].x}, {0, 5, 5, 5}},
      {"invalid list is ignored", "<text x=\"10\" dx=\"5 NaN\" font-size=\"20\">abcd</text>", xs(plain),
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Row row = row_of(c.element);
    ASSERT_EQ(row.size(), 4u) << c.name;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(row[i].x, c.x[i], 1e-4) << c.name << " glyph " << i;
      EXPECT_NEAR(row[i].y, c.y[i], 1e-4) << c.name << " glyph " << i;
    }
  }
}

// Rule 3: the lists count characters, so a character outside the BMP takes one value.
TEST(Positions, ListsAddressCharactersNotUtf16Units) {
  // Counted in UTF-16 units, the second emoji would have index 2, past the end of the x list, and
  // would simply follow the first instead of standing at 600.
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units
  const Row absolute = row_of("<text x=\"50 600\" font-size=\"20\">" + emoji + emoji + "</text>");
  ASSERT_EQ(absolute.size(), 2u);
  EXPECT_DOUBLE_EQ(absolute[0].x, 50);
  EXPECT_DOUBLE_EQ(absolute[1].x, 600);

  const Row plain = row_of("<text x=\"10\" font-size=\"20\">" + emoji + "ab</text>");
  // The emoji is character 0, so the dx of 100 falls on "a" and the dy of 7 on "b".
  const Row moved = row_of("<text x=\"10\" dx=\"0 100\" dy=\"0 0 7\" font-size=\"20\">" + emoji + "ab</text>");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_NEAR(moved[1].x, plain[1].x + 100, 1e-4);
  EXPECT_NEAR(moved[2].y, 7, 1e-4);

  // Rotation does not show in a Row's x and y, so this part reads the glyph transforms. Their a
  // holds the cosine and their b the sine: a is 0 at 90 degrees, and b is 0 for upright text.
  const Tree tree = parse_ok(document("<text x=\"10\" rotate=\"0 90 0\">" + emoji + "ab</text>"));
  const std::vector<PositionedGlyph>& glyphs = tree.root().children().at(0).text()->layouted().at(0).glyphs;
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[1].text, "a");
  EXPECT_NEAR(glyphs[1].transform().a, 0, 1e-6);  // "a" turned by 90 degrees
  EXPECT_NEAR(glyphs[2].transform().b, 0, 1e-6);  // "b" upright
}

// Rule 7 and PositionedGlyph::advance: the advances of a cluster's glyphs add up to where the
// next cluster starts, and the last one's to where the text ends.
TEST(Advances, ClusterGlyphsAdvanceToTheNextCluster) {
  const double abc = natural_width("abc", 20);
  struct Case {
    const char* name;
    std::string element;
    double end;  // where the last advance ends
  };
  // The ends follow from what counts as advance. Letter-spacing is added after all three letters,
  // the last included, hence 3 * 3 = 9. Word-spacing adds 5 for the one space. With
  // spacingAndGlyphs the stretched glyphs fill the length, so the end is 10 + 70 = 80. An element
  // transform scales advances along with positions.
  const Case cases[] = {
      {"plain", "<text x=\"10\" font-size=\"20\">abc</text>", 10 + abc},
      {"letter-spacing", "<text x=\"10\" font-size=\"20\" letter-spacing=\"3\">abc</text>", 10 + abc + 9},
      {"word-spacing", "<text x=\"10\" font-size=\"20\" word-spacing=\"5\">a c</text>",
       10 + natural_width("a c", 20) + 5},
      {"spacingAndGlyphs", "<text x=\"10\" font-size=\"20\" textLength=\"70\" lengthAdjust=\"spacingAndGlyphs\">abc</text>",
       80},
      {"element transform", "<text x=\"10\" font-size=\"20\" transform=\"scale(2)\">abc</text>", 2 * (10 + abc)},
      {"ligature", "<text x=\"10\" font-size=\"20\">fine</text>", 10 + natural_width("fine", 20)},
      {"cluster of two glyphs", "<text x=\"10\" font-size=\"20\">\xE0\xA4\x97\xE0\xA4\xBEx</text>",
       10 + natural_width("\xE0\xA4\x97\xE0\xA4\xBEx", 20)},
      {"base and mark", "<text x=\"10\" font-size=\"20\">x\xCC\x81y</text>", 10 + natural_width("x\xCC\x81y", 20)},
  };
  for (const Case& c : cases) {
    const Row row = row_of(c.element);
    ASSERT_FALSE(row.empty()) << c.name;
    double start = row.front().x;
    double sum = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      sum += row[i].advance;
      // Only the last glyph of a cluster has text, so advances are gathered until one with text
      // closes the cluster. Positions of glyphs inside a cluster are not compared, as marks may
      // stand anywhere over their base. The sum then starts anew at the next cluster.
      if (row[i].text.empty()) continue;  // the cluster goes on
      const double next = i + 1 < row.size() ? row[i + 1].x : c.end;
      EXPECT_NEAR(start + sum, next, 1e-3) << c.name << " glyph " << i;
      start = next;
      sum = 0;
    }
  }
  // The gaps that textLength spacing adds are nobody's advance.
  const Row spaced = row_of("<text x=\"10\" font-size=\"20\" textLength=\"70\">abc</text>");
  double sum = 0;
  for (const Glyph& glyph : spaced) sum += glyph.advance;
  // The advances still add up to the natural width of "abc", although the last glyph ends at 10 +
  // 70 = 80: the positions moved, the glyphs did not widen.
  EXPECT_NEAR(sum, abc, 1e-3);
  EXPECT_NEAR(spaced.back().x + spaced.back().advance, 80, 1e-3);
}

TEST(Spacing, LetterAndWordSpacingWiden) {
  const Row plain = row_of("<text x=\"10\" font-size=\"20\">a b</text>");
  const Row letters = row_of("<text x=\"10\" font-size=\"20\" letter-spacing=\"3\">a b</text>");
  const Row words = row_of("<text x=\"10\" font-size=\"20\" style=\"word-spacing: 0.5em\">a b</text>");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(letters.size(), 3u);
  ASSERT_EQ(words.size(), 3u);
  // Spacing goes after a character, so the glyph at index i moves by i * 3: the space by 3 and "b"
  // by 6.
  EXPECT_NEAR(letters[1].x, plain[1].x + 3, 1e-4);
  EXPECT_NEAR(letters[2].x, plain[2].x + 6, 1e-4);
  EXPECT_NEAR(words[1].x, plain[1].x, 1e-4);
  // 0.5em at font size 20 is 10. It widens the space itself, so the space stays in place and only
  // "b" after it moves.
  EXPECT_NEAR(words[2].x, plain[2].x + 10, 1e-4);
  // A space's own element gives its word-spacing, though it is shaped with the text before it.
  const Row nested = row_of("<text x=\"10\" font-size=\"20\">a<tspan style=\"word-spacing: 7px\"> b</tspan></text>");
  ASSERT_EQ(nested.size(), 3u);
  EXPECT_NEAR(nested[2].x, plain[2].x + 7, 1e-4);
}

TEST(TextLength, SpacingSpreadsTheDifferenceOverClusterGaps) {
  struct Case {
    const char* name;
    std::string text;
    double length;
  };
  const Case cases[] = {
      {"longer", "Buenos Aires", 100},
      {"shorter", "Buenos Aires", 60},
      {"with a ligature", "office fine", 120},
      // Drawn right to left: the first character is the rightmost unit and moves the most.
      {"right to left", "\xD8\xAF\xD8\xAC\xD9\x84\xD8\xA9", 100},
      {"right to left, shorter", "\xD8\xAF\xD8\xAC\xD9\x84\xD8\xA9", 10},
  };
  for (const Case& c : cases) {
    // The natural row is laid out with the same font size and white space but no textLength, so
    // the two rows can be compared glyph by glyph.
    const Row natural = row_of("<text x=\"10\" font-size=\"14\" xml:space=\"preserve\">" + c.text + "</text>");
    const Row row = row_of("<text x=\"10\" font-size=\"14\" textLength=\"" + std::to_string(c.length) +
                           "\" lengthAdjust=\"spacing\" xml:space=\"preserve\">" + c.text + "</text>");
    ASSERT_EQ(row.size(), natural.size()) << c.name;
    const double width = natural_width(c.text, 14);
    // One unit per glyph means one gap fewer than glyphs. "office fine" has 8 glyphs, with "ffi"
    // and "fi" as ligatures, and so 7 gaps. A textLength below the natural width makes the gap
    // negative and pulls the glyphs together.
    const double gap = (c.length - width) / static_cast<double>(row.size() - 1);
    std::size_t rightmost = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // How many units stand left of this one: how many gaps it moves by.
      const auto places = std::count_if(natural.begin(), natural.end(),
                                        [&](const Glyph& other) { return other.x < natural[i].x; });
      EXPECT_NEAR(row[i].x, natural[i].x + gap * static_cast<double>(places), 1e-4) << c.name << " " << i;
      if (natural[i].x > natural[rightmost].x) rightmost = i;
    }
    // The natural end, 10 + width, minus the start of the rightmost glyph is that glyph's advance.
    // It is looked up by position because in right-to-left text the last glyph in the row is the
    // leftmost.
    const double last_advance = 10 + width - natural[rightmost].x;
    EXPECT_NEAR(row[rightmost].x + last_advance, 10 + c.length, 1e-4) << c.name;
  }
}

// A ligature's later characters stand one gap further on than the ligature itself and count in
// the chunk's extent for text-anchor. Expected x of each glyph as measured in a browser (whose
// positions sit on a 1/64 grid, hence the tolerance), at font size 16.
TEST(TextLength, LigatureCharactersAfterTheFirstWidenTheAnchoredChunk) {
  struct Case {
    const char* name;
    const char* element;
    std::vector<double> expected;
  };
  // In the first case the gap is about -0.4766, so "i" stands that far left of its ligature and
  // becomes the chunk's left edge; to bring that edge to x=20 the chunk moves right to 20.4766. In
  // "afi" the gap is about -14.58: "i" lands at 34.58 - 14.58 = 20, left of both glyphs. In
  // "buffi" it passes the right end instead, so the chunk starts at 139.39 rather than at 200 - 60
  // = 140.
  const Case cases[] = {
      {"squeezed, ligature first: 'i' stands left of x, the chunk moves right by the gap",
       R"(<text x="20" textLength="30">filter</text>)", {20.4766, 28.8750, 32.2891, 37.0469, 45.0547}},
      {"stretched, ligature first: 'i' lies inside the chunk, nothing moves",
       R"(<text x="20" textLength="60">filter</text>)", {20, 35.8984, 46.8125, 59.0703, 74.5781}},
      {"stretched, ligature last, anchored at its end: 'i' stands past the end",
       R"(<text x="200" text-anchor="end" textLength="60">buffi</text>)", {139.3906, 162.6406, 185.7344}},
      {"squeezed hard: the ligature's 'i' goes left of the ligature and of the 'a' before it",
       R"(<text x="20" textLength="3">afi</text>)", {40.4531, 34.5781}},
      {"no ligature", R"(<text x="20" textLength="10">abc</text>)", {20, 20.6719, 21.625}},
  };
  for (const Case& c : cases) {
    // The font size comes from the enclosing group, so the elements in the table stay free of it
    // and the text must inherit it.
    const Row row = row_of(std::string(R"(<g font-size="16">)") + c.element + "</g>");
    ASSERT_EQ(row.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < row.size(); ++i) EXPECT_NEAR(row[i].x, c.expected[i], 0.02) << c.name << " " << i;
  }
}

TEST(TextLength, SpacingAndGlyphsScalesPositionsAndGlyphs) {
  const Row natural = row_of("<text x=\"10\" font-size=\"14\">Buenos</text>");
  const double width = natural_width("Buenos", 14);
  const Tree tree = parse_ok(document(
      "<text x=\"10\" font-size=\"14\" textLength=\"80\" lengthAdjust=\"spacingAndGlyphs\">Buenos</text>"));
  const Text* text = tree.root().children().at(0).text();
  ASSERT_NE(text, nullptr);
  const std::vector<PositionedGlyph>& glyphs = text->layouted().at(0).positioned_glyphs();
  ASSERT_EQ(glyphs.size(), natural.size());
  // Positions scale about x=10, the start of the text, so the first glyph stays where it is.
  const double s = 80 / width;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_NEAR(glyphs[i].transform().e, 10 + (natural[i].x - 10) * s, 1e-4);
    // The scale applies to the horizontal axis only: a takes the factor s and d keeps the plain 14
    // / 2048, the font size over the units per em. d is negative because font y points up and SVG
    // y points down. The values are below 0.01, hence the tight tolerance.
    EXPECT_NEAR(glyphs[i].transform().a, 14.0 / 2048 * s, 1e-8);
    EXPECT_NEAR(glyphs[i].transform().d, -14.0 / 2048, 1e-8);
  }
}

// Rule 8: a nested element with its own textLength gets its length first and then moves as one
// unit: its clusters keep their places relative to each other and its width stays its length.
TEST(TextLength, NestedLengthMovesAsOneUnit) {
  const Row natural = row_of("<text x=\"10\" font-size=\"20\">abcdef</text>");
  ASSERT_EQ(natural.size(), 6u);
  // All expected places are derived from the same six letters laid out without any textLength,
  // which also brings in whatever kerning applies between them.
  const std::vector<double> n = xs(natural);
  const double end = natural.back().x + natural.back().advance;
  const double cd = n[4] - n[2];  // natural width of the tspan
  // Text and tspan get the same lengthAdjust, so the two rows differ only in how both lengths are
  // reached.
  const auto row_with = [](const char* adjust) {
    return row_of(std::string("<text x=\"10\" font-size=\"20\" textLength=\"300\" lengthAdjust=\"") + adjust +
                  "\">ab<tspan textLength=\"50\" lengthAdjust=\"" + adjust + "\">cd</tspan>ef</text>");
  };
  struct Case {
    const char* name;
    Row row;
    std::vector<double> expected;
  };
  // spacing: the tspan's one gap grows to make it 50 wide, then the text has the units a, b,
  // "cd", e, f and four equal gaps.
  const double inner_gap = 50 - cd;
  // The text with its tspan already 50 wide measures end + inner_gap - 10. What is missing to 300
  // is shared by the four gaps.
  const double gap = (300 - (end + inner_gap - 10)) / 4;
  // spacingAndGlyphs: the tspan scales by 50 / cd, then the text's own letters scale by
  // (300 - 50) / (its width - 50) about x=10 and the tspan moves to where "b" ends.
  const double inner = 50 / cd;
  // The nested 50 is taken off both the target and the current width, since it must not be scaled
  // a second time. What remains is the width of a, b, e and f alone.
  const double s = (300 - 50) / (end + inner_gap - 10 - 50);
  // nested_before is the nested width to the left of x, which is kept out of the scaling and added
  // back afterwards. For "e", x is n[4] + inner_gap = n[2] + 50, so the result is 10 + (n[2] - 10)
  // * s + 50: the scaled "ab" and then the tspan at its own width.
  const auto outer = [&](double x, double nested_before) { return 10 + (x - 10 - nested_before) * s + nested_before; };
  const Case cases[] = {
      {"spacing", row_with("spacing"),
       {n[0], n[1] + gap, n[2] + 2 * gap, n[3] + inner_gap + 2 * gap, n[4] + inner_gap + 3 * gap,
        n[5] + inner_gap + 4 * gap}},
      {"spacingAndGlyphs", row_with("spacingAndGlyphs"),
       {10, outer(n[1], 0), outer(n[2], 0), outer(n[2], 0) + (n[3] - n[2]) * inner, outer(n[4] + inner_gap, 50),
        outer(n[5] + inner_gap, 50)}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.row.size(), 6u) << c.name;
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(c.row[i].x, c.expected[i], 1e-3) << c.name << " " << i;
    // Measured from the start of "c" to the end of "d". It fails if the outer adjustment opens a
    // gap inside the tspan or scales it again.
    EXPECT_NEAR(c.row[3].x + c.row[3].advance - c.row[2].x, 50, 1e-3) << c.name << ": the tspan's width";
    EXPECT_NEAR(c.row[5].x + c.row[5].advance - 10, 300, 1e-3) << c.name << ": the text's width";
  }
}

TEST(Transforms, GlyphTransformComposesElementAndRotation) {
  const double k = 20.0 / 2048;
  // Built from the inside out: the place in the text, then scale(2), then the translation by 100.
  // Turning glyphs does not change the layout, so "b" starts here in all cases.
  const double a_end = 100 + 2 * (10 + natural_width("a", 20));  // where "b" starts on the page
  // scale(2) * rotate(90) * flip: font x goes down the page, font y (up) goes right.
  const Transform turned_a{0, 2 * k, 2 * k, 0, 100 + 2 * 10, 200 + 2 * 20};
  // The origin works out as 100 + 2 * 10 = 120 and 200 + 2 * 20 = 240. The diagonal is the font
  // scale k doubled by the element's transform, with the y axis flipped.
  const Transform upright_a{2 * k, 0, 0, -2 * k, 100 + 2 * 10, 200 + 2 * 20};
  struct Case {
    const char* name;
    std::string rotate;
    Transform a, b;
  };
  // The last rotate value goes on for the characters after it, so a single 90 turns "b" as well.
  // The leading space in the strings is needed, because they are pasted straight after another
  // attribute.
  const Case cases[] = {
      {"every character turned", " rotate=\"90\"", turned_a, {0, 2 * k, 2 * k, 0, a_end, 240}},
      {"none turned", "", upright_a, {2 * k, 0, 0, -2 * k, a_end, 240}},
      {"an angle of 0 turns nothing", " rotate=\"0\"", upright_a, {2 * k, 0, 0, -2 * k, a_end, 240}},
      {"only the second turned", " rotate=\"0 90\"", upright_a, {0, 2 * k, 2 * k, 0, a_end, 240}},
  };
  for (const Case& c : cases) {
    const Tree tree = parse_ok(document("<g transform=\"translate(100 200)\"><text x=\"10\" y=\"20\" font-size=\"20\"" +
                                        c.rotate + " transform=\"scale(2)\">ab</text></g>"));
    const Group* group = tree.root().children().at(0).group();
    ASSERT_NE(group, nullptr) << c.name;
    const Text* text = group->children().at(0).text();
    ASSERT_NE(text, nullptr) << c.name;
    const std::vector<PositionedGlyph>& glyphs = text->layouted().at(0).positioned_glyphs();
    ASSERT_EQ(glyphs.size(), 2u) << c.name;
    for (const auto& [glyph, expected] : {std::pair{glyphs[0], c.a}, std::pair{glyphs[1], c.b}}) {
      const Transform t = glyph.transform();
      // The linear parts are at most 2 * k, about 0.02, so they need a much finer tolerance than
      // the positions e and f, which are in the hundreds.
      EXPECT_NEAR(t.a, expected.a, 1e-8) << c.name << " " << glyph.text.view();
      EXPECT_NEAR(t.b, expected.b, 1e-8) << c.name << " " << glyph.text.view();
      EXPECT_NEAR(t.c, expected.c, 1e-8) << c.name << " " << glyph.text.view();
      EXPECT_NEAR(t.d, expected.d, 1e-8) << c.name << " " << glyph.text.view();
      EXPECT_NEAR(t.e, expected.e, 1e-4) << c.name << " " << glyph.text.view();
      EXPECT_NEAR(t.f, expected.f, 1e-4) << c.name << " " << glyph.text.view();
    }
  }
}

}  // namespace
}  // namespace svg_reader::testing
