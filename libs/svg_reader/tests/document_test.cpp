// Documents: the tree's structure, styles, errors and hostile input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace svg_reader::testing {
namespace {

using ::testing::ElementsAre;

// Looks one level down only: a nested group shows up as NodeKind::Group and its content needs a
// call of its own, as the test of children does for "outer".
std::vector<NodeKind> kinds(const Group& group) {
  std::vector<NodeKind> out;
  for (const Node& node : group.children()) out.push_back(node.kind());
  return out;
}

using Spans = std::vector<std::pair<double, std::string>>;  // font size, text

// Each span of the laid-out text as its font size and the characters its glyphs stand for.
Spans spans_of(const Text& text) {
  Spans spans;
  for (const Span& span : text.layouted()) {
    std::string chars;
    // Glyph texts are joined in stored order, with no sorting by position. The right-to-left case
    // therefore passes only while a span keeps its glyphs in character order, whichever way they
    // are drawn.
    for (const PositionedGlyph& glyph : span.positioned_glyphs()) chars += glyph.text;
    spans.emplace_back(span.font_size, chars);
  }
  return spans;
}

// A glyph's text holds up to GlyphText::LOCAL bytes in itself and longer ones on the heap; every
// way of filling, copying and moving it keeps the bytes, across that boundary too.
TEST(GlyphText, KeepsItsBytesInPlaceAndOnTheHeap) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one character", "\xC3\xA9"},
      {"as long as fits in place", std::string(GlyphText::LOCAL, 'x')},
      {"one byte longer", std::string(GlyphText::LOCAL + 1, 'y')},
      {"a base with many marks", [] {
         // One byte and twenty two-byte marks make 41 bytes, enough for the second half alone to
         // need the heap.
         std::string text = "e";
         for (int i = 0; i < 20; ++i) text += "\xCC\x81";
         return text;
       }()},
  };
  // Targets for assignment, one on the heap and one in place, so that each case below replaces
  // both sorts of old content.
  const GlyphText long_text(std::string(50, 'z'));
  const GlyphText short_text("ab");
  for (const Case& c : cases) {
    GlyphText built;
    // Filled byte by byte, so the longer cases start in place and move to the heap half way
    // through, on the byte after GlyphText::LOCAL. What was already stored must survive that move.
    for (const char byte : c.text) built.push_back(byte);
    EXPECT_EQ(built, c.text) << c.name;
    EXPECT_EQ(built.size(), c.text.size()) << c.name;
    EXPECT_EQ(built.empty(), c.text.empty()) << c.name;

    // The copies are compared only after all of them are made, so one that took bytes away from
    // its source, or shared them with a later copy, would show. The copy is read again below,
    // after the source has been moved from.
    const GlyphText copy = built;
    GlyphText over_long = long_text;
    over_long = built;
    GlyphText over_short = short_text;
    over_short = built;
    EXPECT_EQ(copy, c.text) << c.name;
    EXPECT_EQ(over_long, c.text) << c.name;
    EXPECT_EQ(over_short, c.text) << c.name;

    GlyphText moved = std::move(built);
    EXPECT_EQ(moved, c.text) << c.name;
    EXPECT_TRUE(built.empty()) << c.name;  // a moved-from text is empty
    // The target still holds this case's text from the assignment above, so for long texts a move
    // has to replace one heap text with another.
    over_long = std::move(moved);
    EXPECT_EQ(over_long, c.text) << c.name;

    // From a view of its own bytes: "one byte longer" leaves the heap for its 8 last bytes, which
    // must be read before the heap text is freed; a base with many marks stays on the heap.
    GlyphText tail = copy;
    // The cut is by bytes, not characters: the 41 bytes of the marked base are cut at byte 20,
    // inside a two-byte mark, and 21 bytes remain. The expected value is cut in the same way.
    tail.assign(tail.view().substr(tail.size() / 2));
    EXPECT_EQ(tail, c.text.substr(c.text.size() / 2)) << c.name;
  }
}

