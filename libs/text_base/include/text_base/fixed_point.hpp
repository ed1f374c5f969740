#pragma once
// Fixed-point numbers of the font libraries, one named function per conversion, so that no
// shift and no 64 or 65536 is written out by hand anywhere else:
// - 26.6: 1/64 units, FreeType's positions and sizes (FT_Pos, FT_F26Dot6). 96 is 1.5.
// - 16.16: 1/65536 units, FreeType's FT_Fixed (variation axes, matrices) and the HarfBuzz
//   scale and positions used with the scale set to the size in 16.16. 98304 is 1.5.
//
// From fixed point the conversion is a division by a power of two, exact as long as the integer
// fits the floating type's significand (24 bits for float, 53 for double); pick the type the
// caller computes in: from_26_6<float>(96) == 1.5f, from_16_16(98304) == 1.5 (double).
//
// To fixed point rounds to the nearest unit, halves away from zero (std::llround):
//   to_26_6(0.01) == 1 (0.64 units), to_26_6(1.5) == 96, to_26_6(0.0078125) == 1 (half a unit),
//   to_26_6(-0.0078125) == -1, to_16_16(400.0) == 26214400.
// A float argument widens exactly to double first, so a float is rounded as its exact value:
// to_26_6(0.01f) multiplies 0.0099999998f by 64, not 0.01.

#include <cmath>
#include <cstdint>

namespace text_base {

template <class Real = double>
constexpr Real from_26_6(std::int64_t value) {
  return static_cast<Real>(value) / Real{64};
}

inline std::int64_t to_26_6(double value) { return std::llround(value * 64.0); }

template <class Real = double>
constexpr Real from_16_16(std::int64_t value) {
  return static_cast<Real>(value) / Real{65536};
}

inline std::int64_t to_16_16(double value) { return std::llround(value * 65536.0); }

}  // namespace text_base
