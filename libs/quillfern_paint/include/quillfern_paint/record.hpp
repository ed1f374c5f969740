#pragma once
// The application's recorded paint operations (DrawOp), the stroke and colour records they use,
// and the reader of a whole draw-list file.
//
// JSON form of one operation: an object with exactly one key, the kind's name, whose value is
// the body: an object of the kind's fields (any order, all required, other keys skipped) or an
// array of the field values in declaration order. For example, the same text operation twice:
//   {"Text": {"rect": {"min": [0, 0], "max": [10, 5]}, "anchor": ["Min", "Center"],
//             "text": "Hi", "font": {"size": 14, "family": "Proportional"}, "color": [0, 0, 0, 255]}}
//   {"Text": [[[0, 0], [10, 5]], ["Min", "Center"], "Hi", [14, "Proportional"], [0, 0, 0, 255]]}

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json_reader/reader.hpp"
#include "quillfern_doc/hash.hpp"
#include "quillfern_geom/align.hpp"
#include "quillfern_geom/pos2.hpp"
#include "quillfern_geom/rect.hpp"
#include "quillfern_paint/font.hpp"

namespace quillfern_paint {

// Four 8-bit components in the order written; nothing here gives them a channel meaning.
struct Color {
  std::array<std::uint8_t, 4> components{};

  bool operator==(const Color&) const = default;
};

struct Stroke {
  float width = 0.0f;
  Color color;

  bool operator==(const Stroke&) const = default;
};

// The kind of content an image operation's hash names.
struct ImageBytes;
using ImageHash = quillfern_doc::Hash<ImageBytes>;

// The nine kinds of operation, in declaration order (DrawOp's index tells them apart).
namespace op {

struct Rect {
  quillfern_geom::Rect rect;
  float rounding = 0.0f;
  Color fill;
  Stroke stroke;
  bool operator==(const Rect&) const = default;
};

struct LineSegment {
  std::array<quillfern_geom::Pos2, 2> points{};
  Stroke stroke;
  bool operator==(const LineSegment&) const = default;
};

struct Line {
  std::vector<quillfern_geom::Pos2> points;  // any number, none included
  Stroke stroke;
  bool operator==(const Line&) const = default;
};

struct Circle {
  quillfern_geom::Pos2 center;
  float radius = 0.0f;
  Color fill;
  Stroke stroke;
  bool operator==(const Circle&) const = default;
};

struct ConvexPolygon {
  std::vector<quillfern_geom::Pos2> points;  // neither count nor convexity is checked
  Color fill;
  Stroke stroke;
  bool operator==(const ConvexPolygon&) const = default;
};

struct Text {
  quillfern_geom::Rect rect;
  quillfern_geom::Anchor anchor{};
  std::string text;  // as the file gives it after unescaping
  Font font;
  Color color;
  bool operator==(const Text&) const = default;
};

struct RotatedText {
  quillfern_geom::Pos2 pos;
  quillfern_geom::Anchor anchor{};
  std::string text;
  Font font;
  Color color;
  float angle = 0.0f;
  bool operator==(const RotatedText&) const = default;
};

struct TextWrapped {
  quillfern_geom::Rect rect;
  quillfern_geom::Anchor anchor{};
  std::string text;
  Font font;
  Color color;
  float max_width = 0.0f;
  bool operator==(const TextWrapped&) const = default;
};

struct Image {
  quillfern_geom::Rect rect;
  ImageHash hash;
  bool operator==(const Image&) const = default;
};

}  // namespace op

// Indices 0..8: Rect, LineSegment, Line, Circle, ConvexPolygon, Text, RotatedText, TextWrapped,
// Image.
using DrawOp = std::variant<op::Rect, op::LineSegment, op::Line, op::Circle, op::ConvexPolygon, op::Text,
                            op::RotatedText, op::TextWrapped, op::Image>;

// Reads an array of exactly four integers from 0 to 255.
bool read_color(json_reader::Reader& r, Color& out);

// Reads {"width": .., "color": ..} (any key order, other keys skipped) or [width, color].
bool read_stroke(json_reader::Reader& r, Stroke& out);

// Reads one operation (see the top of this file). Diagnostics of its own:
//   "unknown variant `{}`, expected one of `Rect`, `LineSegment`, ..., `Image`"
//   "invalid type: unit variant, expected struct variant"   (a kind's name alone, as a string)
//   "invalid type: {found}, expected struct variant DrawOp::Circle"   (a body of another kind)
//   "invalid length {found}, expected struct variant DrawOp::Circle with 4 elements"
bool read_draw_op(json_reader::Reader& r, DrawOp& out);

// The operations of a draw list in file order, or the diagnostic of the first problem
// ("{diagnostic} at line {} column {}") and no operations.
struct DrawListResult {
  std::vector<DrawOp> ops;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};

// Reads the complete text of a draw-list file: one JSON array of operations, white space
// around it allowed. Another top-level value fails with "invalid type: {found}, expected a
// sequence"; anything after the array with the reader's "trailing characters".
DrawListResult read_draw_list(std::string_view text);

// Reads a draw-list file as read_draw_list does, with the same checks and diagnostics, but keeps
// no list: each operation is handed to `visit` in file order as soon as it is read. It lives in
// one scratch operation reused for the next, so it is valid only during the call. Operations
// handed over before a problem stay handed over. Returns the diagnostic, or nothing.
std::string visit_draw_list(std::string_view text, const std::function<void(const DrawOp&)>& visit);

// As visit_draw_list, with the same checks and diagnostics, but only the text operations (Text,
// RotatedText, TextWrapped) are handed to `visit`. The points of lines, segments and polygons are
// checked and dropped without being converted to numbers, which is most of a drawing's reading.
std::string visit_draw_list_texts(std::string_view text, const std::function<void(const DrawOp&)>& visit);

// The same, handing over each text operation with its index in the list (counting every
// operation from 0, so that `[{"Circle": ...}, {"Text": ...}]` hands over the text at index 1).
std::string visit_draw_list_texts(std::string_view text,
                                  const std::function<void(std::size_t index, const DrawOp&)>& visit);

}  // namespace quillfern_paint
