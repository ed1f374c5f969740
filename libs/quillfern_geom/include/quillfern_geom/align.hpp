#pragma once
// Alignment of text against its rectangle or point, and the anchor pair made of two of them.

#include <array>
#include <cstdint>

#include "json_reader/reader.hpp"

namespace quillfern_geom {

enum class Align : std::uint8_t { Min = 0, Center = 1, Max = 2 };

// Two alignments, first element first, exactly as the file gives them.
using Anchor = std::array<Align, 2>;

// Reads "Min" / "Center" / "Max", or {"Min": null} and the like.
bool read_align(json_reader::Reader& r, Align& out);

// Reads an array of exactly two alignments.
bool read_anchor(json_reader::Reader& r, Anchor& out);

}  // namespace quillfern_geom
