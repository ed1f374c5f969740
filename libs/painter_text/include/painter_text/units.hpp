#pragma once
// Unit conversions of the text engine: one named function per conversion, so that no 26.6 or
// 16.16 shift and no font-unit scale is written out by hand anywhere else.

#include <cmath>
#include <cstdint>

namespace painter_text {

// FreeType 26.6 fixed point (1/64 of a pixel) to a float: 96 -> 1.5.
constexpr float f26dot6_to_float(std::int64_t value) { return static_cast<float>(value) / 64.0f; }

// A float to 26.6 fixed point, rounded to nearest: 1.5 -> 96, 0.01 -> 1.
inline std::int64_t float_to_f26dot6(float value) { return std::llround(static_cast<double>(value) * 64.0); }

// FreeType 16.16 fixed point to a float: 98304 -> 1.5.
constexpr float f16dot16_to_float(std::int64_t value) { return static_cast<float>(value) / 65536.0f; }

// A float to 16.16 fixed point, rounded to nearest: 400.0 -> 26214400.
inline std::int64_t float_to_f16dot16(float value) { return std::llround(static_cast<double>(value) * 65536.0); }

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

// A length in points snapped to the nearest device pixel: at 4 pixels per point 1.3 -> 1.25.
inline float snap_to_pixel_grid(float points, float pixels_per_point) {
  return std::round(points * pixels_per_point) / pixels_per_point;
}

// A length in points rounded up to the next device pixel: at 4 pixels per point 1.26 -> 1.5.
// A value a thousandth of a pixel above the grid counts as on it (float noise, not ink).
inline float ceil_to_pixel_grid(float points, float pixels_per_point) {
  return std::ceil(points * pixels_per_point - 1e-3f) / pixels_per_point;
}

}  // namespace painter_text
