#pragma once
// Whether a face's glyph positions scale exactly: shaped at k * upem (k a whole number, upem the
// face's units per em), every advance and offset HarfBuzz gives is k times the one it gives at
// upem, where the positions are in font units. Text shaped once at upem then serves every such
// size, and the shape cache keeps one result for all of them.
//
// Why it holds, for the default instance of a face (no variation coordinates, no ppem, no
// synthetic bold or slant: the reader sets none of them) whose only layout tables are GSUB,
// GPOS and GDEF:
// - Advances and the values of GPOS value records are font units, scaled by HarfBuzz as
//   (v * m + 32768) >> 16 with m = (k * upem << 16) / upem = k << 16, which is exactly v * k.
//   Their device tables count only with a ppem or variation coordinates.
// - Anchors (cursive and mark attachment) are scaled in single precision, a * k, and a mark's
//   offset is the rounded difference of two of them. With every anchor coordinate |a| <= A and
//   2 * A * k <= 2^24, each product and difference is a whole number that a float holds
//   exactly, so the rounding changes nothing and the offset is k times the one at upem.
// - Everything else HarfBuzz adds is made of these, and sums of whole numbers scale alike.
// - What does not scale so is left out: `kern`, `kerx`, `morx`, `mort` and `trak` (other code
//   of the shaper), a face without GPOS (whose marks the shaper places from glyph outlines), and
//   the spaces the shaper sizes itself when the font lacks them (U+2000..U+200A and others; the
//   shape cache checks the text for them).
// Example: Roboto (upem 2048) has anchors within +-2,059 font units, so sizes of k / 32 pt
// (k * 2048 in 16.16) scale exactly up to k = 2^23 / 2,059 = 4,074, 127.3 pt. At 12 pt, k = 384:
// an advance of v font units is 384 * v in 16.16, and a mark's offset of d units is 384 * d.
//
// The check reads GPOS itself and answers 0 ("does not scale so") whenever it is unsure: an
// unknown lookup type, subtable or anchor format, a table that is cut short or too large to
// read.

#include <cstdint>

#include "space_check.hpp"

namespace svg_reader {

// The largest k for which positions in the face scale exactly as above, at most
// MAX_LINEAR_FACTOR; 0 when they are not known to.
std::uint32_t linear_scale_limit(const LayoutTables& tables);

// The bound of k even without anchors, which keeps every scaled value of a 16-bit font unit,
// and sums of a few of them, within HarfBuzz's 32-bit positions (4,096 is 128 pt at upem 2048).
constexpr std::uint32_t MAX_LINEAR_FACTOR = 4096;

}  // namespace svg_reader
