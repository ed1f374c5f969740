#include <gtest/gtest.h>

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

}  // namespace
}  // namespace painter_text
