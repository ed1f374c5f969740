#pragma once
// Unit conversions of the text engine: one named function per conversion, so that no font-unit
// scale and no pixel-grid rounding is written out by hand anywhere else. The font libraries'
// 26.6 and 16.16 fixed point goes through text_base/fixed_point.hpp.

#include <cmath>
#include <cstdint>

namespace painter_text {

// A length in font units to points at a font size in points: 1024 units of a 2048-unit em at
// 10 pt is 5 pt.
constexpr float font_units_to_points(float value, int units_per_em, float size) {
  return units_per_em > 0 ? value * size / static_cast<float>(units_per_em) : 0.0f;
}

// A length in font units to device pixels at a device pixel size (font size x pixels per point).
constexpr float font_units_to_pixels(float value, int units_per_em, float pixel_size) {
  return units_per_em > 0 ? value * pixel_size / static_cast<float>(units_per_em) : 0.0f;
}

// Points to device pixels and back at a display scale.
constexpr float points_to_pixels(float points, float pixels_per_point) { return points * pixels_per_point; }
constexpr float pixels_to_points(float pixels, float pixels_per_point) { return pixels / pixels_per_point; }

// How far above the pixel grid a length may lie and still count as on it, in device pixels: a
// thousandth of a pixel is float noise, not ink.
inline constexpr float GRID_TOLERANCE = 1e-3f;

// A length in device pixels rounded to the nearest whole pixel, halves away from zero: exactly
// std::round (2.5 -> 3, -2.5 -> -3, -0.3 -> -0, infinities and NaN unchanged), without its call
// into the maths library, which the compiler does not inline. Speed only: the layout rounds
// every glyph's x and baseline.
inline float round_to_whole_pixel(float pixels) {
  if (!(std::fabs(pixels) < 8388608.0f)) return pixels;  // 2^23 and above are whole; NaN.
  const float truncated = static_cast<float>(static_cast<std::int32_t>(pixels));
  const float rounded = std::fabs(pixels - truncated) >= 0.5f ? truncated + std::copysign(1.0f, pixels) : truncated;
  return std::copysign(rounded, pixels);
}

// A length in device pixels rounded up to a whole pixel, within GRID_TOLERANCE:
// 12.4 -> 13, 12.0005 -> 12.
inline float ceil_to_whole_pixel(float pixels) { return std::ceil(pixels - GRID_TOLERANCE); }

// A length in device pixels rounded to the nearest 1/64 pixel, the grid of FreeType's 26.6 fixed
// point: 10.3 -> 10.296875 (659/64). Line heights are kept on it, so that sums of them are exact.
// Done in float, not through text_base::to_26_6, so that an infinite height stays infinite.
inline float round_to_64th_pixel(float pixels) { return round_to_whole_pixel(pixels * 64.0f) / 64.0f; }

// A length in points snapped to the nearest device pixel: at 4 pixels per point 1.3 -> 1.25.
inline float snap_to_pixel_grid(float points, float pixels_per_point) {
  return round_to_whole_pixel(points * pixels_per_point) / pixels_per_point;
}

// A length in points rounded up to the next device pixel (see ceil_to_whole_pixel): at 4 pixels
// per point 1.26 -> 1.5, 12.25 -> 12.25.
inline float ceil_to_pixel_grid(float points, float pixels_per_point) {
  return ceil_to_whole_pixel(points * pixels_per_point) / pixels_per_point;
}

}  // namespace painter_text
