// The basic shapes, as absolute segments in their user space.

#include <algorithm>

#include "reader.hpp"
#include "values.hpp"

namespace svg_reader {
namespace {

using Kind = PathSegment::Kind;

PathSegment move_to(double x, double y) { return {Kind::MoveTo, 0, 0, 0, 0, x, y}; }
PathSegment line_to(double x, double y) { return {Kind::LineTo, 0, 0, 0, 0, x, y}; }
PathSegment close_at(double x, double y) { return {Kind::Close, 0, 0, 0, 0, x, y}; }

struct Radii {
  double rx, ry;
};

// The `rx` and `ry` of a rect or an ellipse: a missing or negative one takes the other's value,
// so rx="5" alone gives 5 and 5; negative when both are missing.
Radii radii(const Attrs& attrs, const ElementLengths& lengths) {
  Radii r{lengths.x(attrs.rx, -1), lengths.y(attrs.ry, -1)};
  if (r.rx < 0) r.rx = r.ry;
  if (r.ry < 0) r.ry = r.rx;
  return r;
}

// A rect, its corners rounded by quarter ellipses of at most half its width and height.
std::vector<PathSegment> rect(const Attrs& attrs, const ElementLengths& lengths) {
  const double x = lengths.x(attrs.x), y = lengths.y(attrs.y);
  const double w = lengths.x(attrs.width), h = lengths.y(attrs.height);
  if (!(w > 0 && h > 0)) return {};
  Radii r = radii(attrs, lengths);
  const double rx = std::clamp(r.rx, 0.0, w / 2);
  const double ry = std::clamp(r.ry, 0.0, h / 2);
  std::vector<PathSegment> segments;
  if (rx > 0 && ry > 0) {
    segments.push_back(move_to(x + rx, y));
    segments.push_back(line_to(x + w - rx, y));
    append_arc(segments, x + w - rx, y, rx, ry, 0, false, true, x + w, y + ry);
    segments.push_back(line_to(x + w, y + h - ry));
    append_arc(segments, x + w, y + h - ry, rx, ry, 0, false, true, x + w - rx, y + h);
    segments.push_back(line_to(x + rx, y + h));
    append_arc(segments, x + rx, y + h, rx, ry, 0, false, true, x, y + h - ry);
    segments.push_back(line_to(x, y + ry));
    append_arc(segments, x, y + ry, rx, ry, 0, false, true, x + rx, y);
  } else {
    segments.push_back(move_to(x, y));
    segments.push_back(line_to(x + w, y));
    segments.push_back(line_to(x + w, y + h));
    segments.push_back(line_to(x, y + h));
  }
  segments.push_back(close_at(x, y));
  return segments;
}

// A circle or an ellipse: two half arcs from its rightmost point.
std::vector<PathSegment> ellipse(double cx, double cy, Radii r) {
  if (!(r.rx > 0 && r.ry > 0)) return {};
  std::vector<PathSegment> segments{move_to(cx + r.rx, cy)};
  append_arc(segments, cx + r.rx, cy, r.rx, r.ry, 0, false, true, cx - r.rx, cy);
  append_arc(segments, cx - r.rx, cy, r.rx, r.ry, 0, false, true, cx + r.rx, cy);
  segments.push_back(close_at(cx + r.rx, cy));
  return segments;
}

// A polyline or polygon: an invalid entry ends the list, the points before it still count, and
// an odd last number is dropped; fewer than two points draw nothing.
std::vector<PathSegment> polyline(std::string_view points, bool closed) {
  std::size_t pos = 0;
  std::vector<double> values;
  skip_comma_space(points, pos);
  while (pos < points.size()) {
    std::optional<double> v = parse_number(points, pos);
    if (!v) break;
    values.push_back(*v);
    skip_comma_space(points, pos);
  }
  if (values.size() < 4) return {};
  std::vector<PathSegment> segments{move_to(values[0], values[1])};
  for (std::size_t i = 2; i + 1 < values.size(); i += 2) segments.push_back(line_to(values[i], values[i + 1]));
  if (closed) segments.push_back(close_at(values[0], values[1]));
  return segments;
}

}  // namespace

std::optional<std::vector<PathSegment>> shape_segments(std::string_view name, const Attrs& attrs,
                                                       const ElementLengths& lengths) {
  if (name == "path") return parse_path_data(attrs.d);
  if (name == "rect") return rect(attrs, lengths);
  if (name == "circle") {
    const double r = lengths.diagonal(attrs.r);
    return ellipse(lengths.x(attrs.cx), lengths.y(attrs.cy), {r, r});
  }
  if (name == "ellipse") return ellipse(lengths.x(attrs.cx), lengths.y(attrs.cy), radii(attrs, lengths));
  if (name == "line") {
    return std::vector<PathSegment>{move_to(lengths.x(attrs.x1), lengths.y(attrs.y1)),
                                    line_to(lengths.x(attrs.x2), lengths.y(attrs.y2))};
  }
  if (name == "polyline" || name == "polygon") return polyline(attrs.points, name == "polygon");
  return std::nullopt;
}

}  // namespace svg_reader
