/*
 * Checks the unit conversions and grid rounding of units.hpp on plain floats, with no font loaded.
 * A table of worked values covers scaling and snapping; a sweep of edge, random and evenly spaced
 * values then holds the whole-pixel rounding to std::round.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "painter_text/units.hpp"

namespace painter_text {
namespace {

TEST(Units, FontUnitsAndThePixelGrid) {
  struct Case {
    const char* name;
    float got;
    float expected;
  };
  // Grid cases scale, round and divide back: 1.3 * 4 = 5.2 snaps to 5, giving 1.25, while 1.26 * 4
  // = 5.04 is raised to 6, giving 1.5.
  const std::vector<Case> cases = {
      {"half an em in points", font_units_to_points(1024.0f, 2048, 10.0f), 5.0f},
      {"no em", font_units_to_points(1024.0f, 0, 10.0f), 0.0f},
      {"font units to pixels", font_units_to_pixels(2048.0f, 2048, 56.0f), 56.0f},
      {"snap to a quarter point", snap_to_pixel_grid(1.3f, 4.0f), 1.25f},
      {"ceil to a quarter point", ceil_to_pixel_grid(1.26f, 4.0f), 1.5f},
      {"ceil keeps a value on the grid", ceil_to_pixel_grid(12.25f, 4.0f), 12.25f},
      {"ceil to a whole pixel", ceil_to_whole_pixel(12.4f), 13.0f},
      {"a thousandth above a pixel is on it", ceil_to_whole_pixel(12.0005f), 12.0f},
      {"nearest 64th of a pixel", round_to_64th_pixel(10.3f), 659.0f / 64.0f},
      {"a 64th stays", round_to_64th_pixel(-0.015625f), -0.015625f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.expected) << c.name;
}

// The inline rounding must be std::round to the bit, or positions would move.
TEST(Units, RoundToWholePixelIsStdRound) {
  // 0.49999997f is the float just below a half: adding 0.5f gives 1, so flooring that sum would
  // round wrongly. From 8388608 (2^23) up, floats have no fraction.
  std::vector<float> values = {0.0f,      -0.0f,     0.5f,       -0.5f,      1.5f,        2.5f,       -2.5f,
                               0.49999997f, -0.49999997f, -0.3f, 8388607.5f, -8388607.5f, 8388608.0f, 1e30f,
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::denorm_min()};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-70000.0f, 70000.0f);
  for (int i = 0; i < 100000; ++i) values.push_back(spread(random));
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<float>(i) / 4.0f - 2500.0f);  // Halves and quarters.
  for (float v : values) {
    // Comparing bits tells -0.0f from 0.0f, which == treats as equal; std::round(-0.3f) is -0.0f.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(round_to_whole_pixel(v)), std::bit_cast<std::uint32_t>(std::round(v))) << v;
  }
  EXPECT_TRUE(std::isnan(round_to_whole_pixel(std::nanf(""))));
}

}  // namespace
}  // namespace painter_text
