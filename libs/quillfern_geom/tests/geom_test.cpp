/*
 * Feeds JSON texts to the readers of points, point lists, rectangles, alignments and anchors, each
 * text paired with the value or the complete diagnostic it must give. Compact points and point
 * lists have tables that run twice, bare and with trailing spaces, because the amount of text that
 * follows decides whether the quick scan is tried at all. The same tables then drive the readers
 * that keep nothing. Separate tests open arrays up to the depth limit to show that the quick scan
 * respects it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "json_reader_testing/record_cases.hpp"
#include "quillfern_geom/align.hpp"
#include "quillfern_geom/pos2.hpp"
#include "quillfern_geom/rect.hpp"

namespace {

using namespace quillfern_geom;

using json_reader_testing::Case;
using json_reader_testing::check;

// The expected result for 1e39, which lies beyond the largest finite float (about 3.4e38) and is
// read as infinity instead of being refused.
constexpr float INF = std::numeric_limits<float>::infinity();

// The checking readers keep nothing: they must accept what the reader of the cases accepts and
// give exactly its diagnostics for the rest.
template <class T, class Check>
void check_accepts_the_same(const std::vector<Case<T>>& cases, Check check_only) {
  for (const auto& c : cases) {
    json_reader::Reader r(c.input);
    // finish() is reached only when the check succeeded, so error() still holds the check's own
    // diagnostic after a failure.
    const bool ok = check_only(r) && r.finish();
    // An accepted case can be tested only for success, since there is no value to compare with the
    // expected one.
    if (std::holds_alternative<T>(c.expected)) {
      EXPECT_TRUE(ok) << c.name << ": " << r.error();
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(r.error(), std::get<std::string>(c.expected)) << c.name;
    }
  }
}

// The columns show where the reader stands when it notices a problem. A missing field is known
// only at the closing brace, so `{"X": 1, "y": 2}` skips the unknown `X` and fails at column 16. A
// repeated field is noticed at the end of its second key, column 12 in `{"x": 1, "x": 2, "y": 3}`.
// A third array element is refused at the comma before it.
TEST(Pos2, BothShapesAndTheirDiagnostics) {
  check<Pos2>(
      {
          {"object", R"({"x": 3, "y": 4})", Pos2{3, 4}},
          {"keys in the other order", R"({"y": 4, "x": 3})", Pos2{3, 4}},
          {"unknown key of any value is skipped",
           R"({"x": 1, "note": {"a": [true, null, [{}], "s"], "b": -1.5e3}, "y": 2})", Pos2{1, 2}},
          {"array", "[3, 4]", Pos2{3, 4}},
          {"decimals and exponents", "[0.25, -2.5E1]", Pos2{0.25f, -25.0f}},
          {"beyond the float range", R"({"x": 1e39, "y": -1e39})", Pos2{INF, -INF}},
          {"only x", R"({"x": 1})", "missing field `y` at line 1 column 8"},
          {"empty object names the first field", "{}", "missing field `x` at line 1 column 2"},
          {"keys are case-sensitive", R"({"X": 1, "y": 2})", "missing field `x` at line 1 column 16"},
          {"x twice", R"({"x": 1, "x": 2, "y": 3})", "duplicate field `x` at line 1 column 12"},
          {"duplicate fails before its value is read", R"({"x": 1, "x": "no"})",
           "duplicate field `x` at line 1 column 12"},
          {"one element", "[1]", "invalid length 1, expected struct Pos2 with 2 elements at line 1 column 3"},
          {"no element", "[]", "invalid length 0, expected struct Pos2 with 2 elements at line 1 column 2"},
          {"three elements", "[1, 2, 3]", "expected `]` at line 1 column 6"},
          {"string", R"("1,2")", "invalid type: string \"1,2\", expected struct Pos2 at line 1 column 5"},
          {"null", "null", "invalid type: null, expected struct Pos2 at line 1 column 4"},
          {"coordinate as a string", R"({"x": "1", "y": 2})",
           "invalid type: string \"1\", expected f32 at line 1 column 9"},
          {"coordinate as a boolean in the array shape", "[1, true]",
           "invalid type: boolean `true`, expected f32 at line 1 column 8"},
          {"malformed skipped value", R"({"x": 1, "y": 2, "z": [1,]})", "expected a value at line 1 column 26"},
      },
      read_pos2);
}

// The compact forms {"x":N,"y":N} and [N,N] are read by a quick way when enough text follows;
// it must give what the general reading gives, and leave everything else to it. Each case is read
// alone (too short for the quick way) and followed by white space.
TEST(Pos2, QuickFormsAndTheirNearMissesReadAsTheGeneralReadingDoes) {
  // The longest quick number here has 16 bytes: a sign, seven digits, a point and seven digits.
  // The two cases with eight digits in a row lie just past that and must still give a value
  // through the general reading. Malformed texts must fail with the general reading's diagnostic,
  // which works only if the quick scan consumes nothing when it gives up.
  const std::vector<Case<Pos2>> cases = {
      {"object", R"({"x":1.5,"y":-2})", Pos2{1.5f, -2.0f}},
      {"array", "[0.25,-7]", Pos2{0.25f, -7.0f}},
      {"zeros", "[0,-0.0]", Pos2{0.0f, -0.0f}},
      {"longest quick numbers", "[-1234567.1234567,7654321.7654321]", Pos2{-1234567.1234567f, 7654321.7654321f}},
      {"keys in the other order", R"({"y":2,"x":1})", Pos2{1, 2}},
      {"white space inside", R"({"x":1, "y":2})", Pos2{1, 2}},
      {"exponent", "[1e2,3]", Pos2{100, 3}},
      {"eight integer digits", "[12345678,1]", Pos2{12345678, 1}},
      {"eight fraction digits", "[0.12345678,1]", Pos2{0.12345678f, 1}},
      {"leading zero", "[01,2]", "invalid number at line 1 column 3"},
      {"no fraction digit", "[1.,2]", "invalid number at line 1 column 4"},
      {"three elements", "[1,2,3]", "expected `]` at line 1 column 5"},
      {"only x", R"({"x":1})", "missing field `y` at line 1 column 7"},
      {"x twice", R"({"x":1,"x":2})", "duplicate field `x` at line 1 column 10"},
      {"object closed by a bracket", R"({"x":1,"y":2])", "expected `,` or `}` at line 1 column 13"},
  };
  std::vector<Case<Pos2>> padded = cases;
  // The quick way needs 64 bytes of remaining text. Bare cases are all shorter than that, while 64
  // added spaces are enough for even the shortest. The padding goes at the end, so the expected
  // columns stay the same.
  for (auto& c : padded) c.input += std::string(64, ' ');
  check<Pos2>(cases, read_pos2);
  check<Pos2>(padded, read_pos2);
  check_accepts_the_same(cases, check_pos2);
  check_accepts_the_same(padded, check_pos2);
}

// A point one level deeper than the reader allows fails however it is written.
TEST(Pos2, QuickFormKeepsTheNestingLimit) {
  // The leading brackets use up all 128 levels, and the point's own bracket at column 129 would
  // open one more. The trailing spaces give the quick way enough text, so it has to refuse because
  // of the depth and not because of the length.
  const std::string text = std::string(json_reader::MAX_DEPTH, '[') + "[1,2]" + std::string(64, ' ');
  json_reader::Reader r(text);
  // Each round opens one array and steps to its first element, which leaves the reader right
  // before the point with no level to spare.
  for (std::size_t i = 0; i != json_reader::MAX_DEPTH; ++i) ASSERT_TRUE(r.begin_array() && r.next_element());
  Pos2 point;
  EXPECT_FALSE(read_pos2(r, point));
  EXPECT_EQ(r.error(), "nesting deeper than 128 levels at line 1 column 129");
}

// Point lists have a quick run of compact points of their own, and where it stops the general
// reading goes on: every case must read the same with and without text after it.
TEST(Pos2List, QuickRunHandsOverToTheGeneralReading) {
  using Points = std::vector<Pos2>;
  const auto read = [](json_reader::Reader& r, Points& out) { return read_pos2_list(r, "a sequence", out); };
  // The quick run takes a comma only together with the compact point after it. In `[[1,2],
  // [3,4],[5,6]]` it therefore stops before the first comma, and the general reading takes over
  // from there for the rest of the list. In `[[1,2],]` that same comma is left for the general
  // reading, which then reports the missing value at column 8.
  const std::vector<Case<Points>> cases = {
      {"empty", "[]", Points{}},
      {"both forms", R"([{"x":1,"y":2},[3,4],{"x":-0.5,"y":6}])", Points{{1, 2}, {3, 4}, {-0.5f, 6}}},
      {"white space stops the run", "[[1,2], [3,4],[5,6]]", Points{{1, 2}, {3, 4}, {5, 6}}},
      {"white space after the bracket", "[ [1,2],[3,4] ]", Points{{1, 2}, {3, 4}}},
      {"an exponent stops the run", "[[1,2],[3e0,4],[5,6]]", Points{{1, 2}, {3, 4}, {5, 6}}},
      {"keys in the other order", R"([[1,2],{"y":4,"x":3}])", Points{{1, 2}, {3, 4}}},
      {"short point after quick ones", "[[1,2],[3,4],[5]]",
       "invalid length 1, expected struct Pos2 with 2 elements at line 1 column 16"},
      {"missing comma", "[[1,2][3,4]]", "expected `,` or `]` at line 1 column 7"},
      {"trailing comma", "[[1,2],]", "expected a value at line 1 column 8"},
      {"point then a number", "[[1,2],3]", "invalid type: integer `3`, expected struct Pos2 at line 1 column 8"},
      {"not an array", "{}", "invalid type: map, expected a sequence at line 1 column 1"},
  };
  std::vector<Case<Points>> padded = cases;
  // The run goes on only while more than 64 bytes remain, so 80 spaces keep it available up to the
  // last point of each list. The bare lists are too short to start it.
  for (auto& c : padded) c.input += std::string(80, ' ');
  check<Points>(cases, read);
  check<Points>(padded, read);
  const auto check_only = [](json_reader::Reader& r) { return check_pos2_list(r, "a sequence"); };
  check_accepts_the_same(cases, check_only);
  check_accepts_the_same(padded, check_only);
}

// A list whose points would lie one level deeper than the reader allows fails on its first point.
TEST(Pos2List, QuickRunKeepsTheNestingLimit) {
  // One bracket fewer than the limit, 127, so the list itself opens level 128 and is still
  // allowed. Its first point would be level 129, and its bracket stands at column 127 + 1 + 1 =
  // 129.
  const std::string text = std::string(json_reader::MAX_DEPTH - 1, '[') + "[[1,2],[3,4]]" + std::string(80, ' ');
  json_reader::Reader r(text);
  // Stops after 127 rounds, leaving the list's own opening bracket for read_pos2_list to read.
  for (std::size_t i = 0; i + 1 != json_reader::MAX_DEPTH; ++i) ASSERT_TRUE(r.begin_array() && r.next_element());
  std::vector<Pos2> points;
  EXPECT_FALSE(read_pos2_list(r, "a sequence", points));
  EXPECT_EQ(r.error(), "nesting deeper than 128 levels at line 1 column 129");
}

// A problem inside a corner keeps the corner's diagnostic: `[0]` as min is reported as a struct
// Pos2 of length 1 at column 11, whereas `[[0, 1]]` is a struct Rect of length 1.
TEST(Rect, CornersInEitherShape) {
  check<Rect>(
      {
          {"mixed shapes", R"({"min": [0, 1], "max": {"x": 2, "y": 3}})", Rect{{0, 1}, {2, 3}}},
          {"array of arrays", "[[0, 1], [2, 3]]", Rect{{0, 1}, {2, 3}}},
          {"min beyond max is kept", R"({"max": [0, 0], "min": [5, 5]})", Rect{{5, 5}, {0, 0}}},
          {"one corner", "[[0, 1]]", "invalid length 1, expected struct Rect with 2 elements at line 1 column 8"},
          {"only max", R"({"max": [0, 0]})", "missing field `min` at line 1 column 15"},
          {"number", "7", "invalid type: integer `7`, expected struct Rect at line 1 column 1"},
          {"bad corner", R"({"min": [0], "max": [1, 1]})",
           "invalid length 1, expected struct Pos2 with 2 elements at line 1 column 11"},
      },
      read_rect);
}

// The object form accepts null alone as its value, so `{"Min": 0}` fails even though 0 is the
// number behind Align::Min. An unknown name is reported at the end of the key, before its value is
// looked at, and a second key is refused at the comma that announces it.
TEST(Align, NamesStringsAndUnitObjects) {
  check<Align>(
      {
          {"string", R"("Center")", Align::Center},
          {"object with null", R"({"Max": null})", Align::Max},
          {"first value", R"("Min")", Align::Min},
          {"object with a value", R"({"Min": 0})", "invalid type: integer `0`, expected unit at line 1 column 9"},
          {"lowercase name", R"("center")",
           "unknown variant `center`, expected one of `Min`, `Center`, `Max` at line 1 column 8"},
          {"unknown key", R"({"Left": null})",
           "unknown variant `Left`, expected one of `Min`, `Center`, `Max` at line 1 column 7"},
          {"second key", R"({"Min": null, "Max": null})", "expected `}` at line 1 column 13"},
          {"empty object", "{}", "expected a variant name at line 1 column 2"},
          {"number", "1", "expected a string or an object with one key at line 1 column 1"},
          {"null", "null", "expected a string or an object with one key at line 1 column 1"},
      },
      read_align);
}

// The third element is refused at the comma before it, column 14, without being read. A bad name
// inside the array keeps the diagnostic of read_align.
TEST(Anchor, ExactlyTwoAlignments) {
  check<Anchor>(
      {
          {"pair", R"(["Min", {"Center": null}])", Anchor{Align::Min, Align::Center}},
          {"one", R"(["Max"])", "invalid length 1, expected an array of length 2 at line 1 column 7"},
          {"three", R"(["Min", "Min", "Min"])", "expected `]` at line 1 column 14"},
          {"string", R"("Min")", "invalid type: string \"Min\", expected an array of length 2 at line 1 column 5"},
          {"bad element", R"(["Min", "Top"])",
           "unknown variant `Top`, expected one of `Min`, `Center`, `Max` at line 1 column 13"},
      },
      read_anchor);
}

}  // namespace
