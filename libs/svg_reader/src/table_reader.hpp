#pragma once
// Big-endian reads of an OpenType table (GSUB, GPOS, GDEF) for the checks of a face's layout
// (space_check.hpp, scale_check.hpp).

#include <cstddef>
#include <cstdint>
#include <span>

namespace svg_reader {

// Big-endian reads within one table. A read outside it, or past the read budget (which bounds
// the work on hostile tables), marks the table as broken and gives 0, so that loops end and the
// check that reads it gives its safe answer.
class TableReader {
 public:
  explicit TableReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint16_t u16(std::size_t at) {
    if (at >= bytes_.size() || bytes_.size() - at < 2 || budget_ == 0) {
      broken_ = true;
      return 0;
    }
    --budget_;
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::uint32_t u32(std::size_t at) { return std::uint32_t{u16(at)} << 16 | u16(at + 2); }
  bool broken() const { return broken_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t budget_ = std::size_t{1} << 24;
  bool broken_ = false;
};

}  // namespace svg_reader
