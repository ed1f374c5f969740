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

// Lines and polygons hold most of a drawing's points, so the list has a quick run of its own: from
// the opening bracket on, as long as every element is a quick point right after its comma, the
// points are scanned in one loop, without the reader's element steps and a read_pos2 call each
// (callgrind, the three reads of the world draw list in a drift run: 315 M
// instructions before, 294 M after). Where the run stops, the reader goes on with the next
// element as usual.
bool read_pos2_list(json_reader::Reader& r, std::string_view expected, std::vector<Pos2>& out) {
  using json_reader::Kind;
  out.clear();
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
      out.push_back(point);
      p = element + n;
      first = false;
    }
    if (!first) r.consume_elements(static_cast<std::size_t>(p - text.data()));
  }
  while (r.next_element()) {
    if (!read_pos2(r, out.emplace_back())) return false;
  }
  return !r.failed();
}

}  // namespace quillfern_geom
