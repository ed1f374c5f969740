#pragma once
// The font module: the embedded font, and the font records of a text operation.

#include <cstdint>
#include <span>

#include "quillfern_paint/font_size.hpp"

extern "C" const std::uint8_t quillfern_roboto_data[];

namespace quillfern_paint {

// The Roboto variable font, version 3.015 (family "Roboto", weight axis 100..900, width axis
// 75..100, default instance Regular), compiled into the program. Read-only and shared by the
// painter's engine, the SVG writer and the SVG reader.
inline constexpr std::span<const std::uint8_t> ROBOTO{quillfern_roboto_data, detail::ROBOTO_SIZE};

}  // namespace quillfern_paint
