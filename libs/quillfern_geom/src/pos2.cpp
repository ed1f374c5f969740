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
// the quick form of json_reader::scan_quick_f32. Recorded draw lists write either form at random,
// so the form only selects the literals and the closing bracket (conditional moves) instead of
// steering branches that would guess it wrong half of the time. Anything else returns false with
// nothing consumed, and the general reading, diagnostics and all, takes over from the same place.
bool read_quick(json_reader::Reader& r, Pos2& out) {
  const std::string_view text = r.rest();
  if (text.size() < QUICK_LOOKAHEAD || !r.can_nest()) return false;
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  const bool object = *p == '{';
  const Literal& open = object ? OBJECT_OPEN : ARRAY_OPEN;
  const Literal& middle = object ? OBJECT_MIDDLE : ARRAY_MIDDLE;
  if (!starts_with(p, open)) return false;
  p += open.length;
  std::size_t n = json_reader::scan_quick_f32({p, static_cast<std::size_t>(end - p)}, out.x);
  if (n == 0) return false;
  p += n;
  if (!starts_with(p, middle)) return false;
  p += middle.length;
  n = json_reader::scan_quick_f32({p, static_cast<std::size_t>(end - p)}, out.y);
  if (n == 0) return false;
  p += n;
  if (*p != (object ? '}' : ']')) return false;
  r.consume(static_cast<std::size_t>(p + 1 - text.data()));
  return true;
}

}  // namespace

bool read_pos2(json_reader::Reader& r, Pos2& out) {
  if (read_quick(r, out)) return true;
  return json_reader::read_struct(r, SHAPE, [&](std::size_t field) {
    return r.read_f32(field == 0 ? out.x : out.y);
  });
}

}  // namespace quillfern_geom
