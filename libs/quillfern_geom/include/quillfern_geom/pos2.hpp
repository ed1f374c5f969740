#pragma once
// A point in the drawing's coordinates.

#include <array>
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

// Reads the compact form of exactly two points, "[P,P]" with no white space and each point in
// the compact form that read_pos2 reads quickest ({"x":N,"y":N} or [N,N], short decimals). Anything
// else returns false with nothing consumed, for the caller's general reading to take over from the
// same place. check_quick_pos2_pair does the same and keeps nothing.
bool read_quick_pos2_pair(json_reader::Reader& r, std::array<Pos2, 2>& out);
bool check_quick_pos2_pair(json_reader::Reader& r);

// Reads a point as read_pos2 does, with the same checks and diagnostics, and keeps nothing of it.
bool check_pos2(json_reader::Reader& r);

// Reads such an array as read_pos2_list does, with the same checks and diagnostics, and keeps
// nothing of it: for readers that only need to know that the points are valid.
bool check_pos2_list(json_reader::Reader& r, std::string_view expected);

}  // namespace quillfern_geom
