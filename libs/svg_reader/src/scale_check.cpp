// Reads GPOS far enough to find the largest anchor coordinate of its lookups (scale_check.hpp).
// Offsets below are byte positions within the table; structures are named as in the OpenType
// layout tables.

#include "scale_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "table_reader.hpp"

namespace svg_reader {
namespace {

// Walks every lookup of a GPOS table and keeps the largest magnitude of an anchor coordinate.
// Lookups of context positioning name other lookups of the same list, which are walked anyway.
class AnchorBound {
 public:
  explicit AnchorBound(std::span<const std::uint8_t> gpos) : t_(gpos) {}

  // The bound, or -1 when the table could not be read through.
  long find() {
    if (t_.u16(0) != 1) return -1;  // a major version this check does not know
    const std::size_t list = t_.u16(8);
    const std::size_t count = t_.u16(list);
    for (std::size_t i = 0; i < count && ok(); ++i) lookup(list + t_.u16(list + 2 + 2 * i));
    return ok() ? largest_ : -1;
  }

 private:
  bool ok() const { return !unknown_ && !t_.broken(); }

  void lookup(std::size_t at) {
    const std::uint16_t type = t_.u16(at);
    const std::size_t subtables = t_.u16(at + 4);
    for (std::size_t i = 0; i < subtables && ok(); ++i) subtable(at + t_.u16(at + 6 + 2 * i), type);
  }

  void subtable(std::size_t at, std::uint16_t type) {
    if (type == 9) {  // extension
      if (t_.u16(at) != 1) {
        unknown_ = true;
        return;
      }
      type = t_.u16(at + 2);
      at += t_.u32(at + 4);
      if (type == 9) {
        unknown_ = true;
        return;
      }
    }
    switch (type) {
      case 1:  // single adjustment
      case 2:  // pair adjustment
      case 7:  // context
      case 8:  // chained context
        return;
      case 3: return cursive(at);
      case 4:  // mark to base
      case 6:  // mark to mark
        return marks_and(at, [this](std::size_t array, std::size_t classes) { anchor_matrix(array, classes); });
      case 5:  // mark to ligature
        return marks_and(at, [this](std::size_t array, std::size_t classes) { ligatures(array, classes); });
      default: unknown_ = true;
    }
  }

  // An Anchor table: any of its three formats has its coordinates in the same place (format 2
  // adds a contour point, used only with a ppem; format 3 device tables, used only with a ppem
  // or variation coordinates).
  void anchor(std::size_t at) {
    const std::uint16_t format = t_.u16(at);
    if (format < 1 || format > 3) {
      unknown_ = true;
      return;
    }
    for (const std::size_t coordinate : {at + 2, at + 4}) {
      const auto value = static_cast<std::int16_t>(t_.u16(coordinate));
      largest_ = std::max(largest_, std::labs(value));
    }
  }

  // The anchor whose offset from `base` stands at `offset_at`, if there is one.
  void anchor_at(std::size_t base, std::size_t offset_at) {
    if (const std::size_t offset = t_.u16(offset_at); offset != 0) anchor(base + offset);
  }

  // CursivePosFormat1: entry and exit anchors of each covered glyph.
  void cursive(std::size_t at) {
    if (t_.u16(at) != 1) {
      unknown_ = true;
      return;
    }
    const std::size_t records = t_.u16(at + 4);
    for (std::size_t i = 0; i < records && ok(); ++i) {
      anchor_at(at, at + 6 + 4 * i);
      anchor_at(at, at + 8 + 4 * i);
    }
  }

  // Mark to base, ligature or mark (format 1 each): the MarkArray, then the second array (base,
  // ligature or mark2), whose offset stands at +10, by `second(offset, mark class count)`.
  template <class Second>
  void marks_and(std::size_t at, Second second) {
    if (t_.u16(at) != 1) {
      unknown_ = true;
      return;
    }
    const std::size_t classes = t_.u16(at + 6);
    const std::size_t marks = at + t_.u16(at + 8);
    const std::size_t count = t_.u16(marks);
    for (std::size_t i = 0; i < count && ok(); ++i) anchor_at(marks, marks + 4 + 4 * i);
    second(at + t_.u16(at + 10), classes);
  }

  // Rows of `classes` anchor offsets each, counted from `array`, whose row count comes first: a
  // BaseArray, Mark2Array or LigatureAttach (whose rows are the ligature's components).
  void anchor_matrix(std::size_t array, std::size_t classes) {
    const std::size_t rows = t_.u16(array);
    for (std::size_t r = 0; r < rows && ok(); ++r) {
      for (std::size_t c = 0; c < classes && ok(); ++c) anchor_at(array, array + 2 + 2 * (r * classes + c));
    }
  }

  // LigatureArray: one LigatureAttach per ligature.
  void ligatures(std::size_t array, std::size_t classes) {
    const std::size_t count = t_.u16(array);
    for (std::size_t i = 0; i < count && ok(); ++i) {
      if (const std::size_t offset = t_.u16(array + 2 + 2 * i); offset != 0) {
        anchor_matrix(array + offset, classes);
      }
    }
  }

  TableReader t_;
  long largest_ = 0;
  bool unknown_ = false;
};

}  // namespace

std::uint32_t linear_scale_limit(const LayoutTables& tables) {
  if (tables.other_layout || tables.gpos.empty()) return 0;
  const long bound = AnchorBound(tables.gpos).find();
  if (bound < 0) return 0;
  // 2 * bound * k <= 2^24 (scale_check.hpp).
  const std::uint32_t by_anchors = bound == 0 ? MAX_LINEAR_FACTOR : static_cast<std::uint32_t>((1L << 23) / bound);
  return std::min(by_anchors, MAX_LINEAR_FACTOR);
}

}  // namespace svg_reader
