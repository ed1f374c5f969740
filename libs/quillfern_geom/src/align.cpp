/*
 * Reads an alignment as one of three variant names and an anchor as an array of two alignments,
 * with the shared record helpers doing the parsing.
 */
#include "quillfern_geom/align.hpp"

#include <string_view>

#include "json_reader/record.hpp"

namespace quillfern_geom {

namespace {
// The order must match the values of Align, because read_align casts the index of the name found:
// "Center" is at 1, which is Align::Center.
constexpr std::array<std::string_view, 3> NAMES = {"Min", "Center", "Max"};
constexpr std::string_view ANCHOR = "an array of length 2";
}  // namespace

bool read_align(json_reader::Reader& r, Align& out) {
  json_reader::Variant variant;
  if (!json_reader::begin_variant(r, NAMES, variant)) return false;
  if (variant.has_body && !json_reader::read_unit_body(r)) return false;
  out = static_cast<Align>(variant.index);
  return json_reader::end_variant(r, variant);
}

bool read_anchor(json_reader::Reader& r, Anchor& out) {
  return json_reader::read_fixed_array(r, 2, ANCHOR, [&](std::size_t i) { return read_align(r, out[i]); });
}

}  // namespace quillfern_geom