// Puts elements that draw next to ones that leave no node. Indexes into the children count only
// the nodes that are kept, so adding a drawn element to the document shifts the indexes and the
// rows checked below.
TEST(Tree, ChildrenKeepDocumentOrderAndKinds) {
  const Tree tree = parse_ok(document(
      "<style>@font-face { font-family: 'X'; src: url(data:font/ttf;base64,AAAA); }</style>"
      "<rect width=\"10\" height=\"10\"/>"
      "<text>one</text>"
      "<g id=\"outer\"><path d=\"M0 0 L10 10\"/><g><text>two</text></g><image href=\"a.png\" "
      "width=\"5\" height=\"5\"/></g>"
      "<circle r=\"3\"/><ellipse rx=\"2\" ry=\"1\"/><line x2=\"4\"/><polyline points=\"0 0 1 1\"/>"
      "<polygon points=\"0 0 1 1 2 0\"/><defs><rect width=\"1\" height=\"1\"/></defs>"
      "<text/><rect width=\"0\" height=\"5\"/><g display=\"none\"><text>hidden</text></g>"
      "<title>not drawn</title><text>three</text>"));
  // Basic shapes all arrive as paths. The style sheet, the defs, the rect of zero width, the
  // hidden group and the title leave no node, while the empty text element still leaves a Text
  // node.
  EXPECT_THAT(kinds(tree.root()),
              ElementsAre(NodeKind::Path, NodeKind::Text, NodeKind::Group, NodeKind::Path,
                          NodeKind::Path, NodeKind::Path, NodeKind::Path, NodeKind::Path,
                          NodeKind::Text, NodeKind::Text));
  const Group* outer = tree.root().children()[2].group();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->id, "outer");
  EXPECT_THAT(kinds(*outer), ElementsAre(NodeKind::Path, NodeKind::Group, NodeKind::Image));
  EXPECT_EQ(outer->children()[2].image()->href, "a.png");

  std::vector<Row> rows;
  walk(tree.root(), rows);
  // Four rows for four text elements: the walk goes down into nested groups to find "two", the
  // empty text gives an empty row, and the hidden one gives none.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(joined_text(rows[0]), "one");
  EXPECT_EQ(joined_text(rows[1]), "two");
  EXPECT_TRUE(rows[2].empty());
  EXPECT_EQ(joined_text(rows[3]), "three");
}

// The root's viewBox and preserveAspectRatio make its transform (xMidYMid would move it 50 to
// the right), and xlink:href names an image as href does.
TEST(Tree, ViewBoxAspectAndXlinkHrefAreRead) {
  const Tree tree = parse_ok(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" "
      "height=\"100\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"xMinYMin meet\">"
      "<image xlink:href=\"b.png\" width=\"1\" height=\"1\"/></svg>");
  EXPECT_EQ(tree.width(), 200);
  const Transform& t = tree.root().transform;
  // "meet" takes the smaller of the scales 200 / 10 = 20 and 100 / 10 = 10. The drawing is then
  // 100 wide in a width of 200, and xMin leaves the spare 100 on the right, so the offset e stays
  // 0.
  EXPECT_EQ((std::array{t.a, t.b, t.c, t.d, t.e, t.f}), (std::array<double, 6>{10, 0, 0, 10, 0, 0}));
  ASSERT_THAT(kinds(tree.root()), ElementsAre(NodeKind::Image));
  EXPECT_EQ(tree.root().children()[0].image()->href, "b.png");
}

// The relative path runs from (10, 10) by h5 to (15, 10), by v5 to (15, 15) and by l-5 0 to (10,
// 15). A Close segment carries a point too, here the start of the outline.
TEST(Tree, ShapesBecomeAbsolutePaths) {
  using K = PathSegment::Kind;
  const Tree tree = parse_ok(document(
      "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/><path d=\"m10 10 h5 v5 l-5 0 z\"/>"));
  // Keeps only the kind and end point, which is enough for moves, lines and closes. Curves would
  // need their control points compared as well.
  const auto segments = [&](std::size_t i) {
    std::vector<std::tuple<K, double, double>> out;
    for (const PathSegment& s : tree.root().children().at(i).path()->segments) {
      out.emplace_back(s.kind, s.x, s.y);
    }
    return out;
  };
  EXPECT_THAT(segments(0), ElementsAre(std::tuple{K::MoveTo, 1, 2}, std::tuple{K::LineTo, 4, 2},
                                       std::tuple{K::LineTo, 4, 6}, std::tuple{K::LineTo, 1, 6},
                                       std::tuple{K::Close, 1, 2}));
  EXPECT_THAT(segments(1), ElementsAre(std::tuple{K::MoveTo, 10, 10}, std::tuple{K::LineTo, 15, 10},
                                       std::tuple{K::LineTo, 15, 15}, std::tuple{K::LineTo, 10, 15},
                                       std::tuple{K::Close, 10, 10}));
}

