// Parsers of SVG attribute values.

#include "values.hpp"

#include <fast_float/fast_float.h>

#include <cmath>
#include <numbers>

#include "ascii.hpp"

namespace svg_reader {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_space(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && is_space(s[pos])) ++pos;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

Transform Transform::rotate(double degrees) {
  const double r = radians(degrees);
  const double cos = std::cos(r);
  const double sin = std::sin(r);
  return {cos, sin, -sin, cos, 0, 0};
}

std::optional<double> parse_number(std::string_view s, std::size_t& pos) {
  std::size_t i = pos;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  bool any_digit = i > digits_start;
  if (i < s.size() && s[i] == '.') {
    const std::size_t fraction_start = ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
    any_digit = any_digit || i > fraction_start;
  }
  if (!any_digit) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && is_digit(s[j])) {
      while (j < s.size() && is_digit(s[j])) ++j;
      i = j;
    }
  }
  std::size_t start = pos;
  if (s[start] == '+') ++start;
  double value = 0;
  const auto result = fast_float::from_chars(s.data() + start, s.data() + i, value);
  if (result.ec != std::errc() || result.ptr != s.data() + i || !std::isfinite(value)) {
    return std::nullopt;
  }
  pos = i;
  return value;
}

void skip_comma_space(std::string_view s, std::size_t& pos) {
  skip_space(s, pos);
  if (pos < s.size() && s[pos] == ',') {
    ++pos;
    skip_space(s, pos);
  }
}

double to_user_units(Length length, const LengthBase& base) {
  switch (length.unit) {
    case Unit::None:
    case Unit::Px: return length.value;
    case Unit::Pt: return length.value * 4.0 / 3.0;
    case Unit::Pc: return length.value * 16.0;
    case Unit::Mm: return length.value * 96.0 / 25.4;
    case Unit::Cm: return length.value * 96.0 / 2.54;
    case Unit::In: return length.value * 96.0;
    case Unit::Em: return length.value * base.font_size;
    case Unit::Ex: return length.value * base.font_size / 2.0;
    case Unit::Percent: return length.value * base.percent_of / 100.0;
  }
  return length.value;
}

std::optional<Length> parse_length_at(std::string_view s, std::size_t& pos) {
  std::size_t i = pos;
  const std::optional<double> value = parse_number(s, i);
  if (!value) return std::nullopt;
  Length length{*value, Unit::None};
  if (i < s.size() && s[i] == '%') {
    length.unit = Unit::Percent;
    ++i;
  } else if (i + 1 < s.size()) {
    struct Suffix {
      std::string_view text;
      Unit unit;
    };
    static constexpr Suffix SUFFIXES[] = {{"px", Unit::Px}, {"pt", Unit::Pt}, {"pc", Unit::Pc},
                                          {"mm", Unit::Mm}, {"cm", Unit::Cm}, {"in", Unit::In},
                                          {"em", Unit::Em}, {"ex", Unit::Ex}};
    const std::string_view two = s.substr(i, 2);
    for (const Suffix& suffix : SUFFIXES) {
      if (equal_ignoring_ascii_case(two, suffix.text)) {
        length.unit = suffix.unit;
        i += 2;
        break;
      }
    }
  }
  pos = i;
  return length;
}

std::optional<Length> parse_length(std::string_view s) {
  s = trim(s);
  std::size_t pos = 0;
  std::optional<Length> length = parse_length_at(s, pos);
  if (!length || pos != s.size()) return std::nullopt;
  return length;
}

bool parse_length_list(std::string_view s, std::vector<Length>& out) {
  out.clear();
  std::size_t pos = 0;
  skip_space(s, pos);
  while (pos < s.size()) {
    std::optional<Length> length = parse_length_at(s, pos);
    if (!length) return false;
    out.push_back(*length);
    skip_comma_space(s, pos);
  }
  return true;
}

bool parse_number_list(std::string_view s, std::vector<double>& out) {
  out.clear();
  std::size_t pos = 0;
  skip_space(s, pos);
  while (pos < s.size()) {
    std::optional<double> value = parse_number(s, pos);
    if (!value) return false;
    out.push_back(*value);
    skip_comma_space(s, pos);
  }
  return true;
}

