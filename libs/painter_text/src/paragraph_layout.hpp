#pragma once
// One paragraph laid out into lines, in four stages:
//
//   measure()    every character gets its font, glyph, advance and x from a pen (see below);
//   line_end()   the paragraph is cut into lines at break opportunities;
//   make_line()  each line is elided (max_rows), justified, given its height and aligned;
//   lay()        the lines are stacked below those of the paragraphs before, through a cursor.
//
// The pen runs in device pixels:
//
//   pen += leading space (at a run's first byte) + kerning with the previous glyph
//   x    = round(pen)                      -- the glyph's x, on the device pixel grid
//   pen += advance + extra letter spacing  -- the pen itself is not rounded
//
// Worked example at 1 pixel per point, hinting on, advances A=9 V=9 and a kerning of -0.6 px
// for "AV": A at x 0, pen 9; V: pen 8.4, x 8, pen 17.4. Line width = 8 + 9 = 17 < 9 + 9.
//
// Every line but a paragraph's first is shifted so that its first glyph sits at x 0 (the first
// keeps the leading space).

#include <unicode/brkiter.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "faces.hpp"
#include "font_chain.hpp"
#include "painter_text/painter_text.hpp"
#include "text.hpp"

namespace painter_text::detail {

struct BlockCursor;

// Characters [begin, end), as indices into a text's scalars or a paragraph's characters.
struct Span {
  std::size_t begin = 0, end = 0;
};

// One paragraph of a request: its characters without the line feed that ends it, and where it
// stands in the text.
struct Paragraph {
  Span chars;  // Indices into the text's scalars.
  bool ends_with_line_feed = false;
  bool first = false;        // The text's first paragraph: `first_row_min_height` applies to it.
  bool more_follow = false;  // Another paragraph follows, so `max_rows` may elide this one's end.
  // The run whose format the paragraph takes when it is empty: that of the line feed before it,
  // else that of the text's start.
  std::uint32_t empty_run = 0;
};

// The scalars of a request's text, each with its run, into `scalars`.
void scalars_with_runs(const LayoutRequest& request, std::vector<Scalar>& scalars);

// The request's paragraphs: its text cut at every line feed when `break_on_line_feed` is set,
// else the whole text. "ab\n" gives "ab" (ending with a line feed) and an empty last paragraph.
void paragraphs_of(const std::vector<Scalar>& scalars, const LayoutRequest& request, std::vector<Paragraph>& out);

// Sets the block's bounds from its lines.
void finish_bounds(Block& block);

// Lays requests out, paragraph by paragraph, without any cache. It keeps its working buffers
// from one request to the next, so that a layout allocates little more than its result.
class BlockLayouter {
 public:
  BlockLayouter(FaceStore& faces, FontChains& chains);
  ~BlockLayouter();
  BlockLayouter(const BlockLayouter&) = delete;
  BlockLayouter& operator=(const BlockLayouter&) = delete;

  // Lays `request` out into `block`: its lines (reusing the storage of the lines and glyph lists
  // it held), bounds, `elided` and pixels per point; `block.request` is left as it is. `breaker`
  // is the line-break iterator, needed only when lines wrap at break opportunities (a finite
  // maximum width, without `break_anywhere`).
  void lay_out(icu::BreakIterator* breaker, const LayoutRequest& request, float pixels_per_point, Block& block);
  // Lays `request` out as above, handing each line to `sink` instead of writing a block.
  void lay_out(icu::BreakIterator* breaker, const LayoutRequest& request, float pixels_per_point, LineSink& sink);

 private:
  struct Work;
  void lay_out(icu::BreakIterator* breaker, const LayoutRequest& request, float pixels_per_point, BlockCursor& cursor);
  std::unique_ptr<Work> work_;
};

}  // namespace painter_text::detail
