#pragma once
// A point in the drawing's coordinates.

#include <string_view>
#include <vector>

#include "json_reader/reader.hpp"

namespace quillfern_geom {

struct Pos2 {
  float x = 0.0f;
  float y = 0.0f;

  bool operator==(const Pos2&) const = default;
};

// Reads {"x": .., "y": ..} (any key order, other keys skipped) or [x, y]; either coordinate is
// any JSON number, taken as the nearest 32-bit float.
bool read_pos2(json_reader::Reader& r, Pos2& out);

// Reads an array of any number of points into `out` (cleared first), each as read_pos2 reads it;
// another kind of value fails with "invalid type: {found}, expected {expected}".
bool read_pos2_list(json_reader::Reader& r, std::string_view expected, std::vector<Pos2>& out);

}  // namespace quillfern_geom