std::optional<Transform> parse_transform(std::string_view s) {
  Transform total;
  std::size_t pos = 0;
  skip_space(s, pos);
  while (pos < s.size()) {
    const std::size_t name_start = pos;
    while (pos < s.size() && ((s[pos] >= 'a' && s[pos] <= 'z') || (s[pos] >= 'A' && s[pos] <= 'Z'))) {
      ++pos;
    }
    const std::string_view name = s.substr(name_start, pos - name_start);
    skip_space(s, pos);
    if (pos >= s.size() || s[pos] != '(') return std::nullopt;
    ++pos;
    std::array<double, 6> args{};
    std::size_t count = 0;
    skip_space(s, pos);
    while (pos < s.size() && s[pos] != ')') {
      if (count == args.size()) return std::nullopt;
      std::optional<double> value = parse_number(s, pos);
      if (!value) return std::nullopt;
      if (s.substr(pos, 3) == "deg") {
        pos += 3;
      } else if (s.substr(pos, 2) == "px") {
        pos += 2;
      }
      args[count++] = *value;
      skip_comma_space(s, pos);
    }
    if (pos >= s.size()) return std::nullopt;
    ++pos;  // ')'
    Transform t;
    if (name == "matrix" && count == 6) {
      t = {args[0], args[1], args[2], args[3], args[4], args[5]};
    } else if (name == "translate" && (count == 1 || count == 2)) {
      t = Transform::translate(args[0], count == 2 ? args[1] : 0);
    } else if (name == "scale" && (count == 1 || count == 2)) {
      t = Transform::scale(args[0], count == 2 ? args[1] : args[0]);
    } else if (name == "rotate" && (count == 1 || count == 3)) {
      t = Transform::translate(args[1], args[2]) * Transform::rotate(args[0]) *
          Transform::translate(-args[1], -args[2]);
    } else if (name == "skewX" && count == 1) {
      t = {1, 0, std::tan(radians(args[0])), 1, 0, 0};
    } else if (name == "skewY" && count == 1) {
      t = {1, std::tan(radians(args[0])), 0, 1, 0, 0};
    } else {
      return std::nullopt;
    }
    total = total * t;
    skip_comma_space(s, pos);
  }
  return total;
}

std::optional<std::array<double, 4>> parse_view_box(std::string_view s) {
  std::vector<double> values;
  if (!parse_number_list(s, values) || values.size() != 4 || !(values[2] > 0) || !(values[3] > 0)) {
    return std::nullopt;
  }
  return std::array<double, 4>{values[0], values[1], values[2], values[3]};
}