// The circle starts at its rightmost point (15, 20) and turns towards larger y, so the first
// quarter ends at (10, 25) and the fourth comes back to the start.
TEST(Tree, ArcsBecomeQuarterCubics) {
  const Tree tree = parse_ok(document("<circle cx=\"10\" cy=\"20\" r=\"5\"/>"));
  const std::vector<PathSegment>& segments = tree.root().children().at(0).path()->segments;
  ASSERT_EQ(segments.size(), 6u);  // move, four quarters, close
  // With radius 5 this is about 2.761, so the first control point is (15, 22.761) and the second
  // (12.761, 25): each lies on the tangent at its own end of the quarter.
  const double k = 4.0 / 3.0 * std::tan(M_PI / 8) * 5;  // control arm of a quarter circle
  const PathSegment& first = segments[1];
  EXPECT_EQ(first.kind, PathSegment::Kind::CubicTo);
  EXPECT_NEAR(first.x1, 15, 1e-9);
  EXPECT_NEAR(first.y1, 20 + k, 1e-9);
  EXPECT_NEAR(first.x2, 10 + k, 1e-9);
  EXPECT_NEAR(first.y2, 25, 1e-9);
  EXPECT_NEAR(first.x, 10, 1e-9);
  EXPECT_NEAR(first.y, 25, 1e-9);
  EXPECT_NEAR(segments[4].x, 15, 1e-9);
  EXPECT_NEAR(segments[4].y, 20, 1e-9);
}

