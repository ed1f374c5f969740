/*
 * Reads a rectangle by passing each corner to read_pos2, so the two corners may be written in
 * different shapes.
 */
#include "quillfern_geom/rect.hpp"

#include <array>
#include <string_view>

#include "json_reader/record.hpp"

namespace quillfern_geom {

namespace {
// The order sets the field index that read_rect tests: 0 is min, 1 is max.
constexpr std::array<std::string_view, 2> FIELDS = {"min", "max"};
constexpr json_reader::StructShape SHAPE{"struct Rect", FIELDS};
}  // namespace

bool read_rect(json_reader::Reader& r, Rect& out) {
  return json_reader::read_struct(r, SHAPE, [&](std::size_t field) {
    return read_pos2(r, field == 0 ? out.min : out.max);
  });
}

}  // namespace quillfern_geom
