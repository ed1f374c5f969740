#include "quillfern_paint/record.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "json_reader/record.hpp"

namespace quillfern_paint {

namespace {

using json_reader::Kind;
using json_reader::Reader;
using json_reader::StructShape;
using std::string_view;

constexpr std::array<string_view, 9> KIND_NAMES = {"Rect", "LineSegment", "Line", "Circle", "ConvexPolygon",
                                                   "Text", "RotatedText", "TextWrapped", "Image"};

constexpr std::array<string_view, 2> STROKE_FIELDS = {"width", "color"};
constexpr StructShape STROKE_SHAPE{"struct Stroke", STROKE_FIELDS};

constexpr std::array<string_view, 4> RECT_FIELDS = {"rect", "rounding", "fill", "stroke"};
constexpr std::array<string_view, 2> LINE_SEGMENT_FIELDS = {"points", "stroke"};
constexpr std::array<string_view, 2> LINE_FIELDS = {"points", "stroke"};
constexpr std::array<string_view, 4> CIRCLE_FIELDS = {"center", "radius", "fill", "stroke"};
constexpr std::array<string_view, 3> CONVEX_POLYGON_FIELDS = {"points", "fill", "stroke"};
constexpr std::array<string_view, 5> TEXT_FIELDS = {"rect", "anchor", "text", "font", "color"};
constexpr std::array<string_view, 6> ROTATED_TEXT_FIELDS = {"pos", "anchor", "text", "font", "color", "angle"};
constexpr std::array<string_view, 6> TEXT_WRAPPED_FIELDS = {"rect", "anchor", "text", "font", "color", "max_width"};
constexpr std::array<string_view, 2> IMAGE_FIELDS = {"rect", "hash"};

constexpr StructShape RECT_SHAPE{"struct variant DrawOp::Rect", RECT_FIELDS};
constexpr StructShape LINE_SEGMENT_SHAPE{"struct variant DrawOp::LineSegment", LINE_SEGMENT_FIELDS};
constexpr StructShape LINE_SHAPE{"struct variant DrawOp::Line", LINE_FIELDS};
constexpr StructShape CIRCLE_SHAPE{"struct variant DrawOp::Circle", CIRCLE_FIELDS};
constexpr StructShape CONVEX_POLYGON_SHAPE{"struct variant DrawOp::ConvexPolygon", CONVEX_POLYGON_FIELDS};
constexpr StructShape TEXT_SHAPE{"struct variant DrawOp::Text", TEXT_FIELDS};
constexpr StructShape ROTATED_TEXT_SHAPE{"struct variant DrawOp::RotatedText", ROTATED_TEXT_FIELDS};
constexpr StructShape TEXT_WRAPPED_SHAPE{"struct variant DrawOp::TextWrapped", TEXT_WRAPPED_FIELDS};
constexpr StructShape IMAGE_SHAPE{"struct variant DrawOp::Image", IMAGE_FIELDS};

bool read_text(Reader& r, std::string& out) {
  const Kind kind = r.peek();
  if (kind != Kind::String) return kind == Kind::Failed ? false : r.fail_invalid_type("a string");
  string_view text;
  if (!r.read_string(text)) return false;
  out.assign(text);
  return true;
}

// A list of points of any length (Line, ConvexPolygon).
bool read_points(Reader& r, std::vector<quillfern_geom::Pos2>& out) {
  return quillfern_geom::read_pos2_list(r, "a sequence", out);
}

// Exactly two points (LineSegment).
bool read_two_points(Reader& r, std::array<quillfern_geom::Pos2, 2>& out) {
  if (quillfern_geom::read_quick_pos2_pair(r, out)) return true;
  return json_reader::read_fixed_array(r, 2, "an array of length 2",
                                       [&](std::size_t i) { return quillfern_geom::read_pos2(r, out[i]); });
}

// Whether the points of lines, segments and polygons are kept or only checked (see
// visit_draw_list_texts).
enum class Points { Keep, Check };

bool read_points(Reader& r, std::vector<quillfern_geom::Pos2>& out, Points points) {
  return points == Points::Keep ? read_points(r, out) : quillfern_geom::check_pos2_list(r, "a sequence");
}

bool read_two_points(Reader& r, std::array<quillfern_geom::Pos2, 2>& out, Points points) {
  if (points == Points::Keep) return read_two_points(r, out);
  if (quillfern_geom::check_quick_pos2_pair(r)) return true;
  return json_reader::read_fixed_array(r, 2, "an array of length 2",
                                       [&](std::size_t) { return quillfern_geom::check_pos2(r); });
}

// The operation of kind T in `out`: the one already there, or a fresh one. Every field of an
// operation is required, so one read over an old operation of the same kind leaves nothing of it
// but the capacity of its vectors and strings, which a scratch operation reused for a whole file
// keeps from one operation of that kind to the next.
template <class T>
T& reuse_or_emplace(DrawOp& out) {
  if (T* v = std::get_if<T>(&out)) return *v;
  return out.emplace<T>();
}

bool read_body(Reader& r, std::size_t index, DrawOp& out, Points points) {
  using namespace quillfern_geom;
  switch (index) {
    case 0: {
      auto& v = reuse_or_emplace<op::Rect>(out);
      return json_reader::read_struct(r, RECT_SHAPE, [&](std::size_t field) {
        switch (field) {
          case 0: return read_rect(r, v.rect);
          case 1: return r.read_f32(v.rounding);
          case 2: return read_color(r, v.fill);
          default: return read_stroke(r, v.stroke);
        }
      });
    }
    case 1: {
      auto& v = reuse_or_emplace<op::LineSegment>(out);
      return json_reader::read_struct(r, LINE_SEGMENT_SHAPE, [&](std::size_t field) {
        return field == 0 ? read_two_points(r, v.points, points) : read_stroke(r, v.stroke);
      });
    }
    case 2: {
      auto& v = reuse_or_emplace<op::Line>(out);
      return json_reader::read_struct(r, LINE_SHAPE, [&](std::size_t field) {
        return field == 0 ? read_points(r, v.points, points) : read_stroke(r, v.stroke);
      });
    }
    case 3: {
      auto& v = reuse_or_emplace<op::Circle>(out);
      return json_reader::read_struct(r, CIRCLE_SHAPE, [&](std::size_t field) {
        switch (field) {
          case 0: return read_pos2(r, v.center);
          case 1: return r.read_f32(v.radius);
          case 2: return read_color(r, v.fill);
          default: return read_stroke(r, v.stroke);
        }
      });
    }
    case 4: {
      auto& v = reuse_or_emplace<op::ConvexPolygon>(out);
      return json_reader::read_struct(r, CONVEX_POLYGON_SHAPE, [&](std::size_t field) {
        switch (field) {
          case 0: return read_points(r, v.points, points);
          case 1: return read_color(r, v.fill);
          default: return read_stroke(r, v.stroke);
        }
      });
    }
    case 5: {
      auto& v = reuse_or_emplace<op::Text>(out);
      return json_reader::read_struct(r, TEXT_SHAPE, [&](std::size_t field) {
        switch (field) {
          case 0: return read_rect(r, v.rect);
          case 1: return read_anchor(r, v.anchor);
          case 2: return read_text(r, v.text);
          case 3: return read_font(r, v.font);
          default: return read_color(r, v.color);
        }
      });
    }
    case 6: {
      auto& v = reuse_or_emplace<op::RotatedText>(out);
      return json_reader::read_struct(r, ROTATED_TEXT_SHAPE, [&](std::size_t field) {
        switch (field) {
          case 0: return read_pos2(r, v.pos);
          case 1: return read_anchor(r, v.anchor);
          case 2: return read_text(r, v.text);
          case 3: return read_font(r, v.font);
          case 4: return read_color(r, v.color);
          default: return r.read_f32(v.angle);
        }
      });
    }
    case 7: {
      auto& v = reuse_or_emplace<op::TextWrapped>(out);
      return json_reader::read_struct(r, TEXT_WRAPPED_SHAPE, [&](std::size_t field) {
        switch (field) {
          case 0: return read_rect(r, v.rect);
          case 1: return read_anchor(r, v.anchor);
          case 2: return read_text(r, v.text);
          case 3: return read_font(r, v.font);
          case 4: return read_color(r, v.color);
          default: return r.read_f32(v.max_width);
        }
      });
    }
    default: {
      auto& v = reuse_or_emplace<op::Image>(out);
      return json_reader::read_struct(r, IMAGE_SHAPE, [&](std::size_t field) {
        return field == 0 ? read_rect(r, v.rect) : quillfern_doc::read_hash(r, v.hash);
      });
    }
  }
}

// The shortest operation: {"Line":[[],[0,[0,0,0,0]]]}.
constexpr std::size_t SHORTEST_OPERATION = 27;

// A guess at the number of operations, so that the list is allocated once at its size: growing
// would hold the old and the new list at once (3 MB more at the peak of a drift run) and move
// every operation about once. Recorded draw lists hold one operation a line, so the guess is the
// number of lines that start with '{' (plus one for an operation on the first line). It never
// exceeds what the text can hold, one operation per SHORTEST_OPERATION bytes, and text laid out
// otherwise only makes the list grow: 200 MB of blank lines (which once reserved ~1.3 GB from
// their line count) or of spaces give 1, one operation a line with its nested objects on lines of
// their own gives too many but within that bound.
std::size_t expected_op_count(std::string_view text) {
  // memchr jumps from line to line far faster than a byte loop over the whole text.
  std::size_t lines = 1;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (const void* line_feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    p = static_cast<const char*>(line_feed) + 1;
    lines += p != end && *p == '{';
  }
  return std::min(lines, text.size() / SHORTEST_OPERATION);
}

}  // namespace

namespace {

// The longest compact colour, "[255,255,255,255]", and the eight-byte load at its last component.
constexpr std::size_t QUICK_COLOR_LOOKAHEAD = 24;

// The compact form of a colour, [a,b,c,d] with no white space and every component in the quick
// form of json_reader::scan_quick_u8, at `start`, which must hold QUICK_COLOR_LOOKAHEAD bytes.
// Returns its length, or 0 for anything else. It is read without the reader's array steps and a
// read_u8 call per component (callgrind, t2_drift: the three reads of the world draw list, 67 k
// colours, take 294.2 M -> 276.1 M instructions).
std::size_t scan_quick_color(const char* const start, Color& out) {
  if (*start != '[') return 0;
  const char* p = start + 1;
  Color color;
  for (std::size_t i = 0; i != 4; ++i) {
    const unsigned n = json_reader::scan_quick_u8(p, color.components[i]);
    if (n == 0 || p[n] != (i == 3 ? ']' : ',')) return 0;
    p += n + 1;
  }
  out = color;
  return static_cast<std::size_t>(p - start);
}

// The compact forms of a stroke, {"width":N,"color":C} and [N,C], with no white space, the width
// in the quick form of json_reader::scan_quick_f32 and the colour in that of scan_quick_color, at
// `start`, which must hold QUICK_STROKE_LOOKAHEAD bytes. Returns its length, or 0 for anything
// else. Every operation but text and images has a stroke; read so rather than as a record with
// keys, the three reads of the world draw list, 48 k strokes, take 268.8 M -> 260.4 M
// instructions (callgrind, t2_drift).
constexpr std::size_t QUICK_STROKE_LOOKAHEAD = 64;  // 9 + a 16-byte number + 9 + 24

std::size_t scan_quick_stroke(const char* const start, Stroke& out) {
  const bool object = *start == '{';
  if (object ? std::memcmp(start, R"({"width":)", 9) != 0 : *start != '[') return 0;
  const char* p = start + (object ? 9 : 1);
  float width = 0.0f;
  std::size_t n = json_reader::scan_quick_f32({p, json_reader::QUICK_F32_LOOKAHEAD}, width);
  if (n == 0) return 0;
  p += n;
  if (object ? std::memcmp(p, R"(,"color":)", 9) != 0 : *p != ',') return 0;
  p += object ? 9 : 1;
  Color color;
  n = scan_quick_color(p, color);
  if (n == 0) return 0;
  p += n;
  if (*p != (object ? '}' : ']')) return 0;
  out = Stroke{width, color};
  return static_cast<std::size_t>(p + 1 - start);
}

// Reads a record by its quick scan, which looks at up to `lookahead` bytes, when the text matches
// it and its `levels` of containers are allowed here. Anything else returns false with nothing
// consumed, and the general reading, diagnostics and all, takes over from the same place.
template <class T, class Scan>
bool read_quick(Reader& r, std::size_t levels, std::size_t lookahead, Scan scan, T& out) {
  const string_view text = r.rest();
  if (text.size() < lookahead || !r.can_nest(levels)) return false;
  const std::size_t n = scan(text.data(), out);
  if (n == 0) return false;
  r.consume(n);
  return true;
}

}  // namespace

bool read_color(Reader& r, Color& out) {
  if (read_quick(r, 1, QUICK_COLOR_LOOKAHEAD, scan_quick_color, out)) return true;
  return json_reader::read_fixed_array(r, 4, "an array of length 4",
                                       [&](std::size_t i) { return r.read_u8(out.components[i]); });
}

bool read_stroke(Reader& r, Stroke& out) {
  if (read_quick(r, 2, QUICK_STROKE_LOOKAHEAD, scan_quick_stroke, out)) return true;
  return json_reader::read_struct(r, STROKE_SHAPE, [&](std::size_t field) {
    return field == 0 ? r.read_f32(out.width) : read_color(r, out.color);
  });
}

namespace {

bool read_draw_op(Reader& r, DrawOp& out, Points points) {
  json_reader::Variant variant;
  if (!json_reader::begin_variant(r, KIND_NAMES, variant)) return false;
  if (!variant.has_body) return r.fail("invalid type: unit variant, expected struct variant");
  return read_body(r, variant.index, out, points) && json_reader::end_variant(r, variant);
}

}  // namespace

bool read_draw_op(Reader& r, DrawOp& out) { return read_draw_op(r, out, Points::Keep); }

namespace {

// The one reading loop over a draw list's operations. `sink.slot()` gives the operation to read
// the next one into, `sink.take()` receives it once read; `sink.start(text)` runs when the text
// is found to hold an array. Returns the diagnostic of the first problem, or nothing.
template <Points POINTS, class Sink>
std::string read_operations(std::string_view text, Sink& sink) {
  Reader r(text);
  const Kind kind = r.peek();
  if (kind == Kind::Array) {
    r.begin_array();
    sink.start(text);
    while (r.next_element()) {
      DrawOp& operation = sink.slot();
      if (!read_draw_op(r, operation, POINTS)) break;
      sink.take(operation);
    }
    r.finish();
  } else if (kind != Kind::Failed) {
    r.fail_invalid_type("a sequence");
  }
  return r.failed() ? std::string(r.error()) : std::string();
}

}  // namespace

DrawListResult read_draw_list(std::string_view text) {
  struct Sink {
    std::vector<DrawOp>& ops;
    void start(std::string_view all) { ops.reserve(expected_op_count(all)); }
    DrawOp& slot() { return ops.emplace_back(); }
    void take(const DrawOp&) {}
  };
  DrawListResult result;
  Sink sink{result.ops};
  result.error = read_operations<Points::Keep>(text, sink);
  if (!result.ok()) result.ops = {};
  return result;
}

namespace {

bool is_text(const DrawOp& operation) {
  return std::holds_alternative<op::Text>(operation) || std::holds_alternative<op::RotatedText>(operation) ||
         std::holds_alternative<op::TextWrapped>(operation);
}

// Reads every operation into one scratch operation and hands it to `visit` with its index in the
// list: every one, or (with POINTS == Points::Check) only the text operations.
template <Points POINTS>
std::string visit_operations(std::string_view text, const std::function<void(std::size_t, const DrawOp&)>& visit) {
  struct Sink {
    const std::function<void(std::size_t, const DrawOp&)>& visit;
    DrawOp scratch;
    std::size_t index = 0;
    void start(std::string_view) {}
    DrawOp& slot() { return scratch; }
    void take(const DrawOp& operation) {
      if (POINTS == Points::Keep || is_text(operation)) visit(index, operation);
      ++index;
    }
  };
  Sink sink{visit, {}};
  return read_operations<POINTS>(text, sink);
}

}  // namespace

std::string visit_draw_list(std::string_view text, const std::function<void(const DrawOp&)>& visit) {
  return visit_operations<Points::Keep>(text, [&](std::size_t, const DrawOp& operation) { visit(operation); });
}

std::string visit_draw_list_texts(std::string_view text, const std::function<void(const DrawOp&)>& visit) {
  return visit_operations<Points::Check>(text, [&](std::size_t, const DrawOp& operation) { visit(operation); });
}

std::string visit_draw_list_texts(std::string_view text,
                                  const std::function<void(std::size_t index, const DrawOp&)>& visit) {
  return visit_operations<Points::Check>(text, visit);
}

}  // namespace quillfern_paint
