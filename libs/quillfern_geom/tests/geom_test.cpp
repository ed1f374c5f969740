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

constexpr float INF = std::numeric_limits<float>::infinity();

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
