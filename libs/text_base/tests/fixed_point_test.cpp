/*
 * Checks the conversions between floating point and the 26.6 and 16.16 fixed-point formats, from a
 * single table of results held as double.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "text_base/fixed_point.hpp"

namespace {

using namespace text_base;

TEST(FixedPoint, Conversions) {
  struct Case {
    const char* name;
    double got;
    double expected;
  };
  // A 26.6 unit is 1/64 and a 16.16 unit 1/65536: 0.01 * 64 = 0.64 gives 1, and 65536 / 3 =
  // 21845.33 gives 21845. The 40000.0 case needs 2621440000, more than a signed 32-bit integer
  // holds.
  const std::vector<Case> cases = {
      {"26.6 to double", from_26_6(96), 1.5},
      {"negative 26.6", from_26_6(-32), -0.5},
      {"26.6 to float", from_26_6<float>(1), 0.015625},
      {"to 26.6 rounds up", static_cast<double>(to_26_6(0.01)), 1},
      {"to 26.6 rounds down", static_cast<double>(to_26_6(1.5 + 0.4 / 64)), 96},
      {"to 26.6, half a unit goes away from zero", static_cast<double>(to_26_6(0.5 / 64)), 1},
      {"to 26.6, negative half", static_cast<double>(to_26_6(-0.5 / 64)), -1},
      {"float to 26.6", static_cast<double>(to_26_6(0.01f)), 1},
      {"16.16 to double", from_16_16(98304), 1.5},
      {"16.16 to float", from_16_16<float>(-65536), -1},
      {"to 16.16", static_cast<double>(to_16_16(400.0)), 26214400},
      {"to 16.16 rounds to nearest", static_cast<double>(to_16_16(1.0 / 3)), 21845},
      {"to 16.16 beyond 32 bits", static_cast<double>(to_16_16(40000.0)), 2621440000.0},
  };
  // Exact equality works because double represents each expected value exactly.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

}  // namespace
