#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "text_export_spike/svg_writer.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

Row row_of(std::string text, std::vector<float> left, std::vector<float> right) {
  return Row{std::move(text), std::move(left), std::move(right), 0.0f, 0.0f, 0.0f};
}

struct ElementCase {
  const char* name;
  Row row;
  Pin pin;
  float size;
  std::string expected;
};

TEST(TextElement, WritesTheTemplateCharacterForCharacter) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_element(c.row, c.pin, 10.0f, 21.0f, c.size), c.expected) << c.name;
  }
}

// The element's numbers take a quicker way than plain_float and must come out the same: floats
// of every magnitude and both signs, whole ones, the sums and differences a layout makes, their
// neighbours, and random bit patterns (NaN and infinities among them).
TEST(TextElement, NumbersAreWrittenAsPlainFloatWritesThem) {
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<float> values = {0.0f, -0.0f, 1.0f, 10.0f, 0.1f, 0.3f - 0.1f,
                               709.09937f, 16777215.0f, 16777216.0f, 123456789.0f};
  for (int i = 0; i < 60'000; ++i) {
    const auto bits = static_cast<std::uint32_t>(next());
    const float in_range = std::ldexp(static_cast<float>(bits & 0xFFFFFF) / 16777216.0f, static_cast<int>(next() % 56) - 30);
    const float sum = static_cast<float>(next() % 4000) / 64.0f + static_cast<float>(next() % 100000) * 0.01f;
    const float difference = sum - static_cast<float>(next() % 1000) * 0.1f;
    for (const float v : {in_range, sum, difference, std::nextafter(sum, 0.0f), std::bit_cast<float>(bits)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  const Row empty = row_of("", {}, {});
  for (const float v : values) {
    const std::string number = plain_float(v);
    ASSERT_EQ(text_element(empty, Pin::Free, v, v, v),
              "<text x=\"" + number + "\" y=\"" + number + "\" font-size=\"" + number + "\" xml:space=\"preserve\"></text>")
        << std::bit_cast<std::uint32_t>(v);
  }
}

TEST(Svg, EmptyDocumentHoldsStyleRectangleAndEmptyGroup) {
  const std::string doc = svg("", 1000.0f, 20.0f);
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="20" viewBox="0 0 1000 20">)"
                           R"(<style>@font-face { font-family: 'Roboto'; src: url(data:font/ttf;base64,)";
  const std::string tail = R"(==); }</style><rect width="1000" height="20" fill="white"/>)"
                           R"(<g font-family="Roboto" fill="black"></g></svg>)";
  ASSERT_EQ(doc.size(), head.size() + 651'448 + tail.size() - 2);
  EXPECT_EQ(doc.substr(0, head.size()), head);
  EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
  EXPECT_EQ(doc.find('\n'), std::string::npos);
}

TEST(Svg, BodyGoesInUnchanged) {
  const std::string body = "<text>a\nb &amp;</text>";
  const std::string doc = svg(body, 1000.0f, 41.5f);
  EXPECT_NE(doc.find(R"(height="41.5" viewBox="0 0 1000 41.5")"), std::string::npos);
  EXPECT_NE(doc.find(R"(<g font-family="Roboto" fill="black">)" + body + "</g></svg>"), std::string::npos);
}

}  // namespace
}  // namespace text_export_spike
