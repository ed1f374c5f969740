#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "values.hpp"

namespace svg_reader {
namespace {

// Numbers read quickly (few digits, no exponent) and through the general conversion alike are the
// nearest double to their text, which glibc's strtod gives; `length` is how far they reach.
TEST(Numbers, AreTheNearestDoubleWhicheverWayTheyAreRead) {
  struct Case {
    std::string text;
    std::size_t length;  // 0: no number
  };
  const Case cases[] = {
      {"10", 2},           {"93232.5", 7},         {"-0.125", 6},           {"+7", 2},
      {"0.1", 3},          {"0.3", 3},             {"-0", 2},               {"00012.50", 8},
      {"12.5px", 4},       {"1e", 1},              {"1em", 1},              {"2.5e3", 5},
      {"1.", 2},           {".5", 2},              {"-.75", 4},             {"123456789012345", 15},
      {"1234567890.12345", 16},                    {"9007199254740993", 16},
      {"0.000000000000001", 17},                   {"1e400", 0},            {".", 0},
      {"-", 0},            {"x", 0},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    const std::optional<double> value = parse_number(c.text, pos);
    if (c.length == 0) {
      EXPECT_FALSE(value) << c.text;
      EXPECT_EQ(pos, 0u) << c.text;
      continue;
    }
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(pos, c.length) << c.text;
    const double expected = std::strtod(c.text.substr(0, c.length).c_str(), nullptr);
    EXPECT_EQ(*value, expected) << c.text;
    EXPECT_EQ(std::signbit(*value), std::signbit(expected)) << c.text;
  }
}

}  // namespace
}  // namespace svg_reader
