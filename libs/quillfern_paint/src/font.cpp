/*
 * Reads a font and its family from JSON; read_font passes each field to its reader by index, and
 * read_font_family accepts a bare name or an object with one key.
 */
#include "quillfern_paint/font.hpp"

#include <array>
#include <string_view>

#include "json_reader/record.hpp"

namespace quillfern_paint {

namespace {
// The position of a name is cast straight to FontFamily::Kind, so this order must follow that
// enum.
constexpr std::array<std::string_view, 3> FAMILY_NAMES = {"Proportional", "Monospace", "Named"};
constexpr std::array<std::string_view, 2> FONT_FIELDS = {"size", "family"};
constexpr json_reader::StructShape FONT_SHAPE{"struct Font", FONT_FIELDS};
}  // namespace

bool read_font_family(json_reader::Reader& r, FontFamily& out) {
  json_reader::Variant variant;
  if (!json_reader::begin_variant(r, FAMILY_NAMES, variant)) return false;
  out.kind = static_cast<FontFamily::Kind>(variant.index);
  if (out.kind != FontFamily::Kind::Named) {
    // Drops a name left by an earlier read into the same object.
    out.name = SharedName();
    if (variant.has_body && !json_reader::read_unit_body(r)) return false;
    return json_reader::end_variant(r, variant);
  }
  if (!variant.has_body) return r.fail("invalid type: unit variant, expected newtype variant");
  const json_reader::Kind kind = r.peek();
  if (kind != json_reader::Kind::String) {
    // After a failed peek the reader already holds its diagnostic, so no second one is raised.
    return kind == json_reader::Kind::Failed ? false : r.fail_invalid_type("a string");
  }
  std::string_view name;
  if (!r.read_string(name)) return false;
  out.name = SharedName(std::string(name));
  return json_reader::end_variant(r, variant);
}

bool read_font(json_reader::Reader& r, Font& out) {
  return json_reader::read_struct(r, FONT_SHAPE, [&](std::size_t field) {
    return field == 0 ? r.read_f32(out.size) : read_font_family(r, out.family);
  });
}

}  // namespace quillfern_paint
