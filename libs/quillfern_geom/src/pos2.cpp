#include "quillfern_geom/pos2.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "json_reader/record.hpp"

namespace quillfern_geom {

namespace {
constexpr std::array<std::string_view, 2> FIELDS = {"x", "y"};
constexpr json_reader::StructShape SHAPE{"struct Pos2", FIELDS};

// Up to eight bytes that the text must hold, as an eight-byte load of them (first byte lowest)
// compares after masking.
struct Literal {
  std::uint64_t bytes = 0;
  std::uint64_t mask = 0;
  std::size_t length = 0;
};

constexpr Literal literal(std::string_view text) {
  Literal l{0, 0, text.size()};
  for (std::size_t i = 0; i != text.size(); ++i) {
    l.bytes |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    l.mask |= std::uint64_t{0xFF} << (8 * i);
  }
  return l;
}

constexpr Literal OBJECT_OPEN = literal(R"({"x":)");
constexpr Literal OBJECT_MIDDLE = literal(R"(,"y":)");
constexpr Literal ARRAY_OPEN = literal("[");
constexpr Literal ARRAY_MIDDLE = literal(",");
// The longest quick form ({"x": 16 bytes ,"y": 16 bytes }) with the eight-byte loads and the
// number scan's lookahead past its parts stays within this.
constexpr std::size_t QUICK_LOOKAHEAD = 64;

bool starts_with(const char* text, const Literal& l) {
  std::uint64_t v;
  std::memcpy(&v, text, 8);
  return (v & l.mask) == l.bytes;
}

// The quick forms of a point, {"x":N,"y":N} and [N,N], with no white space and both numbers in
// the quick form of json_reader::scan_quick_f32, at `p`, which must hold QUICK_LOOKAHEAD bytes.
// Returns the length of the point, or 0 for anything else. Recorded draw lists write either form
// at random, so the form only selects the literals and the closing bracket (conditional moves)
// instead of steering branches that would guess it wrong half of the time.
[[gnu::always_inline]] inline std::size_t scan_quick(const char* const start, Pos2& out) {
  // The numbers are scanned within the QUICK_LOOKAHEAD bytes, which hold the lookahead of each.
  constexpr std::size_t MOST = QUICK_LOOKAHEAD;
  const char* p = start;
  const bool object = *p == '{';
  const Literal& open = object ? OBJECT_OPEN : ARRAY_OPEN;
  const Literal& middle = object ? OBJECT_MIDDLE : ARRAY_MIDDLE;
  if (!starts_with(p, open)) return 0;
  p += open.length;
  std::size_t n = json_reader::scan_quick_f32({p, MOST - static_cast<std::size_t>(p - start)}, out.x);
  if (n == 0) return 0;
  p += n;
  if (!starts_with(p, middle)) return 0;
  p += middle.length;
  n = json_reader::scan_quick_f32({p, MOST - static_cast<std::size_t>(p - start)}, out.y);
  if (n == 0) return 0;
  p += n;
  if (*p != (object ? '}' : ']')) return 0;
  return static_cast<std::size_t>(p + 1 - start);
}

// A point read by scan_quick; false with nothing consumed when it does not match, and the general
// reading, diagnostics and all, takes over from the same place.
bool read_quick(json_reader::Reader& r, Pos2& out) {
  const std::string_view text = r.rest();
  if (text.size() < QUICK_LOOKAHEAD || !r.can_nest()) return false;
  const std::size_t n = scan_quick(text.data(), out);
  if (n == 0) return false;
  r.consume(n);
  return true;
}

}  // namespace

bool read_pos2(json_reader::Reader& r, Pos2& out) {
  if (read_quick(r, out)) return true;
  return json_reader::read_struct(r, SHAPE, [&](std::size_t field) {
    return r.read_f32(field == 0 ? out.x : out.y);
  });
}

// The quick point's numbers are dropped, so the compiler leaves out their conversion.
bool check_pos2(json_reader::Reader& r) {
  Pos2 point;
  if (read_quick(r, point)) return true;
  return read_pos2(r, point);
}

namespace {

// The quick form of exactly two points, "[P,P]" with both in the quick form of scan_quick, at
// `start`, which must hold QUICK_PAIR_LOOKAHEAD bytes. Returns its length, or 0 for anything else.
// Line segments are most of a drawing's operations. Read so rather than as an array of two
// elements, a t2_drift run (the world draw list's 13,525 segments, read three times) takes
// 1,633.5 M -> 1,629.4 M instructions (callgrind).
constexpr std::size_t QUICK_PAIR_LOOKAHEAD = 2 * QUICK_LOOKAHEAD + 2;

[[gnu::always_inline]] inline std::size_t scan_quick_pair(const char* const start, std::array<Pos2, 2>& out) {
  if (*start != '[') return 0;
  const char* p = start + 1;
  std::size_t n = scan_quick(p, out[0]);
  if (n == 0 || p[n] != ',') return 0;
  p += n + 1;
  n = scan_quick(p, out[1]);
  if (n == 0 || p[n] != ']') return 0;
  return static_cast<std::size_t>(p + n + 1 - start);
}

bool read_quick_pair(json_reader::Reader& r, std::array<Pos2, 2>& out) {
  const std::string_view text = r.rest();
  if (text.size() < QUICK_PAIR_LOOKAHEAD || !r.can_nest(2)) return false;
  const std::size_t n = scan_quick_pair(text.data(), out);
  if (n == 0) return false;
  r.consume(n);
  return true;
}

}  // namespace

bool read_quick_pos2_pair(json_reader::Reader& r, std::array<Pos2, 2>& out) { return read_quick_pair(r, out); }

bool check_quick_pos2_pair(json_reader::Reader& r) {
  std::array<Pos2, 2> points;
  return read_quick_pair(r, points);
}

namespace {

// Lines and polygons hold most of a drawing's points, so the list has a quick run of its own: from
// the opening bracket on, as long as every element is a quick point right after its comma, the
// points are scanned in one loop, without the reader's element steps and a read_pos2 call each
// (callgrind, the three reads of the world draw list in a drift run: 315 M
// instructions before, 294 M after). Where the run stops, the reader goes on with the next
// element as usual. Each point read is handed to `add`.
template <class Add>
bool read_list(json_reader::Reader& r, std::string_view expected, Add add) {
  using json_reader::Kind;
  const Kind kind = r.peek();
  if (kind != Kind::Array) return kind == Kind::Failed ? false : r.fail_invalid_type(expected);
  r.begin_array();
  if (r.can_nest()) {
    const std::string_view text = r.rest();
    const char* p = text.data();
    const char* const end = p + text.size();
    bool first = true;
    Pos2 point;
    while (end - p > static_cast<std::ptrdiff_t>(QUICK_LOOKAHEAD)) {
      const char* const element = p + !first;
      if (!first && *p != ',') break;
      const std::size_t n = scan_quick(element, point);
      if (n == 0) break;
      add(point);
      p = element + n;
      first = false;
    }
    if (!first) r.consume_elements(static_cast<std::size_t>(p - text.data()));
  }
  Pos2 point;
  while (r.next_element()) {
    if (!read_pos2(r, point)) return false;
    add(point);
  }
  return !r.failed();
}

}  // namespace

bool read_pos2_list(json_reader::Reader& r, std::string_view expected, std::vector<Pos2>& out) {
  out.clear();
  return read_list(r, expected, [&](const Pos2& point) { out.push_back(point); });
}

// The points are dropped as they are read, so the compiler leaves out the conversion of the
// quick points' digits to floats: only the checks remain. The three reads of the world draw list
// by t2_drift's labels stage: read_pos2_list 126.4 M instructions, check_pos2_list 82.7 M
// (callgrind).
bool check_pos2_list(json_reader::Reader& r, std::string_view expected) {
  return read_list(r, expected, [](const Pos2&) {});
}

}  // namespace quillfern_geom
