#pragma once
// An axis-aligned rectangle given by two corners. Nothing orders them: min may lie beyond max.

#include "json_reader/reader.hpp"
#include "quillfern_geom/pos2.hpp"

namespace quillfern_geom {

struct Rect {
  Pos2 min;
  Pos2 max;

  bool operator==(const Rect&) const = default;
};

// Reads {"min": Pos2, "max": Pos2} or [min, max]; each corner in either shape of a Pos2.
bool read_rect(json_reader::Reader& r, Rect& out);

}  // namespace quillfern_geom
