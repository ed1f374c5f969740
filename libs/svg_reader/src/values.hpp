#pragma once
// Parsers of SVG attribute values: numbers, lengths, lists, transforms, view boxes, path data
// (path_data.cpp).
// Every parser accepts finite numbers only: NaN, infinities and numbers that overflow a double
// make the value invalid.

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "svg_reader/svg_reader.hpp"

namespace svg_reader {

// Reads one number of the SVG grammar at `pos` (sign, digits, fraction, exponent), advancing
// `pos` past it. "1e" and "1em" read as 1 and leave the "e" for a unit.
std::optional<double> parse_number(std::string_view s, std::size_t& pos);

// Skips white space.
void skip_space(std::string_view s, std::size_t& pos);
// Skips white space and at most one comma.
void skip_comma_space(std::string_view s, std::size_t& pos);

double radians(double degrees);

enum class Unit { None, Px, Pt, Pc, Mm, Cm, In, Em, Ex, Percent };

struct Length {
  double value = 0;
  Unit unit = Unit::None;
  bool operator==(const Length&) const = default;
};

// What relative units are resolved against.
struct LengthBase {
  double font_size = 12;
  double percent_of = 100;  // the length that 100% stands for
};

double to_user_units(Length length, const LengthBase& base);

// The lengths of one element: relative units against its font size, percentages against the
// viewport's width for x-like lengths, its height for y-like ones and its normalised diagonal
// sqrt((w² + h²) / 2) for the radius of a circle. Empty or invalid text gives the fallback.
struct ElementLengths {
  double font_size = 12;
  double viewport_width = 100, viewport_height = 100;

  double x(std::string_view text, double fallback = 0) const { return resolve(text, viewport_width, fallback); }
  double y(std::string_view text, double fallback = 0) const { return resolve(text, viewport_height, fallback); }
  double diagonal(std::string_view text) const {
    return resolve(text, std::sqrt((viewport_width * viewport_width + viewport_height * viewport_height) / 2), 0);
  }
  double resolve(std::string_view text, double percent_of, double fallback) const;
};

// One length at `pos` (a number with an optional unit).
std::optional<Length> parse_length_at(std::string_view s, std::size_t& pos);
// The whole text (trimmed) must be one length.
std::optional<Length> parse_length(std::string_view s);
// Lengths (numbers) separated by white space and/or commas, into `out` (cleared first); false
// when any entry is invalid.
bool parse_length_list(std::string_view s, std::vector<Length>& out);
bool parse_number_list(std::string_view s, std::vector<double>& out);

// The `transform` attribute (also accepts CSS "deg" and "px" suffixes); nullopt when invalid.
std::optional<Transform> parse_transform(std::string_view s);

// x, y, width, height of a `viewBox`; nullopt when invalid or not positive in size.
std::optional<std::array<double, 4>> parse_view_box(std::string_view s);

// Path data with absolute coordinates; arcs become cubic curves and quadratic curves become
// cubic ones. Parsing stops at the first error, keeping what came before it.
std::vector<PathSegment> parse_path_data(std::string_view s);

// Appends an elliptical arc from (x0, y0) to (x, y) as cubic curves.
void append_arc(std::vector<PathSegment>& out, double x0, double y0, double rx, double ry,
                double angle_degrees, bool large_arc, bool sweep, double x, double y);

}  // namespace svg_reader
