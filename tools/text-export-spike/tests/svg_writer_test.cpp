/*
 * Compares the writer's SVG output with expected text, first the element for one row and then the
 * document around a body. The element cases go through one table, so a change in attribute order,
 * spacing or number form fails just as a wrong figure does. The document cases look at what stands
 * around the body: the embedded fonts, the rules that follow them, the white rectangle and the
 * group naming the font families. Cases with a second font read it from a fixed system path and
 * skip when it does not load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {
namespace {

// The three trailing floats stay 0: the position and size in the expected elements come from the
// arguments of text_element, not from the row.
Row row_of(std::string text, std::vector<float> left, std::vector<float> right) {
  return Row{std::move(text), std::move(left), std::move(right), 0.0f, 0.0f, 0.0f};
}

struct ElementCase {
  const char* name;
  Row row;
  // Decides which edges matter: Free uses neither list, Pinned takes a length from both, and
  // Glyphs takes an x per character from the left edges.
  Pin pin;
  float size;
  std::string expected;
};

// A pinned length is the right edge of the last character kept minus the left edge of the first.
// In the first case "abc" is kept of seven characters, so it is 4.5 - 1 = 3.5; with {3, 3} and {3,
// 2} it is 2 - 3 = -1 and the attribute is dropped. Edges are counted per character, not per byte:
// "éé" is four bytes of UTF-8 but uses two edges.
TEST(TextElement, WritesTheTemplateCharacterForCharacter) {
  // In mode Glyphs each x is 10 plus the character's left edge minus the first one: lefts 2, 3.5
  // and 9.25 give 10, 11.5 and 17.25. A character outside the Basic Multilingual Plane ends the
  // current list and stands alone, so what follows opens a new tspan: after the emoji, lefts 21
  // and 25 give "29 33". Characters past the end of the list repeat the last x, so lefts 4 and 5
  // give "10 11 11" for three characters.
  const std::vector<ElementCase> cases = {
      {"trailing spaces and line feeds are cut, three characters measured",
       row_of("abc \n \n", {1, 2, 3, 4, 5, 6, 7}, {2, 3, 4.5f, 5, 6, 7, 8}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" textLength="3.5" lengthAdjust="spacing" xml:space="preserve">abc</text>)"},
      {"free never pins", row_of("abc", {0, 1, 2}, {1, 2, 3}), Pin::Free, 13.5f,
       R"(<text x="10" y="21" font-size="13.5" xml:space="preserve">abc</text>)"},
      {"only spaces and line feeds: empty, unpinned", row_of(" \n ", {0, 1, 2}, {1, 2, 3}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" xml:space="preserve"></text>)"},
      {"trailing tab and carriage return stay and count", row_of("ab\t\r", {0, 1, 2, 3}, {1, 2, 3, 4.25f}), Pin::Pinned,
       14, "<text x=\"10\" y=\"21\" font-size=\"14\" textLength=\"4.25\" lengthAdjust=\"spacing\" "
           "xml:space=\"preserve\">ab\t\r</text>"},
      {"leading spaces stay and count", row_of("  a", {0, 1, 2}, {1, 2, 3}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" textLength="3" lengthAdjust="spacing" xml:space="preserve">  a</text>)"},
      {"more characters than right edges: no length", row_of("abcd", {0, 1, 2}, {1, 2, 3}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" xml:space="preserve">abcd</text>)"},
      {"empty glyph_left: the right edge itself", row_of("ab", {}, {1, 2.5f}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" textLength="2.5" lengthAdjust="spacing" xml:space="preserve">ab</text>)"},
      {"length 0 or below: no attribute", row_of("ab", {3, 3}, {3, 2}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" xml:space="preserve">ab</text>)"},
      {"escaping: & first, quotes untouched", row_of("a<b&amp;c>\"'", {}, {}), Pin::Free, 14,
       R"(<text x="10" y="21" font-size="14" xml:space="preserve">a&lt;b&amp;amp;c&gt;"'</text>)"},
      {"two-byte characters count once", row_of("éé", {0, 1}, {1, 2}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" textLength="2" lengthAdjust="spacing" xml:space="preserve">éé</text>)"},
      {"length in shortest float form", row_of("a", {0.1f}, {0.3f}), Pin::Pinned, 14,
       R"(<text x="10" y="21" font-size="14" textLength="0.20000002" lengthAdjust="spacing" xml:space="preserve">a</text>)"},
      {"glyphs: every character at the painter's offset, no length",
       row_of("a\u00e9b ", {2, 3.5f, 9.25f, 21}, {3.5f, 9.25f, 21, 25}), Pin::Glyphs, 14,
       "<text x=\"10 11.5 17.25\" y=\"21\" font-size=\"14\" xml:space=\"preserve\">a\u00e9b</text>"},
      {"glyphs: an astral character alone in a tspan, the characters after it in another",
       row_of("a\u00e9\U0001F600bc", {2, 3.5f, 9.25f, 21, 25}, {3.5f, 9.25f, 21, 25, 28}), Pin::Glyphs, 14,
       "<text x=\"10 11.5\" y=\"21\" font-size=\"14\" xml:space=\"preserve\">a\u00e9<tspan x=\"17.25\">\U0001F600</tspan>"
       "<tspan x=\"29 33\">bc</tspan></text>"},
      {"glyphs: a surrogate pair first holds the element's x alone",
       row_of("\U0001F30A Ocean", {0, 16, 20, 29, 36, 43, 50}, {16, 20, 29, 36, 43, 50, 57}), Pin::Glyphs, 14,
       "<text x=\"10\" y=\"21\" font-size=\"14\" xml:space=\"preserve\">\U0001F30A<tspan x=\"26 30 39 46 53 60\"> "
       "Ocean</tspan></text>"},
      {"glyphs: astral characters side by side and at the end, each alone",
       row_of("\U0001F3D4\U0001F30A\uFE0F<\U0001F600", {0, 16, 32, 32, 40}, {16, 32, 32, 40, 56}), Pin::Glyphs, 14,
       "<text x=\"10\" y=\"21\" font-size=\"14\" xml:space=\"preserve\">\U0001F3D4<tspan x=\"26\">\U0001F30A</tspan>"
       "<tspan x=\"42 42\">\uFE0F&lt;</tspan><tspan x=\"50\">\U0001F600</tspan></text>"},
      {"free and pinned never split at an astral character", row_of("a\U0001F600b", {0, 1, 2}, {1, 2, 3}), Pin::Free,
       14, "<text x=\"10\" y=\"21\" font-size=\"14\" xml:space=\"preserve\">a\U0001F600b</text>"},
      {"glyphs: characters beyond glyph_left keep the last position", row_of("abc", {4, 5}, {5, 6}), Pin::Glyphs,
       14, R"(<text x="10 11 11" y="21" font-size="14" xml:space="preserve">abc</text>)"},
      {"glyphs: an empty element keeps its one x", row_of(" \n", {0, 1}, {1, 2}), Pin::Glyphs, 14,
       R"(<text x="10" y="21" font-size="14" xml:space="preserve"></text>)"},
  };
  for (const auto& c : cases) {
    // Every case shares the origin 10, 21, and the case's name is printed because the table runs
    // in one loop.
    EXPECT_EQ(text_element(c.row, c.pin, 10.0f, 21.0f, c.size), c.expected) << c.name;
  }
}

TEST(Svg, EmptyDocumentHoldsStyleRectangleAndEmptyGroup) {
  const std::string doc = svg("", 1000.0f, 20.0f);
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="20" viewBox="0 0 1000 20">)"
                           R"(<style>@font-face { font-family: 'Roboto'; src: url(data:font/ttf;base64,)";
  const std::string tail = R"(==); }</style><rect width="1000" height="20" fill="white"/>)"
                           R"(<g font-family="Roboto" fill="black"></g></svg>)";
  // The 651'448 base64 characters include the two "=" of padding that tail also starts with, hence
  // the - 2. The check is an ASSERT because a document shorter than tail would make the
  // subtraction in the substr below wrap around.
  ASSERT_EQ(doc.size(), head.size() + 651'448 + tail.size() - 2);
  EXPECT_EQ(doc.substr(0, head.size()), head);
  EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
  // The base64 must be one unbroken run, with no line wrapping.
  EXPECT_EQ(doc.find('\n'), std::string::npos);
}

TEST(Svg, EmbedsAnotherFontUnderItsOwnFamily) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const FontData::Result font = FontData::from_file(path);
  // The skip returns from the test, so font.font is dereferenced only after a successful load.
  if (!font.ok()) GTEST_SKIP() << path << " is not installed (fonts-dejavu-core)";
  const std::string doc = svg("", 1000.0f, 20.0f, *font.font);
  // The match runs on into the first base64 characters, so a rule with an empty data URL would
  // fail.
  EXPECT_NE(doc.find("<style>@font-face { font-family: 'DejaVu Sans'; src: url(data:font/ttf;base64,AAEAAA"),
            std::string::npos);
  EXPECT_NE(doc.find(R"(<g font-family="DejaVu Sans" fill="black"></g></svg>)"), std::string::npos);
}

// A chain: one @font-face rule per font in order, the families listed in the same order, the
// rules after them.
TEST(Svg, EmbedsAChainOfFontsInOrder) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const FontData::Result dejavu = FontData::from_file(path);
  if (!dejavu.ok()) GTEST_SKIP() << path << " is not installed (fonts-dejavu-core)";
  // The array order is what the test checks: it must come back both in the order of the rules and
  // in the font-family list.
  const FontData chain[] = {FontData::embedded(), *dejavu.font};
  const std::string doc = svg("<text/>", 1000.0f, 20.0f, chain, "text { direction: ltr }");
  const std::size_t roboto = doc.find("<style>@font-face { font-family: 'Roboto'; src: url(data:font/ttf;base64,");
  // Starting at the end of the rule before it pins the join between two fonts: one space, and
  // nothing else in between.
  const std::size_t second = doc.find("); } @font-face { font-family: 'DejaVu Sans'; src: url(data:font/ttf;base64,AAEAAA");
  // Both must be found before they are compared: npos is the largest size_t, so a missing second
  // rule would pass the EXPECT_LT.
  ASSERT_NE(roboto, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(roboto, second);
  // Unlike a further font, the extra rules follow the last brace without a space.
  EXPECT_NE(doc.find("); }text { direction: ltr }</style>"), std::string::npos);
  EXPECT_NE(doc.find(R"(<g font-family="Roboto, DejaVu Sans" fill="black"><text/></g></svg>)"), std::string::npos);
}

// Mode Glyphs' rules follow the @font-face rules; the other modes have none, so their documents
// are those of svg() with one font.
TEST(Svg, CarriesTheRulesOfItsMode) {
  const FontData& font = FontData::embedded();
  const std::string glyphs = svg("", 1000.0f, 20.0f, std::span<const FontData>(&font, 1), document_rules(Pin::Glyphs));
  // The match begins with the end of the embedded font's data, so the rules must come directly
  // after it. With bidi-override and direction ltr, characters are laid out in document order,
  // which is the order of the x list.
  EXPECT_NE(glyphs.find("==); }text { font-variant-ligatures: none; font-feature-settings: 'rlig' 0; "
                        "unicode-bidi: bidi-override; direction: ltr; }</style>"),
            std::string::npos);
  for (const Pin pin : {Pin::Free, Pin::Pinned}) {
    EXPECT_EQ(document_rules(pin), "") << pin_name(pin);
    // Whole documents are compared, so empty rules may not leave even a space behind.
    EXPECT_EQ(svg("", 1000.0f, 20.0f, std::span<const FontData>(&font, 1), document_rules(pin)), svg("", 1000.0f, 20.0f))
        << pin_name(pin);
  }
}

// The body is markup already: its &amp; must not be escaped a second time and its line feed must
// stay. The height 41.5 has to appear alike in the attribute and in the viewBox.
TEST(Svg, BodyGoesInUnchanged) {
  const std::string body = "<text>a\nb &amp;</text>";
  const std::string doc = svg(body, 1000.0f, 41.5f);
  EXPECT_NE(doc.find(R"(height="41.5" viewBox="0 0 1000 41.5")"), std::string::npos);
  EXPECT_NE(doc.find(R"(<g font-family="Roboto" fill="black">)" + body + "</g></svg>"), std::string::npos);
}

}  // namespace
}  // namespace text_export_spike