// Path data and basic shapes: quadratic curves become cubic ones (control points two thirds of
// the way to the quadratic one), smooth curves reflect the previous control point, arcs become
// cubic quarters, and a shape's missing radius takes the other one's value. Long for its table
// of cases, one element and its segments each.
TEST(Tree, PathDataAndShapesBecomeSegments) {
  using K = PathSegment::Kind;
  using S = PathSegment;
  struct Case {
    const char* name;
    std::string element;
    std::vector<PathSegment> expected;  // empty: no path at all
  };
  // Segments are written as kind, first control point, second control point, end point. For "Q30 0
  // 30 30" from the origin the control points are 2/3 of (30, 0) = (20, 0) and (30, 30) + 2/3 of
  // (0, -30) = (30, 10). The following T reflects (30, 0) about (30, 30) to (30, 60), which gives
  // (30, 50) and (20, 60). With no curve of its kind before it, a smooth command uses the current
  // point as its control point.
  const Case cases[] = {
      {"quadratic, then smooth quadratic", "<path d=\"M0 0 Q30 0 30 30 T0 60\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::CubicTo, 20, 0, 30, 10, 30, 30}, S{K::CubicTo, 30, 50, 20, 60, 0, 60}}},
      {"smooth quadratic without a quadratic before it", "<path d=\"M0 0 T30 0\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::CubicTo, 0, 0, 10, 0, 30, 0}}},
      {"relative quadratic", "<path d=\"m12 12 q12 0 12 12\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 12, 12}, S{K::CubicTo, 20, 12, 24, 16, 24, 24}}},
      {"cubic, then smooth cubic", "<path d=\"M0 0 C0 10 10 20 20 20 S40 20 40 0\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::CubicTo, 0, 10, 10, 20, 20, 20}, S{K::CubicTo, 30, 20, 40, 20, 40, 0}}},
      {"smooth cubic after a line", "<path d=\"M0 0 L5 5 s5 5 10 0\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::LineTo, 0, 0, 0, 0, 5, 5}, S{K::CubicTo, 5, 5, 10, 10, 15, 5}}},
      {"numbers after a move are lines", "<path d=\"M0 0 10 0 m0 10 5 5\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::LineTo, 0, 0, 0, 0, 10, 0}, S{K::MoveTo, 0, 0, 0, 0, 10, 10},
        S{K::LineTo, 0, 0, 0, 0, 15, 15}}},
      {"an error keeps what came before", "<path d=\"M0 0 L10 0 X 5 5\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::LineTo, 0, 0, 0, 0, 10, 0}}},
      {"a number after close ends the data", "<path d=\"M0 0 L10 0 Z 5 5\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::LineTo, 0, 0, 0, 0, 10, 0}, S{K::Close, 0, 0, 0, 0, 0, 0}}},
      {"an arc with a zero radius is a line", "<path d=\"M0 0 A0 5 0 0 1 20 0\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::LineTo, 0, 0, 0, 0, 20, 0}}},
      {"a path must start with a move", "<path d=\"L0 0 L10 10\"/>", {}},
      {"a cut-short command draws nothing", "<path d=\"M0 0 L10\"/>", {}},
      {"line", "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 1, 2}, S{K::LineTo, 0, 0, 0, 0, 3, 4}}},
      {"polygon closes, an odd number is dropped", "<polygon points=\"0,0 10,0 10,10 7\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::LineTo, 0, 0, 0, 0, 10, 0}, S{K::LineTo, 0, 0, 0, 0, 10, 10},
        S{K::Close, 0, 0, 0, 0, 0, 0}}},
      {"polyline stops at an invalid point", "<polyline points=\"0 0 10 0 x 10 10\"/>",
       {S{K::MoveTo, 0, 0, 0, 0, 0, 0}, S{K::LineTo, 0, 0, 0, 0, 10, 0}}},
      {"one point is no polyline", "<polyline points=\"0 0\"/>", {}},
      {"ellipse without radii", "<ellipse cx=\"5\" cy=\"5\"/>", {}},
      {"rect without height", "<rect width=\"10\"/>", {}},
  };
  for (const Case& c : cases) {
    const Tree tree = parse_ok(document(c.element));
    // An empty expectation means that the element adds no node at all, not a node with an empty
    // path. It covers data that ends after a lone move, such as "M0 0 L10".
    if (c.expected.empty()) {
      EXPECT_TRUE(tree.root().children().empty()) << c.name;
      continue;
    }
    ASSERT_EQ(tree.root().children().size(), 1u) << c.name;
    const std::vector<PathSegment>& segments = tree.root().children()[0].path()->segments;
    // Must stop the test on a mismatch, because the loop below indexes the expected segments by
    // the position of the actual ones.
    ASSERT_EQ(segments.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const PathSegment& s = segments[i];
      const PathSegment& e = c.expected[i];
      EXPECT_EQ(s.kind, e.kind) << c.name << " " << i;
      // All six coordinates are compared for every kind, so the control points of moves, lines and
      // closes must be 0. The tolerance absorbs the rounding of the thirds in converted quadratic
      // curves.
      const std::pair<double, double> coordinates[] = {{s.x1, e.x1}, {s.y1, e.y1}, {s.x2, e.x2},
                                                        {s.y2, e.y2}, {s.x, e.x},   {s.y, e.y}};
      for (const auto& [got, want] : coordinates) EXPECT_NEAR(got, want, 1e-9) << c.name << " " << i;
    }
  }

  // Rounded corners and radii: a missing radius takes the other's value, both are clamped to
  // half the size, and an arc from the end of one side to the start of the next rounds each
  // corner. The arcs' own points are checked by ArcsBecomeQuarterCubics.
  struct Rounded {
    const char* name;
    std::string element;
    std::vector<std::pair<double, double>> ends;  // the end point of every segment
  };
  // A rounded rect has ten segments: a move, four pairs of side and corner, and a close. With ry 7
  // on a width of 10, rx becomes 7 and is clamped to 5, while ry stays 7 because half the height
  // is 10. The top and bottom sides shrink to nothing but keep their line segments, hence (6, 0)
  // twice. The close of a rounded rect carries the rect's x and y, not the first point of the
  // outline.
  const Rounded rounded[] = {
      {"rx alone", "<rect width=\"10\" height=\"20\" rx=\"2\"/>",
       {{2, 0}, {8, 0}, {10, 2}, {10, 18}, {8, 20}, {2, 20}, {0, 18}, {0, 2}, {2, 0}, {0, 0}}},
      {"ry alone, clamped to half the width", "<rect x=\"1\" width=\"10\" height=\"20\" ry=\"7\"/>",
       {{6, 0}, {6, 0}, {11, 7}, {11, 13}, {6, 20}, {6, 20}, {1, 13}, {1, 7}, {6, 0}, {1, 0}}},
      {"ellipse with rx alone is a circle", "<ellipse cx=\"5\" cy=\"5\" rx=\"3\"/>",
       {{8, 5}, {5, 8}, {2, 5}, {5, 2}, {8, 5}, {8, 5}}},
  };
  for (const Rounded& c : rounded) {
    const Tree tree = parse_ok(document(c.element));
    ASSERT_EQ(tree.root().children().size(), 1u) << c.name;
    std::vector<std::pair<double, double>> ends;
    for (const PathSegment& s : tree.root().children()[0].path()->segments) {
      // Rounded to nine decimals because the ends are compared exactly below, and the ends of
      // computed arcs may be off in their last digits.
      ends.emplace_back(std::round(s.x * 1e9) / 1e9, std::round(s.y * 1e9) / 1e9);
    }
    EXPECT_EQ(ends, c.ends) << c.name;
  }
}

TEST(Tree, SpansFollowElementsInCharacterOrderAndInheritStyle) {
  struct Case {
    const char* name;
    std::string text;
    Spans expected;
  };
  // Spans are expected in document order even where right-to-left text is drawn the other way
  // round. A second x value starts a new chunk at "b", which splits one element into two spans of
  // the same size. White space alone leaves the text node but no span.
  const Case cases[] = {
      {"left to right", "<text x=\"10\">ab<tspan font-size=\"30\">cd</tspan>e</text>",
       {{20, "ab"}, {30, "cd"}, {20, "e"}}},
      {"right to left, drawn the other way round",
       "<text x=\"10\">\xD8\xAF\xD8\xAC<tspan font-size=\"30\">\xD9\x87\xD9\x88</tspan>\xD8\xB2</text>",
       {{20, "\xD8\xAF\xD8\xAC"}, {30, "\xD9\x87\xD9\x88"}, {20, "\xD8\xB2"}}},
      {"chunks of one element", "<text x=\"10 90\">abc</text>", {{20, "a"}, {20, "bc"}}},
      {"one element, one chunk", "<text x=\"10\">abc</text>", {{20, "abc"}}},
      {"nothing left after white space", "<text x=\"10\"> </text>", {}},
  };
  for (const Case& c : cases) {
    // The size 20 is set on a group around the text, so a span of 20 also shows that the size was
    // inherited through the text element.
    const Tree tree = parse_ok(document("<g font-size=\"20\">" + c.text + "</g>"));
    const Text* text = tree.root().children().at(0).group()->children().at(0).text();
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(spans_of(*text), c.expected) << c.name;
  }
}

// Which declaration wins: long for its table of cases, one document and its spans each.
TEST(Styles, CascadeOrderAndSelectors) {
  // The winning size tells which declaration was applied. 12 is the default size, expected where
  // no rule may match or the sheet is ignored. The name is a std::string because the loop below
  // builds names at run time.
  struct Case {
    std::string name;
    std::string body;
    double font_size;
  };
  std::vector<Case> cases = {
      {"attribute", "<text font-size=\"11\">a</text>", 11},
      {"type selector beats attribute", "<style>text { font-size: 12px }</style><text font-size=\"11\">a</text>", 12},
      {"class beats type", "<style>.c { font-size: 13px } text { font-size: 12px }</style><text class=\"x c\">a</text>", 13},
      {"id beats class", "<style>#t { font-size: 14px } .c { font-size: 13px }</style><text id=\"t\" class=\"c\">a</text>", 14},
      {"style attribute beats sheet", "<style>#t { font-size: 14px }</style><text id=\"t\" style=\"font-size:15px\">a</text>", 15},
      {"important beats style attribute", "<style>text { font-size: 16px !important }</style><text style=\"font-size:15px\">a</text>", 16},
      {"descendant", "<style>g text { font-size: 17px }</style><g><g><text>a</text></g></g>", 17},
      {"child does not match grandchild", "<style>svg > text { font-size: 18px }</style><g><text>a</text></g>", 12},
      {"universal", "<style>* { font-size: 19px }</style><text>a</text>", 19},
      {"later rule wins", "<style>text { font-size: 20px } text { font-size: 21px }</style><text>a</text>", 21},
      {"font shorthand", "<text style=\"font: italic bold 22px Roboto\">a</text>", 22},
      {"em of parent", "<g font-size=\"10\"><text font-size=\"2.5em\">a</text></g>", 25},
      {"percent of parent", "<g font-size=\"10\"><text font-size=\"150%\">a</text></g>", 15},
      {"unit", "<text font-size=\"12pt\">a</text>", 16},
      {"invalid is ignored", "<g font-size=\"10\"><text font-size=\"-5\">a</text></g>", 10},
      {"unsupported selector drops the rule", "<style>text:hover, text { font-size: 30px }</style><text>a</text>", 12},
      {"a sheet in pieces around CDATA", "<style>text { font-size: <![CDATA[31px]]> }</style><text>a</text>", 31},
      {"a sheet of another type is ignored", "<style type=\"text/plain\">text { font-size: 30px }</style><text>a</text>", 12},
      {"at-rules are skipped", "<style>@media print { text { font-size: 30px } } @import url(x.css); text { font-size: 23px }</style><text>a</text>", 23},
  };
  // Long rules are searched sixteen bytes at a time: the characters that matter at every offset
  // from a block's start, a comment's "/*" across two blocks included, and '/' that starts none.
  for (int pad = 0; pad <= 34; ++pad) {
    // 'A' is a valid base64 character and plain text in CSS, so the padding shifts what follows it
    // without changing its meaning.
    const std::string fill(static_cast<std::size_t>(pad), 'A');
    const std::string base64 = "src: url(data:font/ttf;base64," + fill + "AB/CD+/E//" + fill + ");";
    cases.push_back({"a data URL after " + fill, "<style>@font-face { " + base64 + " } text { font-size: 24px }</style><text>a</text>", 24});
    // Were the bracket in the comment counted, the @media block would stay open and swallow the
    // text rule, leaving the default 12 instead of 25. The bracket in a string below works the
    // same way.
    cases.push_back({"a bracket in a comment after " + fill, "<style>@media print { " + fill + "/* { */ } text { font-size: 25px }</style><text>a</text>", 25});
    cases.push_back({"a bracket in a string after " + fill, "<style>@media print { " + fill + "'{' } text { font-size: 26px }</style><text>a</text>", 26});
    // The reverse of the comment case: this '/' starts no comment, so the bracket after it does
    // count. If it were skipped along with the slash, the @media block would end one bracket too
    // early and the leftover bracket would spoil the text rule.
    cases.push_back({"a slash before a bracket after " + fill, "<style>@media print { " + fill + "/{ } } text { font-size: 27px }</style><text>a</text>", 27});
    // The ampersand is escaped for XML, since a bare one would make the document malformed. The
    // percent-encoded brackets %7B and %7D must not be counted as brackets.
    cases.push_back({"# $ % &amp; | in a data URL after " + fill, "<style>@font-face { src: url(data:," + fill + "%7B#$&amp;|" + fill + "%7D) } text { font-size: 28px }</style><text>a</text>", 28});
  }
  for (const Case& c : cases) {
    const Tree tree = parse_ok(document(c.body));
    const Text* text = nullptr;
    // Follows the last child down to the text, since the sheet comes first and some cases wrap the
    // text in groups. Each step overwrites the pointer, so a group leaves it null until the text
    // is reached. A case must draw at least one node, because the root's last child is taken
    // without a check.
    for (const Node* node = &tree.root().children().back(); node != nullptr;) {
      text = node->text();
      node = node->group() != nullptr && !node->group()->children().empty()
                 ? &node->group()->children().back()
                 : nullptr;
    }
    ASSERT_NE(text, nullptr) << c.name;
    ASSERT_FALSE(text->layouted().empty()) << c.name;
    EXPECT_DOUBLE_EQ(text->layouted()[0].font_size, c.font_size) << c.name;
  }
}

// Every element is on the selector path while it and its content are read, and off it after,
// whether it was drawn, hidden or a tspan; presentation attributes are read with their exact
// names, and the `font` shorthand is no attribute.
TEST(Styles, ElementsLeaveThePathAndAttributesApplyToTheirElement) {
  struct Case {
    const char* name;
    std::string body;
    Spans expected;
  };
  // Each sheet matches by position on the path, so an element left behind changes a size: with the
  // hidden group still there, the text would no longer be a child of svg and would get 12, not 18.
  // In the last case the `font` attribute and the upper-case FONT-SIZE have no effect, so "b"
  // inherits 10, and 50% of 10 gives 5.
  const Case cases[] = {
      {"after a hidden group", "<style>svg > text { font-size: 18px }</style><g display=\"none\"><text>x</text></g>"
       "<text>a</text>", {{18, "a"}}},
      {"after a hidden tspan",
       "<style>text > tspan { font-size: 30px }</style><text font-size=\"10\">a<tspan>b</tspan>"
       "<tspan display=\"none\">c</tspan><tspan>d</tspan></text>",
       {{10, "a"}, {30, "b"}, {30, "d"}}},
      {"after a nested tspan",
       "<style>tspan tspan { font-size: 25px }</style><text font-size=\"10\"><tspan>a<tspan>b</tspan></tspan>"
       "<tspan>c</tspan></text>",
       {{10, "a"}, {25, "b"}, {10, "c"}}},
      {"presentation attributes",
       "<text font-size=\"10\"><tspan font-size=\"20\" font=\"30px Roboto\">a</tspan><tspan FONT-SIZE=\"40\">b</tspan>"
       "<tspan font-size=\"50%\">c</tspan></text>",
       {{20, "a"}, {10, "b"}, {5, "c"}}},
  };
  for (const Case& c : cases) {
    const Tree tree = parse_ok(document(c.body));
    // The text comes last in every body, after a sheet or hidden group that adds no node.
    const Text* text = tree.root().children().back().text();
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(spans_of(*text), c.expected) << c.name;
  }
}

TEST(Errors, MalformedDocumentsNameTheirPosition) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Lines and columns count from 1, and a tag error mostly points at the name rather than the
  // bracket: in "  <g></text>" column 8 is the "t" after "</". In the case of columns counting
  // characters the two accented letters take four bytes but two columns, so the error is at 10 and
  // not 12.
  const Case cases[] = {
      {"empty", "", "malformed XML at line 1, column 1: No document element found"},
      {"mismatched end tag", "<svg>\n  <g></text>\n</svg>",
       "malformed XML at line 2, column 8: Start-end tags mismatch"},
      {"unclosed root", "<svg><text>abc</text>",
       "malformed XML at line 1, column 21: Start-end tags mismatch"},
      {"unquoted attribute", "<svg>\n<text x=10>a</text></svg>",
       "malformed XML at line 2, column 9: Error parsing element attribute"},
      {"bad tag", "<svg><\xC3\xA9\xC3\xA9 <</svg>",
       "malformed XML at line 1, column 10: Error parsing start element tag"},
      {"columns count characters", "<svg>\xC3\xA9\xC3\xA9</x></svg>",
       "malformed XML at line 1, column 10: Start-end tags mismatch"},
      {"not svg", "<html><svg/></html>", "not an SVG document at line 1, column 2: the root element is <html>"},
  };
  static const Options OPTIONS = roboto_options();
  for (const Case& c : cases) {
    const ParseResult result = parse(c.input, OPTIONS);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().to_string(), c.expected) << c.name;
  }
}

// Three inputs that are cheap to write but costly for a careless reader: extreme depth, extreme
// width and nested entities. The first must be refused; the other two are well-formed and must
// still give their text.
TEST(Hostile, AnsweredWithAnErrorOrATree) {
  static const Options OPTIONS = roboto_options();
  std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  for (int i = 0; i < 100000; ++i) deep += "<g>";
  deep += "<text>x</text>";
  for (int i = 0; i < 100000; ++i) deep += "</g>";
  deep += "</svg>";
  const ParseResult deep_result = parse(deep, OPTIONS);
  ASSERT_FALSE(deep_result);
  // The root tag fills 40 columns and each "<g>" three more, so 255 groups end at column 805 and
  // the name of the 256th is at 807. The root counts as a level, which makes that group the 257th.
  EXPECT_EQ(deep_result.error().to_string(),
            "elements nested too deeply at line 1, column 807: more than 256 levels");

  std::string wide = "<svg xmlns=\"http://www.w3.org/2000/svg\"><text x=\"1\"";
  // The names are numbered because a repeated attribute would make the XML malformed. Comparing
  // each attribute with all the others would take about 5e11 steps here, so such a search would
  // show as a test that hardly ends.
  for (int i = 0; i < 1000000; ++i) wide += " a" + std::to_string(i) + "=\"1\"";
  wide += ">many</text></svg>";
  std::vector<Row> rows;
  const ParseResult wide_result = parse(wide, OPTIONS);
  ASSERT_TRUE(wide_result);
  walk(wide_result.tree().root(), rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(joined_text(rows[0]), "many");

  // Full expansion would give 10 * 10 copies of "lol". Entities declared by the document are not
  // expanded, so the reference comes out as the literal text "&lol3;".
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&lol3;</text></svg>";
  // The rows still hold the text of the wide document, which would spoil the count below.
  rows.clear();
  const ParseResult laughs_result = parse(laughs, OPTIONS);
  ASSERT_TRUE(laughs_result);
  walk(laughs_result.tree().root(), rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(joined_text(rows[0]), "&lol3;");
}

TEST(Hostile, NestingUpToTheLimitIsLaidOut) {
  // 255 levels under the root: groups, or tspans inside one text element.
  std::string groups, tspans;
  // 253 groups, the text and its tspan make 255 levels, and the root is the 256th, the last one
  // allowed. The second document reaches the same depth with one text and 254 tspans.
  for (int i = 0; i < 253; ++i) groups += "<g>";
  groups += "<text>a<tspan>b</tspan></text>";
  for (int i = 0; i < 253; ++i) groups += "</g>";
  tspans += "<text>";
  for (int i = 0; i < 254; ++i) tspans += "<tspan>x";
  for (int i = 0; i < 254; ++i) tspans += "</tspan>";
  tspans += "</text>";
  const std::vector<Row> group_rows = rows_of(groups);
  ASSERT_EQ(group_rows.size(), 1u);
  EXPECT_EQ(joined_text(group_rows[0]), "ab");
  const std::vector<Row> tspan_rows = rows_of(tspans);
  ASSERT_EQ(tspan_rows.size(), 1u);
  // One "x" from each tspan, all in a single row: nesting adds no rows and loses no characters,
  // even at the deepest level.
  EXPECT_EQ(joined_text(tspan_rows[0]), std::string(254, 'x'));
}

TEST(Hostile, AbsurdNumbersStayContained) {
  // 1e308 is still a finite double, but twice that overflows, so sums and products in layout can
  // become infinite even though each attribute is valid. 1e39 fits a double but not a float. "NaN"
  // and "inf" are invalid as numbers.
  const char* bodies[] = {
      "<text x=\"1e308 -1e308\" dx=\"1e308 1e308 1e308\" font-size=\"1e308\">abc</text>",
      "<text font-size=\"1e39\" letter-spacing=\"1e300\" textLength=\"1e308\">abc</text>",
      "<text x=\"NaN\" y=\"inf\" rotate=\"1e308\" font-size=\"0\">abc</text>",
      "<text textLength=\"1e-300\" lengthAdjust=\"spacingAndGlyphs\">abc</text>",
      "<g transform=\"scale(1e308) rotate(1e308)\"><text>abc</text></g>",
      "<path d=\"M1e308 1e308 A1e308 1 1e308 1 1 -1e308 -1e308\"/>",
  };
  for (const char* body : bodies) {
    const std::vector<Row> rows = rows_of(body);
    // Checks the characters only, not positions, and accepts a body that gives no rows. The path
    // has no text at all, so for it the test is just that parsing and layout come to an end.
    for (const Row& row : rows) {
      EXPECT_EQ(joined_text(row), "abc") << body;
    }
  }
}

}  // namespace
}  // namespace svg_reader::testing
