// Path data and elliptical arcs, to absolute segments with cubic curves.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "values.hpp"

namespace svg_reader {
namespace {

using Kind = PathSegment::Kind;

// An elliptical arc in centre form: the unit circle's angles theta1 (start) and delta (sweep),
// scaled by the radii, rotated by phi and moved to the centre.
struct CentredArc {
  double cx, cy, rx, ry;
  double cos_phi, sin_phi;
  double theta1, delta;
};

// The centre form of the arc from (x0, y0) to (x, y); radii too small to reach the end point
// grow until they do. Nullopt when it is not finite.
std::optional<CentredArc> centre_form(double x0, double y0, double rx, double ry, double angle_degrees,
                                      bool large_arc, bool sweep, double x, double y) {
  const double phi = radians(angle_degrees);
  const double cos_phi = std::cos(phi);
  const double sin_phi = std::sin(phi);
  const double dx2 = (x0 - x) / 2;
  const double dy2 = (y0 - y) / 2;
  const double x1p = cos_phi * dx2 + sin_phi * dy2;
  const double y1p = -sin_phi * dx2 + cos_phi * dy2;
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  if (large_arc == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = cos_phi * cxp - sin_phi * cyp + (x0 + x) / 2;
  const double cy = sin_phi * cxp + cos_phi * cyp + (y0 + y) / 2;
  const auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!std::isfinite(delta) || !std::isfinite(theta1) || !std::isfinite(cx) || !std::isfinite(cy)) {
    return std::nullopt;
  }
  return CentredArc{cx, cy, rx, ry, cos_phi, sin_phi, theta1, delta};
}

// Appends the arc as one cubic curve per quarter turn or less, ending exactly at (x, y).
void append_cubic_pieces(std::vector<PathSegment>& out, const CentredArc& arc, double x, double y) {
  const int pieces = std::clamp(static_cast<int>(std::ceil(std::abs(arc.delta) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
  const double step = arc.delta / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  // A point (px, py) of the unit circle, scaled and rotated into place.
  const auto point = [&](double px, double py) {
    return std::array<double, 2>{arc.cx + arc.rx * px * arc.cos_phi - arc.ry * py * arc.sin_phi,
                                 arc.cy + arc.rx * px * arc.sin_phi + arc.ry * py * arc.cos_phi};
  };
  double t = arc.theta1;
  for (int i = 0; i < pieces; ++i) {
    const double t2 = t + step;
    const double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t2), s2 = std::sin(t2);
    const auto p1 = point(c1 - k * s1, s1 + k * c1);
    const auto p2 = point(c2 + k * s2, s2 - k * c2);
    const auto p3 = i + 1 == pieces ? std::array<double, 2>{x, y} : point(c2, s2);
    out.push_back({Kind::CubicTo, p1[0], p1[1], p2[0], p2[1], p3[0], p3[1]});
    t = t2;
  }
}

// Reads path data command by command. Each command's arguments are relative to `origin_`, the
// current point for lower-case commands and (0, 0) for upper-case ones.
class PathDataReader {
 public:
  explicit PathDataReader(std::string_view text) : s_(text) {}

  std::vector<PathSegment> read();

 private:
  struct Point {
    double x = 0, y = 0;
  };

  std::optional<double> number() {
    skip_comma_space(s_, pos_);
    return parse_number(s_, pos_);
  }
  std::optional<bool> flag() {
    skip_comma_space(s_, pos_);
    if (pos_ < s_.size() && (s_[pos_] == '0' || s_[pos_] == '1')) return s_[pos_++] == '1';
    return std::nullopt;
  }
  // One number pair relative to the origin.
  std::optional<Point> point() {
    const std::optional<double> x = number(), y = number();
    if (!x || !y) return std::nullopt;
    return Point{*x + origin_.x, *y + origin_.y};
  }
  // The previous control point mirrored through the current point when the previous command
  // was one of `kinds` (the smooth curves S and T), else the current point.
  Point reflected_control(std::string_view kinds) const {
    if (kinds.find(previous_) == std::string_view::npos) return current_;
    return {2 * current_.x - control_.x, 2 * current_.y - control_.y};
  }

  bool command(char upper);
  bool move_or_line(char upper);
  bool horizontal_or_vertical(char upper);
  bool cubic(char upper);
  bool quadratic(char upper);
  bool arc();
  void close();
  void line_to(Point end);
  void quadratic_to(Point control, Point end);

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<PathSegment> out_;
  Point origin_;
  Point current_;
  Point start_;    // of the subpath
  Point control_;  // the last control point, for S and T
  char previous_ = 0;
};

std::vector<PathSegment> PathDataReader::read() {
  char command_letter = 0;
  skip_space(s_, pos_);
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      command_letter = c;
      ++pos_;
    } else if (command_letter == 0 || command_letter == 'z' || command_letter == 'Z') {
      break;  // a number where no command repeats
    } else if (command_letter == 'M' || command_letter == 'm') {
      command_letter = command_letter == 'M' ? 'L' : 'l';  // numbers after a move are lines
    }
    if (previous_ == 0 && command_letter != 'M' && command_letter != 'm') break;  // must start with a move
    const bool relative = command_letter >= 'a';
    origin_ = relative ? current_ : Point{};
    const char upper = static_cast<char>(relative ? command_letter - 32 : command_letter);
    if (!command(upper)) break;
    previous_ = upper;
    skip_comma_space(s_, pos_);
  }
  return std::move(out_);
}

bool PathDataReader::command(char upper) {
  switch (upper) {
    case 'M': case 'L': return move_or_line(upper);
    case 'H': case 'V': return horizontal_or_vertical(upper);
    case 'C': case 'S': return cubic(upper);
    case 'Q': case 'T': return quadratic(upper);
    case 'A': return arc();
    case 'Z': close(); return true;
    default: return false;
  }
}

bool PathDataReader::move_or_line(char upper) {
  const std::optional<Point> end = point();
  if (!end) return false;
  if (upper == 'M') {
    start_ = *end;
    current_ = *end;
    control_ = *end;
    out_.push_back({Kind::MoveTo, 0, 0, 0, 0, end->x, end->y});
    return true;
  }
  line_to(*end);
  return true;
}

bool PathDataReader::horizontal_or_vertical(char upper) {
  const std::optional<double> v = number();
  if (!v) return false;
  Point end = current_;
  if (upper == 'H') {
    end.x = *v + origin_.x;
  } else {
    end.y = *v + origin_.y;
  }
  line_to(end);
  return true;
}

bool PathDataReader::cubic(char upper) {
  Point c1;
  if (upper == 'C') {
    const std::optional<Point> given = point();
    if (!given) return false;
    c1 = *given;
  } else {
    c1 = reflected_control("CS");
  }
  const std::optional<Point> c2 = point();
  if (!c2) return false;
  const std::optional<Point> end = point();
  if (!end) return false;
  out_.push_back({Kind::CubicTo, c1.x, c1.y, c2->x, c2->y, end->x, end->y});
  control_ = *c2;
  current_ = *end;
  return true;
}

bool PathDataReader::quadratic(char upper) {
  Point control;
  if (upper == 'Q') {
    const std::optional<Point> given = point();
    if (!given) return false;
    control = *given;
  } else {
    control = reflected_control("QT");
  }
  const std::optional<Point> end = point();
  if (!end) return false;
  quadratic_to(control, *end);
  return true;
}

bool PathDataReader::arc() {
  const std::optional<double> rx = number(), ry = number(), angle = number();
  if (!rx || !ry || !angle) return false;
  const std::optional<bool> large = flag(), sweep = flag();
  if (!large || !sweep) return false;
  const std::optional<Point> end = point();
  if (!end) return false;
  append_arc(out_, current_.x, current_.y, *rx, *ry, *angle, *large, *sweep, end->x, end->y);
  current_ = *end;
  control_ = *end;
  return true;
}

void PathDataReader::close() {
  out_.push_back({Kind::Close, 0, 0, 0, 0, start_.x, start_.y});
  current_ = start_;
  control_ = start_;
}

void PathDataReader::line_to(Point end) {
  out_.push_back({Kind::LineTo, 0, 0, 0, 0, end.x, end.y});
  current_ = end;
  control_ = end;
}

// The one conversion of a quadratic curve: the cubic's control points lie two thirds of the way
// from each end to the quadratic's control point.
void PathDataReader::quadratic_to(Point control, Point end) {
  const Point& from = current_;
  out_.push_back({Kind::CubicTo, from.x + 2.0 / 3 * (control.x - from.x), from.y + 2.0 / 3 * (control.y - from.y),
                  end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y), end.x, end.y});
  control_ = control;
  current_ = end;
}

}  // namespace

void append_arc(std::vector<PathSegment>& out, double x0, double y0, double rx, double ry,
                double angle_degrees, bool large_arc, bool sweep, double x, double y) {
  if (x0 == x && y0 == y) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  const std::optional<CentredArc> arc =
      rx == 0 || ry == 0 ? std::nullopt : centre_form(x0, y0, rx, ry, angle_degrees, large_arc, sweep, x, y);
  if (!arc) {
    out.push_back({Kind::LineTo, 0, 0, 0, 0, x, y});
    return;
  }
  append_cubic_pieces(out, *arc, x, y);
}

std::vector<PathSegment> parse_path_data(std::string_view s) { return PathDataReader(s).read(); }

}  // namespace svg_reader
