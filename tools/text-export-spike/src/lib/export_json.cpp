/*
 * Writes the rows and glyphs of one exported document as JSON, and reads back the part of it that
 * is needed for checking. The writer walks the kept rows and their glyph rows in parallel. The
 * reading side describes each object by a table of field names, and its callbacks get a field's
 * position in that table and fill the matching member. Every read function returns false on
 * failure and leaves the message in the shared Reader, so the first failure ends the whole read
 * and read_export_json returns its error.
 */
#include "text_export_spike/export_json.hpp"

#include <array>
#include <charconv>

#include "json_reader/record.hpp"
#include "text_export_spike/json_writer.hpp"

namespace text_export_spike {
namespace {

using json_reader::Kind;
using json_reader::Reader;
using json_reader::StructShape;

// The position of a name in these tables is the case number in the matching switch, and the last
// name falls to default. Reordering or adding names means changing the switch too. The order need
// not be the writer's: "text" is written first in a row but stands last in ROW_FIELDS.
constexpr std::array<std::string_view, 4> DOCUMENT_FIELDS = {"scale", "mode", "document", "rows"};
constexpr StructShape DOCUMENT_SHAPE{"struct Export", DOCUMENT_FIELDS};
constexpr std::array<std::string_view, 5> ROW_FIELDS = {"visible", "size", "unmapped", "glyphs", "text"};
constexpr StructShape ROW_SHAPE{"struct Row", ROW_FIELDS};
constexpr std::array<std::string_view, 4> GLYPH_FIELDS = {"index", "x", "advance", "text"};
constexpr StructShape GLYPH_SHAPE{"struct Glyph", GLYPH_FIELDS};
// read_mode takes the first name as Pinned and any other entry as Free, so a further name needs
// its own mapping there. export_json writes pin_name's result, which has to match these spellings
// to be readable.
constexpr std::array<std::string_view, 2> MODE_NAMES = {"Pinned", "Free"};

// Into a std::string or a glyph's text.
template <class Text>
bool read_text(Reader& r, Text& out) {
  const Kind kind = r.peek();
  // After Kind::Failed the reader already holds an error, so only false is returned; reporting a
  // wrong type here as well would be a second error for the same failure.
  if (kind != Kind::String) return kind == Kind::Failed ? false : r.fail_invalid_type("a string");
  std::string_view text;
  if (!r.read_string(text)) return false;
  out.assign(text);
  return true;
}

// Parses the number's own characters as an integer rather than going through a floating-point
// value, so large indexes stay exact.
bool read_index(Reader& r, std::size_t& out) {
  const Kind kind = r.peek();
  if (kind != Kind::Number) return kind == Kind::Failed ? false : r.fail_invalid_type("usize");
  json_reader::Number number;
  if (!r.read_number(number)) return false;
  const char* end = number.text.data() + number.text.size();
  const auto [p, error] = std::from_chars(number.text.data(), end, out);
  // The whole text must be consumed: "12" passes, while "1.5" stops at the point, "-1" is refused
  // for an unsigned type and a value too large for size_t gives a range error.
  if (!number.integer || error != std::errc{} || p != end) return r.fail("invalid value: expected usize");
  return true;
}

bool read_glyph(Reader& r, SvgGlyph& glyph) {
  return json_reader::read_struct(r, GLYPH_SHAPE, [&](std::size_t field) {
    switch (field) {
      case 0:
        return read_index(r, glyph.index);
      case 1:
        return r.read_f32(glyph.x);
      case 2:
        return r.read_f32(glyph.advance);
      default:
        return read_text(r, glyph.text);
    }
  });
}

bool read_row(Reader& r, ExportRow& row) {
  return json_reader::read_struct(r, ROW_SHAPE, [&](std::size_t field) {
    switch (field) {
      case 0:
        return read_text(r, row.visible);
      case 1:
        return r.read_f32(row.size);
      case 2:
        // The element is appended first and then filled in place. A failed read can leave an
        // incomplete element behind, which does no harm as read_export_json drops the whole
        // document on error.
        return json_reader::read_array(r, "a sequence", [&] { return read_index(r, row.unmapped.emplace_back()); });
      case 3:
        return json_reader::read_array(r, "a sequence", [&] { return read_glyph(r, row.glyphs.emplace_back()); });
      default:
        return r.skip_value();  // the painter's text: not needed for checking
    }
  });
}

bool read_mode(Reader& r, Pin& pin) {
  const Kind kind = r.peek();
  if (kind != Kind::String) return kind == Kind::Failed ? false : r.fail_invalid_type("a string");
  std::string_view name;
  if (!r.read_string(name)) return false;
  for (std::size_t i = 0; i < MODE_NAMES.size(); ++i) {
    if (name == MODE_NAMES[i]) {
      pin = i == 0 ? Pin::Pinned : Pin::Free;
      return true;
    }
  }
  return json_reader::fail_unknown_variant(r, r.offset(), name, MODE_NAMES);
}

}  // namespace

// glyph_rows runs parallel to kept and is indexed without a check, so it must have at least as
// many entries, in the same order.
std::string export_json(float scale, Pin pin, std::string_view document_name, std::span<const KeptRow> kept,
                        std::span<const GlyphRow> glyph_rows, const FontCoverage& coverage) {
  JsonWriter json;
  json.begin_object();
  json.field("scale", scale);
  json.field("mode", pin_name(pin));
  json.field("document", document_name);
  json.key("rows");
  json.begin_array();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Row& row = kept[i].row;
    const std::string_view visible = visible_text(row);
    json.begin_object();
    json.field("text", row.text);
    json.field("visible", visible);
    json.field("size", kept[i].size);
    json.key("glyph_left");
    json.begin_array();
    // The glyph edges are output only: they have no entry in ROW_FIELDS, and ExportRow gets no
    // values for them when the JSON is read back.
    for (const float x : row.glyph_left) json.number(x);
    json.end_array();
    json.key("glyph_right");
    json.begin_array();
    for (const float x : row.glyph_right) json.number(x);
    json.end_array();
    json.key("unmapped");
    json.begin_array();
    // The indexes count code points of the visible text, not bytes and not positions in "text". In
    // "aé☃" with only the snowman unmapped the result is [2], although its byte offset is 3.
    for (const std::size_t index : coverage.unmapped(visible)) json.number(std::uint64_t{index});
    json.end_array();
    json.key("glyphs");
    json.begin_array();
    for (const SvgGlyph& glyph : glyph_rows[i]) {
      json.begin_object();
      json.field("index", std::uint64_t{glyph.index});
      json.field("x", glyph.x);
      json.field("advance", glyph.advance);
      json.field("text", glyph.text);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
  return json.text();
}

ExportReadResult read_export_json(std::string_view json) {
  Reader r(json);
  ExportReadResult result;
  ExportDocument& doc = result.document;
  // finish is called only if the object was read, so an earlier error is not replaced by a later
  // one.
  const bool ok = json_reader::read_struct(r, DOCUMENT_SHAPE,
                                           [&](std::size_t field) {
                                             switch (field) {
                                               case 0:
                                                 return r.read_f32(doc.scale);
                                               case 1:
                                                 return read_mode(r, doc.pin);
                                               case 2:
                                                 return read_text(r, doc.document);
                                               default:
                                                 return json_reader::read_array(r, "a sequence", [&] {
                                                   return read_row(r, doc.rows.emplace_back());
                                                 });
                                             }
                                           }) &&
                  r.finish();
  // A fresh result is returned, so the caller never sees the rows that were read before the
  // failure.
  if (!ok) return {{}, r.error()};
  return result;
}

}  // namespace text_export_spike