void append_arc(std::vector<PathSegment>& out, double x0, double y0, double rx, double ry,
                double angle_degrees, bool large_arc, bool sweep, double x, double y) {
  using Kind = PathSegment::Kind;
  if (x0 == x && y0 == y) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  const auto line = [&] { out.push_back({Kind::LineTo, 0, 0, 0, 0, x, y}); };
  if (rx == 0 || ry == 0) return line();
  // Endpoint to centre parameterisation.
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
  if (!std::isfinite(delta) || !std::isfinite(theta1) || !std::isfinite(cx) ||
      !std::isfinite(cy)) {
    return line();
  }
  const int pieces = std::clamp(static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
  const double step = delta / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  // A point (px, py) of the unit circle, scaled and rotated into place.
  const auto point = [&](double px, double py) {
    return std::array<double, 2>{cx + rx * px * cos_phi - ry * py * sin_phi,
                                 cy + rx * px * sin_phi + ry * py * cos_phi};
  };
  double t = theta1;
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

std::vector<PathSegment> parse_path_data(std::string_view s) {
  using Kind = PathSegment::Kind;
  std::vector<PathSegment> out;
  std::size_t pos = 0;
  double cx = 0, cy = 0;          // current point
  double sx = 0, sy = 0;          // start of the subpath
  double last_cx = 0, last_cy = 0;  // last control point, for S and T
  char previous = 0;
  char command = 0;
  bool first = true;
  const auto number = [&]() -> std::optional<double> {
    skip_comma_space(s, pos);
    return parse_number(s, pos);
  };
  const auto flag = [&]() -> std::optional<bool> {
    skip_comma_space(s, pos);
    if (pos < s.size() && (s[pos] == '0' || s[pos] == '1')) return s[pos++] == '1';
    return std::nullopt;
  };
  skip_space(s, pos);
  while (pos < s.size()) {
    const char c = s[pos];
    const bool is_command = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (is_command) {
      command = c;
      ++pos;
    } else if (command == 0 || command == 'z' || command == 'Z') {
      break;
    } else if (command == 'M') {
      command = 'L';
    } else if (command == 'm') {
      command = 'l';
    }
    if (first && command != 'M' && command != 'm') break;
    first = false;
    const bool rel = command >= 'a';
    const double ox = rel ? cx : 0;
    const double oy = rel ? cy : 0;
    const char upper = static_cast<char>(rel ? command - 32 : command);
    double qx = 0, qy = 0;  // quadratic control point for Q/T
    bool ok = true;
    switch (upper) {
      case 'M': case 'L': case 'T': {
        auto x = number(), y = number();
        if (!x || !y) { ok = false; break; }
        if (upper == 'M') {
          cx = sx = *x + ox;
          cy = sy = *y + oy;
          out.push_back({Kind::MoveTo, 0, 0, 0, 0, cx, cy});
          last_cx = cx, last_cy = cy;
        } else if (upper == 'L') {
          cx = *x + ox, cy = *y + oy;
          out.push_back({Kind::LineTo, 0, 0, 0, 0, cx, cy});
          last_cx = cx, last_cy = cy;
        } else {
          const bool smooth = previous == 'Q' || previous == 'T';
          qx = smooth ? 2 * cx - last_cx : cx;
          qy = smooth ? 2 * cy - last_cy : cy;
          const double ex = *x + ox, ey = *y + oy;
          out.push_back({Kind::CubicTo, cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy),
                         ex + 2.0 / 3 * (qx - ex), ey + 2.0 / 3 * (qy - ey), ex, ey});
          last_cx = qx, last_cy = qy, cx = ex, cy = ey;
        }
        break;
      }
      case 'H': case 'V': {
        auto v = number();
        if (!v) { ok = false; break; }
        if (upper == 'H') cx = *v + ox; else cy = *v + oy;
        out.push_back({Kind::LineTo, 0, 0, 0, 0, cx, cy});
        last_cx = cx, last_cy = cy;
        break;
      }
      case 'C': case 'S': {
        std::optional<double> x1, y1;
        if (upper == 'C') {
          x1 = number(), y1 = number();
          if (!x1 || !y1) { ok = false; break; }
          *x1 += ox, *y1 += oy;
        } else {
          const bool smooth = previous == 'C' || previous == 'S';
          x1 = smooth ? 2 * cx - last_cx : cx;
          y1 = smooth ? 2 * cy - last_cy : cy;
        }
        auto x2 = number(), y2 = number(), x = number(), y = number();
        if (!x2 || !y2 || !x || !y) { ok = false; break; }
        out.push_back({Kind::CubicTo, *x1, *y1, *x2 + ox, *y2 + oy, *x + ox, *y + oy});
        last_cx = *x2 + ox, last_cy = *y2 + oy, cx = *x + ox, cy = *y + oy;
        break;
      }
      case 'Q': {
        auto x1 = number(), y1 = number(), x = number(), y = number();
        if (!x1 || !y1 || !x || !y) { ok = false; break; }
        qx = *x1 + ox, qy = *y1 + oy;
        const double ex = *x + ox, ey = *y + oy;
        out.push_back({Kind::CubicTo, cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy),
                       ex + 2.0 / 3 * (qx - ex), ey + 2.0 / 3 * (qy - ey), ex, ey});
        last_cx = qx, last_cy = qy, cx = ex, cy = ey;
        break;
      }
      case 'A': {
        auto rx = number(), ry = number(), angle = number();
        auto large = flag(), sweep = flag();
        auto x = number(), y = number();
        if (!rx || !ry || !angle || !large || !sweep || !x || !y) { ok = false; break; }
        append_arc(out, cx, cy, *rx, *ry, *angle, *large, *sweep, *x + ox, *y + oy);
        cx = *x + ox, cy = *y + oy;
        last_cx = cx, last_cy = cy;
        break;
      }
      case 'Z': {
        out.push_back({Kind::Close, 0, 0, 0, 0, sx, sy});
        cx = sx, cy = sy;
        last_cx = cx, last_cy = cy;
        break;
      }
      default: ok = false;
    }
    if (!ok) break;
    previous = upper;
    skip_comma_space(s, pos);
  }
  return out;
}

}  // namespace svg_reader
