#include "quillfern_geom/pos2.hpp"

#include <array>
#include <string_view>

#include "json_reader/record.hpp"

namespace quillfern_geom {

namespace {
constexpr std::array<std::string_view, 2> FIELDS = {"x", "y"};
constexpr json_reader::StructShape SHAPE{"struct Pos2", FIELDS};
}  // namespace

bool read_pos2(json_reader::Reader& r, Pos2& out) {
  return json_reader::read_struct(r, SHAPE, [&](std::size_t field) {
    return r.read_f32(field == 0 ? out.x : out.y);
  });
}

}  // namespace quillfern_geom
