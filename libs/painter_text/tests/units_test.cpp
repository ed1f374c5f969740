#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "painter_text/units.hpp"

namespace painter_text {
namespace {

TEST(Units, FixedPointAndFontUnits) {
  struct Case {
    const char* name;
    float got;
    float expected;
  };
  const std::vector<Case> cases = {
      {"26.6 to float", f26dot6_to_float(96), 1.5f},
      {"negative 26.6", f26dot6_to_float(-32), -0.5f},
      {"float to 26.6 rounds", static_cast<float>(float_to_f26dot6(0.01f)), 1.0f},
      {"16.16 to float", f16dot16_to_float(98304), 1.5f},
      {"float to 16.16", static_cast<float>(float_to_f16dot16(400.0f)), 26214400.0f},
      {"half an em in points", font_units_to_points(1024.0f, 2048, 10.0f), 5.0f},
      {"no em", font_units_to_points(1024.0f, 0, 10.0f), 0.0f},
      {"font units to pixels", font_units_to_pixels(2048.0f, 2048, 56.0f), 56.0f},
      {"snap to a quarter point", snap_to_pixel_grid(1.3f, 4.0f), 1.25f},
      {"ceil to a quarter point", ceil_to_pixel_grid(1.26f, 4.0f), 1.5f},
      {"ceil keeps a value on the grid", ceil_to_pixel_grid(12.25f, 4.0f), 12.25f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.expected) << c.name;
}

}  // namespace
}  // namespace painter_text
