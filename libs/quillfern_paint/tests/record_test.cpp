/*
 * Checks the JSON readers of fonts, colours, strokes and draw lists against expected values and
 * exact diagnostics, line and column included. The first tests run tables of cases through one
 * reader each; the draw list tests then send whole texts through read_draw_list and the visiting
 * functions, which must agree with each other. Inputs that a quick scan may take are read both
 * bare and followed by blanks, so that both ways of reading are held to one result. EVERY_KIND and
 * every_kind() are the same list as text and as values and must be changed together.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "json_reader_testing/record_cases.hpp"
#include "quillfern_paint/font.hpp"
#include "quillfern_paint/record.hpp"

namespace {

using namespace quillfern_paint;
using quillfern_geom::Align;
using quillfern_geom::Pos2;

using json_reader_testing::Case;
using json_reader_testing::check;

FontFamily named(std::string name) { return {FontFamily::Kind::Named, SharedName(std::move(name))}; }
// The generic families carry an empty name, which is what read_font_family leaves in them.
const FontFamily PROPORTIONAL{FontFamily::Kind::Proportional, {}};
const FontFamily MONOSPACE{FontFamily::Kind::Monospace, {}};

// The two generic families may be a bare string or a key with null, while Named needs a key with a
// string, which may be empty. A value of the wrong type is reported at its last character: in
// {"Named": null} the null covers columns 11 to 14, so the error says 14. A wrong container is
// reported at its opening bracket instead, as the array case shows.
TEST(FontFamily, GenericAndNamedFamilies) {
  // Written out rather than taken from the reader's table, so that renaming or reordering the
  // families there makes this test fail.
  const std::string family_names = "expected one of `Proportional`, `Monospace`, `Named`";
  check<FontFamily>(
      {
          {"string", R"("Monospace")", MONOSPACE},
          {"object with null", R"({"Monospace": null})", MONOSPACE},
          {"proportional", R"("Proportional")", PROPORTIONAL},
          {"named", R"({"Named": "Roboto"})", named("Roboto")},
          {"named with an empty name", R"({"Named": ""})", named("")},
          {"object with a value", R"({"Monospace": 0})", "invalid type: integer `0`, expected unit at line 1 column 15"},
          {"lowercase", R"("monospace")", "unknown variant `monospace`, " + family_names + " at line 1 column 11"},
          {"bare Named", R"("Named")", "invalid type: unit variant, expected newtype variant at line 1 column 7"},
          {"named with a number", R"({"Named": 3})", "invalid type: integer `3`, expected a string at line 1 column 11"},
          {"named with null", R"({"Named": null})", "invalid type: null, expected a string at line 1 column 14"},
          {"second key", R"({"Named": "a", "b": 1})", "expected `}` at line 1 column 14"},
          {"array", R"(["Monospace"])", "expected a string or an object with one key at line 1 column 1"},
      },
      read_font_family);
}

TEST(FontFamily, CopiesShareTheirName) {
  const Font font{14.0f, named("Noto Sans")};
  const Font copy = font;
  // Compares addresses, not characters: copying a font must not duplicate the text of its family
  // name.
  EXPECT_EQ(copy.family.name.view().data(), font.family.name.view().data());
  // The name on the left is built separately from the one in the font, so equality has to hold for
  // equal text.
  EXPECT_EQ(named("Noto Sans"), font.family);
  EXPECT_NE(named("Noto Serif"), font.family);
}

// An object may give its keys in any order, whereas an array must hold size and then family. A
// missing field is reported at the closing brace, which is character 12 of {"size": 14}. Size has
// no range check, so a negative one is kept.
TEST(Font, BothShapes) {
  check<Font>(
      {
          {"object", R"({"family": {"Named": "Roboto"}, "size": 14})", Font{14, named("Roboto")}},
          {"array", R"([14, "Proportional"])", Font{14, PROPORTIONAL}},
          {"negative size is kept", R"([-3.5, "Monospace"])", Font{-3.5f, MONOSPACE}},
          {"only size", R"({"size": 14})", "missing field `family` at line 1 column 12"},
          {"only family", R"({"family": "Monospace"})", "missing field `size` at line 1 column 23"},
          {"size as a string", R"(["14", "Monospace"])", "invalid type: string \"14\", expected f32 at line 1 column 5"},
          {"one element", "[14]", "invalid length 1, expected struct Font with 2 elements at line 1 column 4"},
          {"boolean", "false", "invalid type: boolean `false`, expected struct Font at line 1 column 5"},
      },
      read_font);
}

// These inputs are all shorter than the 24 bytes the quick colour scan asks for, so they exercise
// the general reading. Too few components are reported at the closing bracket, column 9 of [1, 2,
// 3]; a fifth one is reported at the comma where the bracket was due, column 12.
TEST(Color, FourBytes) {
  check<Color>(
      {
          {"four integers", "[0, 128, 255, 7]", Color{{0, 128, 255, 7}}},
          {"three", "[1, 2, 3]", "invalid length 3, expected an array of length 4 at line 1 column 9"},
          {"five", "[1, 2, 3, 4, 5]", "expected `]` at line 1 column 12"},
          {"256", "[1, 2, 3, 256]", "invalid value: integer `256`, expected u8 at line 1 column 13"},
          {"-1", "[-1, 2, 3, 4]", "invalid value: integer `-1`, expected u8 at line 1 column 3"},
          {"decimal", "[1.0, 2, 3, 4]", "invalid type: floating point `1.0`, expected u8 at line 1 column 4"},
          {"null component", "[1, null, 3, 4]", "invalid type: null, expected u8 at line 1 column 8"},
          {"object", R"({"r": 1})", "invalid type: map, expected an array of length 4 at line 1 column 1"},
      },
      read_color);
}

// The compact form [a,b,c,d] is read by a quick way when enough text follows; it must give what
// the general reading gives, and leave everything else to it. Each case is read alone (too short
// for the quick way) and followed by white space.
TEST(Color, QuickFormAndItsNearMissesReadAsTheGeneralReadingDoes) {
  // Several cases break the quick scan on the character after a component: "three" has ] after the
  // third, where a comma is needed, and "five" has a comma after the fourth, where ] is needed.
  // The scan then consumes nothing, and the general reading starts again at the opening bracket
  // and words the error.
  const std::vector<Case<Color>> cases = {
      {"compact", "[0,128,255,7]", Color{{0, 128, 255, 7}}},
      {"white space inside", "[1, 2,3,4]", Color{{1, 2, 3, 4}}},
      {"minus zero", "[-0,1,2,3]", Color{{0, 1, 2, 3}}},
      {"leading zero", "[1,02,3,4]", "invalid number at line 1 column 5"},
      {"256", "[1,2,3,256]", "invalid value: integer `256`, expected u8 at line 1 column 10"},
      {"four digits", "[1000,0,0,0]", "invalid value: integer `1000`, expected u8 at line 1 column 5"},
      {"decimal", "[1,2.5,3,4]", "invalid type: floating point `2.5`, expected u8 at line 1 column 6"},
      {"exponent", "[1e1,2,3,4]", "invalid type: floating point `1e1`, expected u8 at line 1 column 4"},
      {"three", "[1,2,3]", "invalid length 3, expected an array of length 4 at line 1 column 7"},
      {"five", "[1,2,3,4,5]", "expected `]` at line 1 column 9"},
  };
  std::vector<Case<Color>> padded = cases;
  // The 32 blanks alone exceed the 24 bytes that read_quick requires, so every case now passes its
  // length test. They come after the value, so the expected columns stay the same.
  for (auto& c : padded) c.input += std::string(32, ' ');
  check<Color>(cases, read_color);
  check<Color>(padded, read_color);

  // The outer brackets use up all 128 levels, which puts the colour's own bracket at column 129.
  // The blanks matter here too: without them the length test would turn the quick scan away before
  // its nesting test was reached.
  const std::string deep = std::string(json_reader::MAX_DEPTH, '[') + "[1,2,3,4]" + std::string(32, ' ');
  json_reader::Reader r(deep);
  // next_element has to follow each begin_array, so that the reader stands on the value inside.
  // The outer arrays are never closed, which does not matter because reading ends with the colour.
  for (std::size_t i = 0; i != json_reader::MAX_DEPTH; ++i) ASSERT_TRUE(r.begin_array() && r.next_element());
  Color color;
  EXPECT_FALSE(read_color(r, color));
  EXPECT_EQ(r.error(), "nesting deeper than 128 levels at line 1 column 129");
}

// A width too large for a float, such as 1e39, becomes infinity and is not an error. As for fonts,
// an object may reorder its keys and an array may not.
TEST(Stroke, BothShapes) {
  check<Stroke>(
      {
          {"object", R"({"color": [1, 2, 3, 4], "width": 1.5})", Stroke{1.5f, Color{{1, 2, 3, 4}}}},
          {"array", "[2, [0, 0, 0, 255]]", Stroke{2.0f, Color{{0, 0, 0, 255}}}},
          {"width beyond the float range", "[1e39, [0, 0, 0, 0]]",
           Stroke{std::numeric_limits<float>::infinity(), Color{}}},
          {"width as a string", R"(["1", [0, 0, 0, 0]])", "invalid type: string \"1\", expected f32 at line 1 column 4"},
          {"only width", R"({"width": 1})", "missing field `color` at line 1 column 12"},
      },
      read_stroke);
}

// As for colours: the compact forms {"width":N,"color":C} and [N,C] read the same by the quick
// way (padded cases) as by the general reading (the cases alone), and near misses go the general
// way.
TEST(Stroke, QuickFormsAndTheirNearMissesReadAsTheGeneralReadingDoes) {
  // The quick scan knows only width before color and nothing after them, so reordered or extra
  // keys reach the general reading, which accepts both. An extra array element is still an error.
  // In the case closed by a bracket, the colour ends at column 28 and the wrong ] stands at 29.
  const std::vector<Case<Stroke>> cases = {
      {"object", R"({"width":1.5,"color":[1,2,3,4]})", Stroke{1.5f, Color{{1, 2, 3, 4}}}},
      {"array", "[-2,[0,0,0,255]]", Stroke{-2.0f, Color{{0, 0, 0, 255}}}},
      {"keys in the other order", R"({"color":[1,2,3,4],"width":1})", Stroke{1.0f, Color{{1, 2, 3, 4}}}},
      {"extra key", R"({"width":1,"color":[0,0,0,0],"x":1})", Stroke{1.0f, Color{}}},
      {"width with an exponent", "[1e0,[0,0,0,0]]", Stroke{1.0f, Color{}}},
      {"colour with white space", "[1,[0, 0,0,0]]", Stroke{1.0f, Color{}}},
      {"component 256", "[1,[0,0,0,256]]", "invalid value: integer `256`, expected u8 at line 1 column 13"},
      {"object closed by a bracket", R"({"width":1,"color":[0,0,0,0]])", "expected `,` or `}` at line 1 column 29"},
      {"three elements", "[1,[0,0,0,0],2]", "expected `]` at line 1 column 13"},
  };
  std::vector<Case<Stroke>> padded = cases;
  // Equal to QUICK_STROKE_LOOKAHEAD, so the padding alone satisfies the length test; raise it if
  // that constant grows.
  for (auto& c : padded) c.input += std::string(64, ' ');
  check<Stroke>(cases, read_stroke);
  check<Stroke>(padded, read_stroke);

  // Its colour one level deeper than the reader allows fails however the stroke is written.
  const std::string deep = std::string(json_reader::MAX_DEPTH - 1, '[') + "[1,[0,0,0,0]]" + std::string(64, ' ');
  // After 127 brackets, the text "[1," fills columns 128 to 130, so the colour's bracket is at
  // 131, the column in the error. A stroke needs two levels and one is left: the quick scan is
  // refused, and the general reading opens the stroke and then fails on its colour.
  json_reader::Reader r(deep);
  for (std::size_t i = 0; i + 1 != json_reader::MAX_DEPTH; ++i) ASSERT_TRUE(r.begin_array() && r.next_element());
  Stroke stroke;
  EXPECT_FALSE(read_stroke(r, stroke));
  EXPECT_EQ(r.error(), "nesting deeper than 128 levels at line 1 column 131");
}

// Every kind once, object shapes carrying an extra key of some kind, and the expected values.
const std::string EVERY_KIND = R"([
  {"Rect": {"rect": [[0, 0], [10, 20]], "rounding": 2, "fill": [1, 2, 3, 4], "stroke": [1, [5, 6, 7, 8]], "note": null}},
  {"LineSegment": [[[0, 0], {"x": 1, "y": 1}], {"width": 0.5, "color": [0, 0, 0, 255]}]},
  {"Line": {"comment": {"any": ["thing", 1, true]}, "points": [], "stroke": [1, [0, 0, 0, 0]]}},
  {"Circle": [{"x": 5, "y": 6}, 3, [9, 9, 9, 9], [0, [0, 0, 0, 0]]]},
  {"ConvexPolygon": {"points": [[0, 0], [1, 0], [0, 1]], "fill": [1, 1, 1, 1], "stroke": [0, [0, 0, 0, 0]], "id": 17}},
  {"Text": {"rect": [[0, 0], [50, 10]], "anchor": ["Min", "Center"], "text": "Oslo\n\u00d8st", "font": [14, "Proportional"], "color": [0, 0, 0, 255], "z": "ignored"}},
  {"RotatedText": [[3, 4], ["Max", "Max"], "", {"size": 9, "family": {"Named": "Roboto"}}, [1, 1, 1, 1], 1.5]},
  {"TextWrapped": {"max_width": 80, "color": [2, 2, 2, 2], "font": [12, "Monospace"], "text": "wrap me", "anchor": [{"Center": null}, "Min"], "rect": [[0, 0], [80, 40]], "w": [[[]]]}},
  {"Image": {"rect": [[0, 0], [1, 1]], "hash": "00000000000000000000000000000000000000000000000000000000000000fF", "origin": false}}
])";

// The values of EVERY_KIND in the same order, since the tests compare by position. The extra keys
// in that text, such as note, comment and w, have no counterpart here because they must be skipped
// without a trace.
std::vector<DrawOp> every_kind() {
  const Stroke none{0, Color{}};
  ImageHash hash;
  // The hash in the text is 64 hex digits, two to a byte, so its final "fF" becomes the last of 32
  // bytes. The mixed case checks that both cases of a digit are read.
  hash.bytes[31] = 0xFF;
  return {
      op::Rect{{{0, 0}, {10, 20}}, 2, Color{{1, 2, 3, 4}}, Stroke{1, Color{{5, 6, 7, 8}}}},
      op::LineSegment{{Pos2{0, 0}, Pos2{1, 1}}, Stroke{0.5f, Color{{0, 0, 0, 255}}}},
      op::Line{{}, Stroke{1, Color{}}},
      op::Circle{{5, 6}, 3, Color{{9, 9, 9, 9}}, none},
      op::ConvexPolygon{{{0, 0}, {1, 0}, {0, 1}}, Color{{1, 1, 1, 1}}, none},
      op::Text{{{0, 0}, {50, 10}}, {Align::Min, Align::Center}, "Oslo\n\xc3\x98st", Font{14, PROPORTIONAL},
               Color{{0, 0, 0, 255}}},
      op::RotatedText{{3, 4}, {Align::Max, Align::Max}, "", Font{9, named("Roboto")}, Color{{1, 1, 1, 1}}, 1.5f},
      op::TextWrapped{{{0, 0}, {80, 40}}, {Align::Center, Align::Min}, "wrap me", Font{12, MONOSPACE},
                      Color{{2, 2, 2, 2}}, 80},
      op::Image{{{0, 0}, {1, 1}}, hash},
  };
}

TEST(DrawList, ReadsEveryKindInFileOrder) {
  const auto result = read_draw_list(EVERY_KIND);
  ASSERT_TRUE(result.ok()) << result.error;
  const auto expected = every_kind();
  // Stops the test on a length mismatch, as the loop below indexes both lists.
  ASSERT_EQ(result.ops.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Ties the order of the alternatives in DrawOp to the order of kinds in EVERY_KIND, which is
    // also that of KIND_NAMES.
    EXPECT_EQ(result.ops[i].index(), i);
    EXPECT_EQ(result.ops[i], expected[i]) << "operation " << i;
  }
}

// The two texts differ in shape at several depths: the operation, the rect, one of its corners and
// the font are objects in the first and arrays in the second.
TEST(DrawList, ObjectAndArrayShapesGiveEqualOperations) {
  const auto result = read_draw_list(R"(
    [{"Text": {"rect": {"min": {"x": 1, "y": 2}, "max": [3, 4]}, "anchor": ["Min", "Max"], "text": "Hi",
               "font": {"size": 14, "family": "Proportional"}, "color": [0, 0, 0, 255]}},
     {"Text": [[[1, 2], [3, 4]], ["Min", "Max"], "Hi", [14, "Proportional"], [0, 0, 0, 255]]}]
  )");
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(result.ops.size(), 2u);
  EXPECT_EQ(result.ops[0], result.ops[1]);
  // Two operations misread in the same way would still be equal, so the contents of one are
  // checked as well.
  EXPECT_EQ(std::get<op::Text>(result.ops[0]).text, "Hi");
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(std::get<op::Text>(result.ops[0]).rect, (quillfern_geom::Rect{{1, 2}, {3, 4}}));
}

// A failed read also leaves ops empty, so ok() is what tells an empty list from an error. White
// space is tried before, inside and after the array.
TEST(DrawList, EmptyArrayWithWhiteSpace) {
  const auto result = read_draw_list(" \r\n\t[ ]\n ");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(result.ops.empty());
}

// Every input in this table must fail, so a case holds a diagnostic and no expected value.
struct ErrorCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Reading stops at the first problem, so each input yields a single message. When several fields
// are missing, the one that comes first in the shape's field list is named: without rect and
// color, the error is about rect.
TEST(DrawList, FirstProblemIsReportedWithItsPosition) {
  const std::string kinds =
      "expected one of `Rect`, `LineSegment`, `Line`, `Circle`, `ConvexPolygon`, `Text`, `RotatedText`, "
      "`TextWrapped`, `Image`";
  const std::string rect = R"("rect": [[0, 0], [1, 1]])";
  // The lengths of these fragments count in the expected columns. The opening [{"Text": { takes 11
  // characters and this fragment 67, so the closing brace is at column 79; the rect with its comma
  // and blank adds 26 and moves it to 105.
  const std::string text_fields = R"("anchor": ["Min", "Min"], "text": "a", "font": [12, "Proportional"])";
  const std::string stroke = R"([1, [0, 0, 0, 0]])";
  // Where a problem is noticed decides its position. A repeated key is reported at the end of the
  // key, before its value is read: the second "text" covers columns 25 to 30. An element too many
  // is reported at the comma before it, and a body of the wrong type at the end of that value, or
  // at its opening bracket if it is a container.
  const std::vector<ErrorCase> cases = {
      {"object at the top", R"({"Text": []})", "invalid type: map, expected a sequence at line 1 column 1"},
      {"string at the top", R"("ops")", "invalid type: string \"ops\", expected a sequence at line 1 column 5"},
      {"empty text", "", "unexpected end of input at line 1 column 0"},
      {"second array", "[]\n[]", "trailing characters at line 2 column 1"},
      {"unclosed list", R"([{"Line": [[], [1, [0, 0, 0, 0]]]})", "unexpected end of input at line 1 column 34"},
      {"bare kind name", R"(["Text"])", "invalid type: unit variant, expected struct variant at line 1 column 7"},
      {"bare unknown name", R"(["Square"])", "unknown variant `Square`, " + kinds + " at line 1 column 9"},
      {"lowercase kind", R"([{"text": {}}])", "unknown variant `text`, " + kinds + " at line 1 column 8"},
      {"number element", "[1]", "expected a string or an object with one key at line 1 column 2"},
      {"empty element", "[{}]", "expected a variant name at line 1 column 3"},
      {"text without color", "[{\"Text\": {" + rect + ", " + text_fields + "}}]",
       "missing field `color` at line 1 column 105"},
      {"text without rect and color", "[{\"Text\": {" + text_fields + "}}]",
       "missing field `rect` at line 1 column 79"},
      {"text twice", "[{\"Text\": {\"text\": \"a\", \"text\": \"b\"}}]", "duplicate field `text` at line 1 column 30"},
      {"text as a number", "[{\"Text\": {" + rect + R"(, "text": 5}}])",
       "invalid type: integer `5`, expected a string at line 1 column 46"},
      {"wrapped text with five elements", R"([{"TextWrapped": [[[0, 0], [1, 1]], ["Min", "Min"], "a", [12, "Monospace"], [0, 0, 0, 0]]}])",
       "invalid length 5, expected struct variant DrawOp::TextWrapped with 6 elements at line 1 column 89"},
      {"wrapped text with seven elements", R"([{"TextWrapped": [[[0, 0], [1, 1]], ["Min", "Min"], "a", [12, "Monospace"], [0, 0, 0, 0], 9, 9]}])",
       "expected `]` at line 1 column 92"},
      {"circle body a number", R"([{"Circle": 4}])",
       "invalid type: integer `4`, expected struct variant DrawOp::Circle at line 1 column 13"},
      {"rect body a string", R"([{"Rect": "r"}])",
       "invalid type: string \"r\", expected struct variant DrawOp::Rect at line 1 column 13"},
      {"image with too few elements", R"([{"Image": []}])",
       "invalid length 0, expected struct variant DrawOp::Image with 2 elements at line 1 column 13"},
      {"segment with three points", R"([{"LineSegment": [[[0, 0], [1, 1], [2, 2]], )" + stroke + "]}]",
       "expected `]` at line 1 column 34"},
      {"segment with one point", R"([{"LineSegment": {"points": [[0, 0]], "stroke": )" + stroke + "}}]",
       "invalid length 1, expected an array of length 2 at line 1 column 36"},
      {"segment points as a string", R"([{"LineSegment": {"points": "p"}}])",
       "invalid type: string \"p\", expected an array of length 2 at line 1 column 31"},
      {"line points as an object", R"([{"Line": {"points": {"x": 1}}}])",
       "invalid type: map, expected a sequence at line 1 column 22"},
      {"second key after the body", R"([{"Line": [[], )" + stroke + R"(], "Circle": []}])",
       "expected `}` at line 1 column 34"},
      {"image hash of 65 characters",
       "[{\"Image\": [[[0, 0], [1, 1]], \"" + std::string(65, 'a') + "\"]}]",
       "expected 64 hex bytes, received 65 at line 1 column 97"},
      {"rounding as null", "[{\"Rect\": {\"rounding\": null}}]",
       "invalid type: null, expected f32 at line 1 column 27"},
  };
  for (const auto& c : cases) {
    const auto result = read_draw_list(c.input);
    EXPECT_FALSE(result.ok()) << c.name;
    // Operations read before the problem are dropped too: the unclosed list has one complete Line,
    // yet the result holds none.
    EXPECT_TRUE(result.ops.empty()) << c.name;
    EXPECT_EQ(result.error, c.expected) << c.name;
    EXPECT_EQ(visit_draw_list(c.input, [](const DrawOp&) {}), c.expected) << c.name << " (visited)";
    // This visitor only checks points instead of storing them, through functions of its own, so
    // its messages have to be compared separately.
    EXPECT_EQ(visit_draw_list_texts(c.input, [](const DrawOp&) {}), c.expected) << c.name << " (texts visited)";
  }
}

// A segment's two points in the compact form "[P,P]" are read by a quick way when enough text
// follows, kept or (visiting texts) only checked; near misses go the general way. Every case must
// read the same alone (too short for the quick way) and padded, kept and checked.
TEST(DrawList, SegmentPointsQuickFormAndItsNearMisses) {
  // Wraps the points in a one-segment list. The text before them is 17 characters long, so they
  // start at column 18: in [[01,2],[3,4]] the digit after the leading zero is at 21, as the error
  // says.
  const auto segment = [](const std::string& points) {
    return R"([{"LineSegment":[)" + points + R"(,[1,[0,0,0,0]]]}])";
  };
  struct SegmentCase {
    const char* name;
    std::string points;
    // Holds the points if the case must read and the diagnostic if it must fail; the alternative
    // present selects the checks in the loop below.
    std::variant<std::array<Pos2, 2>, std::string> expected;
  };
  const std::vector<SegmentCase> cases = {
      {"both forms", R"([[1.5,-2],{"x":3,"y":4}])", std::array<Pos2, 2>{{{1.5f, -2}, {3, 4}}}},
      {"white space", "[[1,2], [3,4]]", std::array<Pos2, 2>{{{1, 2}, {3, 4}}}},
      {"an exponent", "[[1e1,2],[3,4]]", std::array<Pos2, 2>{{{10, 2}, {3, 4}}}},
      {"one point", "[[1,2]]", "invalid length 1, expected an array of length 2 at line 1 column 24"},
      {"three points", "[[1,2],[3,4],[5,6]]", "expected `]` at line 1 column 30"},
      {"a short point", "[[1,2],[3]]", "invalid length 1, expected struct Pos2 with 2 elements at line 1 column 27"},
      {"a leading zero", "[[01,2],[3,4]]", "invalid number at line 1 column 21"},
  };
  for (const auto& c : cases) {
    for (const std::string& padding : {std::string(), std::string(160, ' ')}) {
      // The blanks go after the closing bracket of the list, where white space is allowed, so they
      // shift no column.
      const std::string input = segment(c.points) + padding;
      const auto read = read_draw_list(input);
      // The only operation is a segment, so the callback must never run, although the points are
      // still checked and their errors returned.
      const std::string error = visit_draw_list_texts(input, [](const DrawOp&) { ADD_FAILURE() << "not a text"; });
      if (const auto* points = std::get_if<std::array<Pos2, 2>>(&c.expected)) {
        // Ends the test on a failed read, before the list is asked for its first element.
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.error;
        EXPECT_EQ(std::get<op::LineSegment>(read.ops.at(0)).points, *points) << c.name;
        EXPECT_EQ(error, "") << c.name;
      } else {
        EXPECT_EQ(read.error, std::get<std::string>(c.expected)) << c.name;
        EXPECT_EQ(error, std::get<std::string>(c.expected)) << c.name;
      }
    }
  }
}

// The visiting reader reads every operation into one scratch operation: an operation of the kind
// just read must come out whole, with nothing left of the longer one before it (points, text,
// a named family).
TEST(DrawList, VisitedOperationsEqualTheListRead) {
  // Neighbours of one kind reuse the scratch object: the Lines shrink from three points to one to
  // none, and the first two Texts go from a long string and a named family to "b" and a generic
  // one. The later entries alternate between kinds, which replaces the object instead.
  const std::string text = R"([
    {"Line": [[[0, 0], [1, 1], [2, 2]], [1, [0, 0, 0, 255]]]},
    {"Line": [[[5, 5]], [2, [1, 1, 1, 1]]]},
    {"Line": [[], [3, [2, 2, 2, 2]]]},
    {"Text": [[[0, 0], [1, 1]], ["Min", "Min"], "a text longer than any small string buffer", [12, {"Named": "Serif"}], [0, 0, 0, 255]]},
    {"Text": [[[0, 0], [1, 1]], ["Max", "Min"], "b", [14, "Proportional"], [0, 0, 0, 255]]},
    {"ConvexPolygon": [[[0, 0], [4, 0], [4, 4]], [9, 9, 9, 9], [1, [0, 0, 0, 0]]]},
    {"Text": [[[0, 0], [1, 1]], ["Min", "Max"], "", [16, "Monospace"], [1, 2, 3, 4]]},
    {"ConvexPolygon": [[[1, 1]], [8, 8, 8, 8], [1, [0, 0, 0, 0]]]}
  ])";
  // The second list adds the remaining kinds, and there each operation differs in kind from the
  // one before.
  for (const std::string& list : {text, std::string(EVERY_KIND)}) {
    const auto expected = read_draw_list(list);
    ASSERT_TRUE(expected.ok()) << expected.error;
    std::vector<DrawOp> visited;
    // push_back copies the operation, which is necessary because the reference points to the
    // scratch object that the next read overwrites.
    EXPECT_EQ(visit_draw_list(list, [&](const DrawOp& operation) { visited.push_back(operation); }), "");
    EXPECT_EQ(visited, expected.ops);
    std::vector<DrawOp> texts;
    // Picks the text operations out of the full list, to give an expectation that does not depend
    // on the visitor's own filter.
    for (const DrawOp& operation : expected.ops) {
      if (std::holds_alternative<op::Text>(operation) || std::holds_alternative<op::RotatedText>(operation) ||
          std::holds_alternative<op::TextWrapped>(operation)) {
        texts.push_back(operation);
      }
    }
    visited.clear();
    EXPECT_EQ(visit_draw_list_texts(list, [&](const DrawOp& operation) { visited.push_back(operation); }), "");
    EXPECT_EQ(visited, texts);
    // With their places in the list, counting every operation.
    std::vector<std::size_t> indexes, text_indexes;
    // Indexes count every operation, not just the texts. The first list has texts at 3, 4 and 6,
    // and EVERY_KIND has them at 5, 6 and 7.
    for (std::size_t i = 0; i < expected.ops.size(); ++i) {
      const DrawOp& operation = expected.ops[i];
      if (std::holds_alternative<op::Text>(operation) || std::holds_alternative<op::RotatedText>(operation) ||
          std::holds_alternative<op::TextWrapped>(operation)) {
        text_indexes.push_back(i);
      }
    }
    // The two parameters of the lambda select the overload that passes an index.
    EXPECT_EQ(visit_draw_list_texts(list, [&](std::size_t index, const DrawOp&) { indexes.push_back(index); }), "");
    EXPECT_EQ(indexes, text_indexes);
  }
}

// Operations read before a problem are handed over; the diagnostic is the list reader's.
TEST(DrawList, VisitingStopsAtTheFirstProblem) {
  // The callback sees the two Lines and then the Circle fails. The last entry, {"Line": []}, would
  // be an error as well, but it is never reached.
  std::size_t visited = 0;
  const std::string error = visit_draw_list(
      R"([{"Line": [[], [1, [0, 0, 0, 0]]]}, {"Line": [[], [1, [0, 0, 0, 0]]]}, {"Circle": 4}, {"Line": []}])",
      [&](const DrawOp&) { ++visited; });
  EXPECT_EQ(visited, 2u);
  EXPECT_EQ(error, "invalid type: integer `4`, expected struct variant DrawOp::Circle at line 1 column 83");
}

// The list is reserved from the lines that start an operation, never beyond what the text can
// hold (one operation per 27 bytes): blank lines and spaces reserve nothing, a list written one
// operation a line is allocated once at its size, other layouts make it grow.
TEST(DrawList, ListMemoryFollowsWhatTheTextHolds) {
  const std::string line = R"({"Line": [[], [1, [0, 0, 0, 255]]]})";
  std::string one_per_line = "[\n" + line;
  std::string one_line = "[" + line;
  std::string points_on_lines = R"([{"Line": [[)";  // one operation, a line starting with '{' per point
  // Starts at 1 because the first operation is already in both texts. The points get 999 entries
  // here and their thousandth after the loop, where it needs no trailing comma.
  for (int i = 1; i < 1000; ++i) {
    one_per_line += ",\n" + line;
    one_line += "," + line;
    points_on_lines += "\n{\"x\":0,\"y\":0},";
  }
  points_on_lines += "\n{\"x\":0,\"y\":0}], [1, [0, 0, 0, 255]]]}]";
  // The limits follow from expected_op_count. Blank lines and spaces have no line starting with a
  // brace, so the estimate stays at 1. One operation a line gives 1000 such lines plus one, 1001.
  // A single line also starts from 1, and the vector grows, with 2000 leaving room for doubling.
  // The points make 1001 as well, but their text of 15036 bytes caps the estimate at 556.
  const struct {
    const char* name;
    std::string text;
    std::size_t most;  // the largest capacity allowed
  } cases[] = {
      {"1 MB of blank lines", "[" + std::string(1 << 20, '\n') + "]", 1},
      {"1 MB of spaces", "[" + std::string(1 << 20, ' ') + "]", 1},
      {"1000 operations, one a line, between blank lines", one_per_line + std::string(1 << 20, '\n') + "]", 1001},
      {"1000 operations on one line", one_line + "]", 2000},
      {"one operation over 1000 lines", points_on_lines, points_on_lines.size() / 27},
  };
  for (const auto& c : cases) {
    const auto result = read_draw_list(c.text);
    // A failed read would hand back an emptied list, whose small capacity would pass the check
    // below without proving anything.
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error;
    EXPECT_LE(result.ops.capacity(), c.most) << c.name;
  }
}

TEST(DrawList, FailureInTheLastOperationLeavesNoList) {
  std::string text = "[\n";
  // The line feed is a separate ordinary literal, because \n inside a raw string would remain two
  // characters.
  for (int i = 0; i < 1000; ++i) text += R"({"Line": [[[0, 0], [1, 1]], [1, [0, 0, 0, 255]]]},)" "\n";
  text += R"({"Circle": [[0, 0], 1, [0, 0, 0, 256], [1, [0, 0, 0, 0]]]}])";
  const auto result = read_draw_list(text);
  // A thousand operations had been read by then, and none of them may remain in the result.
  EXPECT_TRUE(result.ops.empty());
  EXPECT_EQ(result.error, "invalid value: integer `256`, expected u8 at line 1002 column 36");
}

}  // namespace
