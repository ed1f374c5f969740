#include "paragraph_layout.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "engine.hpp"
#include "font_chain.hpp"
#include "painter_text/units.hpp"
#include "text_base/utf8.hpp"

namespace painter_text::detail {

// The block as it grows, paragraph by paragraph: into the lines of a block laid out before
// (whose lines and glyph lists are reused: `used` of them are the new block's so far), or
// handed to a sink line by line.
struct BlockCursor {
  std::vector<Line>* lines = nullptr;
  LineSink* sink = nullptr;  // When set, `lines` is not used.
  std::size_t used = 0;
  float top_px = 0.0f;        // Top of the next line, device pixels.
  std::size_t rows_left = 0;  // Lines that `max_rows` still allows.
  bool elided = false;        // `max_rows` cut the text: nothing more is laid out.
};

namespace {

constexpr float TAB_SPACES = 4.0f;

// How a line ends: more lines of its paragraph follow, it is its paragraph's last, or `max_rows`
// cut the text after it (it then ends with the overflow character, and is never justified).
enum class LineEnd { Wraps, EndsParagraph, Elided };

// One character of a paragraph, measured.
struct Placed {
  char32_t chr = 0;
  std::uint32_t run = 0;
  std::uint32_t glyph = 0;
  std::uint16_t entry = Glyph::NO_ENTRY;
  ScaledFace* face = nullptr;
  float x = 0;        // Device pixels, whole.
  float advance = 0;  // Device pixels.
  bool white = false;
  bool own = false;  // The face's own glyph of the character (see ResolvedChar): it kerns.
  // Nothing to draw and no advance: a C0 control, or a default-ignorable character that no font
  // of the chain has (whose `entry` and `face`, the chain's first, still give its line height
  // and baseline).
  bool hidden = false;
  // White space and hidden glyphs put no ink on the line: they never start a line with
  // `break_anywhere`, and never count for the ink that has to fit the width or is aligned.
  bool inkless() const { return white || hidden; }
};

// The format of one run, its font chain, and what the pen needs of it in device pixels.
struct RunFonts {
  const Format* format = nullptr;
  FontChain* chain = nullptr;
  float letter_spacing_px = 0.0f;
  std::size_t leading_at = SIZE_MAX;  // The byte before which the leading space goes (none: SIZE_MAX).
  float leading_px = 0.0f;
};

// Lays the paragraphs of one request after another out. It lives as long as its font set and
// keeps its buffers from one request to the next.
class ParagraphLayout {
 public:
  ParagraphLayout(FaceStore& faces, FontChains& chains) : faces_(faces), chains_(chains) {}

  // Starts a request. `breaker` is the line-break iterator, needed only with a finite maximum
  // width.
  void start(const LayoutRequest& request, float ppp, icu::BreakIterator* breaker);
  // Lays the paragraph out and appends its lines at the cursor, unless `max_rows` allows none.
  void lay(const std::vector<Scalar>& scalars, const Paragraph& paragraph, BlockCursor& cursor);

 private:
  // The break candidates of the paragraph (once found), and the first that may still end a line.
  struct Breaks {
    std::vector<std::size_t> at;
    std::size_t next = 0;
    bool found = false;
  };
  // How far a line reaches from its left, in device pixels: to its last glyph's right edge, and
  // to the right edge of its last glyph with ink.
  struct LineExtent {
    float width_px = 0.0f;
    float ink_px = 0.0f;
    void add(const Placed& p) {
      width_px = std::max(width_px, p.x + p.advance);
      if (!p.inkless()) ink_px = std::max(ink_px, p.x + p.advance);
    }
  };

  void measure(const std::vector<Scalar>& scalars, Span chars);

  void find_breaks(Breaks& breaks);
  float ink_right(std::size_t begin, std::size_t end) const;  // Device pixels, relative to placed_[begin].x.
  // Whether a right edge in device pixels passes the maximum width, or stays within it (within
  // GRID_TOLERANCE). NaN does neither.
  bool overflows(float right_px) const { return right_px > width_limit_px_; }
  bool fits(float right_px) const { return right_px <= width_limit_px_; }
  std::size_t line_end(std::size_t begin, bool first_line);

  // Makes the line and writes it at the cursor (or hands it to its sink); returns its height in
  // device pixels.
  float make_line(Span span, bool first_line, LineEnd end, const Paragraph& paragraph, float top_px,
                  BlockCursor& cursor);
  // A line's box (a Line or a PlacedLine) from how far its glyphs reach, its top and height.
  template <class Box>
  void place_line(const LineExtent& extent, float top_px, float height_px, bool ends_with_line_feed, Box& box) const;
  std::span<Placed> line_glyphs(Span span, bool first_line);
  std::span<Placed> elide(std::span<const Placed> glyphs, std::uint32_t run);
  void justify(std::span<Placed> glyphs) const;
  float line_height(std::span<const Placed> glyphs, std::uint32_t empty_run, bool first_row);
  // The row height and ascent of a character (device pixels), which depend only on its run, face
  // and entry. Speed only: consecutive characters nearly always share those, so the last answer
  // is kept (row_); the line height and every glyph ask for it.
  struct RowMetrics {
    std::uint32_t run = UINT32_MAX;
    const ScaledFace* face = nullptr;
    std::uint16_t entry = Glyph::NO_ENTRY;
    VAlign valign = VAlign::Bottom;
    float height = 0.0f;
    float ascent = 0.0f;
  };
  const RowMetrics& row_metrics(const Placed& p) {
    if (p.run != row_.run || p.face != row_.face || p.entry != row_.entry) {
      row_ = {p.run, p.face, p.entry, runs_[p.run].format->valign, row_height(p), ascent(p)};
    }
    return row_;
  }
  float row_height(const Placed& p) const;
  float ascent(const Placed& p) const;
  // The baseline of a glyph with these row metrics in a line of this height, device pixels.
  static float baseline_px(const RowMetrics& metrics, float line_height_px);
  // Speed only: the glyph is written where it is kept. Returned by value, it would be built on
  // the stack in pieces and copied in two 16-byte loads, which the processor cannot forward from
  // the smaller stores and waits for (a store-forwarding stall on every glyph). measure writes
  // its placed_ in place for the same reason.
  void write_glyph(const Placed& p, float line_height_px, Glyph& g);
  float aligned_x(float ink_px) const;

  FaceStore& faces_;
  FontChains& chains_;
  // The request's.
  const LayoutRequest* request_ = nullptr;
  icu::BreakIterator* breaker_ = nullptr;
  float ppp_ = 1.0f;
  bool wraps_ = false;
  float max_width_px_ = 0;
  float width_limit_px_ = 0;  // max_width_px_ + GRID_TOLERANCE.
  std::vector<RunFonts> runs_;
  RowMetrics row_;
  // The paragraph's.
  std::vector<Placed> placed_;
  Breaks breaks_;
  std::vector<Placed> elided_;           // An elided line.
  std::vector<PlacedChar> handed_;       // The glyphs of a line handed to a sink.
  std::vector<char16_t> utf16_;          // find_breaks' buffers.
  std::vector<std::int64_t> scalar_at_;
};

void ParagraphLayout::start(const LayoutRequest& request, float ppp, icu::BreakIterator* breaker) {
  request_ = &request;
  breaker_ = breaker;
  ppp_ = ppp;
  const std::size_t run_count = std::max<std::size_t>(request.runs.size(), 1);
  runs_.resize(run_count);
  for (std::uint32_t r = 0; r < run_count; ++r) {
    const Format& format = format_of(request, r);
    RunFonts& run = runs_[r];
    run = {&format, &chains_.of(format, ppp), points_to_pixels(format.extra_letter_spacing, ppp)};
    if (r < request.runs.size()) {
      run.leading_at = request.runs[r].byte_begin;
      run.leading_px = points_to_pixels(request.runs[r].leading_space, ppp);
    }
  }
  row_ = {};
  wraps_ = !std::isinf(request.wrap.max_width) && !std::isnan(request.wrap.max_width);
  max_width_px_ = points_to_pixels(request.wrap.max_width, ppp);
  width_limit_px_ = max_width_px_ + GRID_TOLERANCE;
}

// ---------------------------------------------------------------- measuring

void ParagraphLayout::measure(const std::vector<Scalar>& scalars, Span chars) {
  // Speed only: cleared and grown rather than assigned copies of Placed{}, which GCC copies from
  // a stack temporary that it rewrites on every element (a store-forwarding stall each).
  placed_.clear();
  placed_.resize(chars.end - chars.begin);
  float pen = 0.0f;
  const Placed* previous = nullptr;
  for (std::size_t i = chars.begin; i < chars.end; ++i) {
    const Scalar& s = scalars[i];
    Placed& p = placed_[i - chars.begin];
    p.chr = s.chr;
    p.run = s.run;
    const RunFonts& run = runs_[s.run];
    const bool control = s.chr < 0x20 && s.chr != TAB && s.chr != LINE_FEED;
    if (control) {
      p.white = is_white(s.chr);
      p.hidden = true;
    } else {
      const ResolvedChar& c = run.chain->resolve(s.chr);
      p.entry = run.chain->entry_of(c), p.glyph = c.glyph, p.face = run.chain->face_of(c);
      p.white = c.white(), p.hidden = c.hidden(), p.own = c.own();
      p.advance = c.advance;
      if (s.chr == TAB) p.advance *= TAB_SPACES;
    }
    if (run.leading_at == s.byte) pen += run.leading_px;
    // Kerning only between two drawn characters of the same face that the face really has.
    if (previous && previous->face == p.face && previous->own && p.own) {
      pen += p.face->kerning(previous->glyph, p.glyph, previous->chr, p.chr);
    }
    p.x = round_to_whole_pixel(pen);
    pen += p.advance + run.letter_spacing_px;
    previous = &p;
  }
}

// ---------------------------------------------------------------- cutting into lines

// Finds where a line may start, as indices into placed_, ascending, excluding 0 and the end.
//
// Speed: asked only once a line of the paragraph does not fit (see line_end), as a paragraph that
// fits needs no break, and ICU is handed the paragraph as a UTF-16 buffer built in place rather than a
// UnicodeString appended to character by character.
void ParagraphLayout::find_breaks(Breaks& breaks) {
  breaks.found = true;
  std::vector<std::size_t>& out = breaks.at;
  out.clear();
  const std::size_t n = placed_.size();
  if (n < 2) return;
  if (request_->wrap.break_anywhere) {
    for (std::size_t i = 1; i < n; ++i) {
      if (!placed_[i].inkless()) out.push_back(i);
    }
    return;
  }
  if (!breaker_) return;
  // The paragraph in UTF-16 and, per UTF-16 index, the index of its character; -1 on the second
  // unit of a surrogate pair.
  utf16_.clear();
  scalar_at_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    scalar_at_.push_back(static_cast<std::int64_t>(i));
    if (text_base::utf8::utf16_length(placed_[i].chr) == 2) scalar_at_.push_back(-1);
    text_base::utf8::append_utf16(utf16_, placed_[i].chr);
  }
  scalar_at_.push_back(static_cast<std::int64_t>(n));
  const icu::UnicodeString text(false, utf16_.data(), static_cast<std::int32_t>(utf16_.size()));  // An alias.
  breaker_->setText(text);
  for (std::int32_t b = breaker_->next(); b != icu::BreakIterator::DONE; b = breaker_->next()) {
    const std::int64_t index = scalar_at_[static_cast<std::size_t>(b)];
    if (index > 0 && static_cast<std::size_t>(index) < n) out.push_back(static_cast<std::size_t>(index));
  }
}

float ParagraphLayout::ink_right(std::size_t begin, std::size_t end) const {
  for (std::size_t k = end; k > begin; --k) {
    const Placed& p = placed_[k - 1];
    if (!p.inkless()) return p.x + p.advance - placed_[begin].x;
  }
  return 0.0f;
}

// The end of the line that starts at `begin`: the paragraph's end when its ink fits (or nothing
// wraps); else the last break candidate up to which the ink fits; else the first candidate, as
// a word wider than the line overflows it; else, with no candidate left, the paragraph's end.
std::size_t ParagraphLayout::line_end(std::size_t begin, bool first_line) {
  Breaks& breaks = breaks_;
  const std::size_t n = placed_.size();
  const float offset = first_line && n > 0 ? placed_[begin].x : 0.0f;  // Leading space of the first line.
  if (!wraps_ || !overflows(ink_right(begin, n) + offset)) return n;
  if (!breaks.found) find_breaks(breaks);
  while (breaks.next < breaks.at.size() && breaks.at[breaks.next] <= begin) ++breaks.next;
  std::optional<std::size_t> best;
  for (std::size_t c = breaks.next; c < breaks.at.size() && fits(ink_right(begin, breaks.at[c]) + offset); ++c) {
    best = breaks.at[c];
  }
  if (best) return *best;
  return breaks.next < breaks.at.size() ? breaks.at[breaks.next] : n;
}

void ParagraphLayout::lay(const std::vector<Scalar>& scalars, const Paragraph& paragraph, BlockCursor& cursor) {
  measure(scalars, paragraph.chars);
  const std::size_t n = placed_.size();
  breaks_.found = false;
  breaks_.next = 0;
  // Lines are stacked from the paragraph's top, which then moves by the paragraph's height
  // (y - top), as blocks have always been stacked.
  const float top_px = cursor.top_px;
  float y = top_px;
  std::size_t begin = 0;
  for (bool first_line = true; !cursor.elided; first_line = false) {
    if (cursor.rows_left == 0) {
      cursor.elided = true;
      break;
    }
    const std::size_t end = line_end(begin, first_line);
    const LineEnd how = cursor.rows_left == 1 && (end < n || paragraph.more_follow) ? LineEnd::Elided
                        : end == n                                                   ? LineEnd::EndsParagraph
                                                                                     : LineEnd::Wraps;
    y += make_line({begin, end}, first_line, how, paragraph, y, cursor);
    --cursor.rows_left;
    cursor.elided = how == LineEnd::Elided;
    if (how == LineEnd::EndsParagraph) break;
    begin = end;
  }
  cursor.top_px += y - top_px;
}

// ---------------------------------------------------------------- one line

float ParagraphLayout::make_line(Span span, bool first_line, LineEnd end, const Paragraph& paragraph, float top_px,
                                 BlockCursor& cursor) {
  std::span<Placed> glyphs = line_glyphs(span, first_line);
  if (end == LineEnd::Elided && request_->wrap.overflow_character) {
    glyphs = elide(glyphs, glyphs.empty() ? paragraph.empty_run : glyphs.back().run);
  }
  if (end == LineEnd::Wraps && request_->justify && wraps_) justify(glyphs);
  const float height = line_height(glyphs, paragraph.empty_run, first_line && paragraph.first);
  const bool ends_with_line_feed = end == LineEnd::EndsParagraph && paragraph.ends_with_line_feed;

  LineExtent extent;
  if (cursor.sink) {
    handed_.resize(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const Placed& p = glyphs[i];
      handed_[i] = {p.chr, pixels_to_points(p.x, ppp_), pixels_to_points(p.advance, ppp_)};
      extent.add(p);
    }
    PlacedLine line;
    place_line(extent, top_px, height, ends_with_line_feed, line);
    if (!glyphs.empty()) line.baseline_y = pixels_to_points(baseline_px(row_metrics(glyphs[0]), height), ppp_);
    line.glyphs = handed_;
    cursor.sink->line(line);
    return height;
  }
  if (cursor.used == cursor.lines->size()) cursor.lines->emplace_back();
  Line& line = (*cursor.lines)[cursor.used++];
  line.glyphs.clear();
  line.glyphs.reserve(glyphs.size());
  for (const Placed& p : glyphs) {
    write_glyph(p, height, line.glyphs.emplace_back());
    extent.add(p);
  }
  place_line(extent, top_px, height, ends_with_line_feed, line);
  return height;
}

template <class Box>
void ParagraphLayout::place_line(const LineExtent& extent, float top_px, float height_px, bool ends_with_line_feed,
                                 Box& box) const {
  const float width_px = request_->round_to_pixels ? ceil_to_whole_pixel(extent.width_px) : extent.width_px;
  box.x = pixels_to_points(aligned_x(extent.ink_px), ppp_);
  box.y = pixels_to_points(top_px, ppp_);
  box.width = pixels_to_points(width_px, ppp_);
  box.height = pixels_to_points(height_px, ppp_);
  box.ends_with_line_feed = ends_with_line_feed;
}

// The line's characters, moved (where they are: no other line looks at them again) so that a
// line after the paragraph's first starts at x 0. (A line is empty only when its paragraph is.)
std::span<Placed> ParagraphLayout::line_glyphs(Span span, bool first_line) {
  const std::span<Placed> glyphs(placed_.data() + span.begin, span.end - span.begin);
  const float origin = first_line ? 0.0f : placed_[span.begin].x;
  for (Placed& p : glyphs) p.x -= origin;
  return glyphs;
}

// Ends the last line that `max_rows` allows with the overflow character (in the format of
// `run`): drops its trailing white space and hidden glyphs, then as many glyphs as needed for
// the character to fit the width, and puts the character after the last glyph kept.
std::span<Placed> ParagraphLayout::elide(std::span<const Placed> line, std::uint32_t run) {
  std::vector<Placed>& glyphs = elided_;
  glyphs.assign(line.begin(), line.end());
  Placed mark;
  mark.chr = *request_->wrap.overflow_character;
  mark.run = run;
  FontChain& chain = *runs_[run].chain;
  const ResolvedChar& c = chain.resolve(mark.chr);
  mark.entry = chain.entry_of(c), mark.glyph = c.glyph, mark.face = chain.face_of(c), mark.hidden = c.hidden();
  mark.advance = c.advance;
  auto right_edge = [&] { return glyphs.empty() ? 0.0f : glyphs.back().x + glyphs.back().advance; };
  while (!glyphs.empty() && (glyphs.back().inkless() || (wraps_ && overflows(right_edge() + mark.advance)))) {
    glyphs.pop_back();
  }
  mark.x = right_edge();
  glyphs.push_back(mark);
  return glyphs;
}

// Spreads the room left on the line over the white space before its last ink: the glyphs after
// the k-th of s spaces move right by round(room x k / s).
void ParagraphLayout::justify(std::span<Placed> glyphs) const {
  auto last_ink = std::find_if(glyphs.rbegin(), glyphs.rend(), [](const Placed& p) { return !p.inkless(); });
  if (last_ink == glyphs.rend()) return;
  const auto ink_end = static_cast<std::size_t>(glyphs.rend() - last_ink) - 1;  // Index of the last ink.
  const auto spaces = static_cast<std::size_t>(
      std::count_if(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(ink_end),
                    [](const Placed& p) { return p.white; }));
  const float room = max_width_px_ - (glyphs[ink_end].x + glyphs[ink_end].advance);
  if (spaces == 0 || !(room > 0)) return;
  std::size_t seen = 0;
  for (std::size_t k = 0; k < glyphs.size(); ++k) {
    glyphs[k].x += round_to_whole_pixel(room * static_cast<float>(seen) / static_cast<float>(spaces));
    if (k < ink_end && glyphs[k].white) ++seen;
  }
}

// A line is as high as its highest row (an empty line: the row of `empty_run`), and the block's
// first row at least `first_row_min_height`. Heights are kept in 1/64 pixel, so that stacking
// cached paragraphs adds them up exactly; with `round_to_pixels`, in whole pixels.
float ParagraphLayout::line_height(std::span<const Placed> glyphs, std::uint32_t empty_run, bool first_row) {
  float height = 0.0f;
  if (glyphs.empty()) {
    Placed empty;
    empty.run = empty_run;
    FontChain& chain = *runs_[empty_run].chain;
    empty.face = chain.face_of(chain.find(empty.chr));
    height = row_height(empty);
  }
  for (const Placed& p : glyphs) height = std::max(height, row_metrics(p).height);
  if (first_row) height = std::max(height, points_to_pixels(request_->first_row_min_height, ppp_));
  height = round_to_64th_pixel(height);
  if (request_->round_to_pixels) height = round_to_whole_pixel(height);
  return height;
}

float ParagraphLayout::row_height(const Placed& p) const {
  const Format& format = *runs_[p.run].format;
  if (format.line_height) return points_to_pixels(*format.line_height, ppp_);
  if (p.face) return p.face->height();
  return points_to_pixels(format.size, ppp_);
}

float ParagraphLayout::ascent(const Placed& p) const {
  const Format& format = *runs_[p.run].format;
  float shift = 0.0f;
  if (p.entry != Glyph::NO_ENTRY) {
    const FontAdjust& adjust = faces_.entry(p.entry).adjust();
    shift = points_to_pixels(adjust.y_offset_factor * format.size * adjust.scale + adjust.y_offset, ppp_);
  }
  if (p.face) return p.face->ascent() + shift;
  return points_to_pixels(0.8f * format.size, ppp_) + shift;
}

// The glyph of a measured character, its row's box placed in the line by the format's `valign`
// and its baseline at the font's ascent below the box's top, snapped to the pixel grid.
float ParagraphLayout::baseline_px(const RowMetrics& metrics, float line_height_px) {
  float box_top = 0.0f;
  switch (metrics.valign) {
    case VAlign::Top:
      break;
    case VAlign::Center:
      box_top = (line_height_px - metrics.height) / 2.0f;
      break;
    case VAlign::Bottom:
      box_top = line_height_px - metrics.height;
      break;
  }
  return round_to_whole_pixel(box_top + metrics.ascent);
}

void ParagraphLayout::write_glyph(const Placed& p, float line_height_px, Glyph& g) {
  const RowMetrics& metrics = row_metrics(p);
  g.chr = p.chr;
  g.x = pixels_to_points(p.x, ppp_);
  g.baseline_y = pixels_to_points(baseline_px(metrics, line_height_px), ppp_);
  g.advance = pixels_to_points(p.advance, ppp_);
  g.height = pixels_to_points(metrics.height, ppp_);
  g.run_index = p.run;
  g.glyph_id = p.hidden ? 0 : p.glyph;
  g.entry_index = p.hidden ? Glyph::NO_ENTRY : p.entry;
}

// The line's x for the request's alignment of its ink within the maximum width (within 0 when
// nothing wraps, so that centred lines straddle x 0).
float ParagraphLayout::aligned_x(float ink_px) const {
  const float room = wraps_ ? max_width_px_ : 0.0f;
  switch (request_->halign) {
    case HAlign::Left:
      break;
    case HAlign::Center:
      return round_to_whole_pixel((room - ink_px) / 2.0f);
    case HAlign::Right:
      return round_to_whole_pixel(room - ink_px);
  }
  return 0.0f;
}

}  // namespace

void scalars_with_runs(const LayoutRequest& request, std::vector<Scalar>& scalars) {
  scalars_of(request.text, scalars);
  assign_runs(scalars, request.runs);
}

void paragraphs_of(const std::vector<Scalar>& scalars, const LayoutRequest& request, std::vector<Paragraph>& out) {
  out.clear();
  auto add = [&](std::size_t begin, std::size_t end, bool line_feed) {
    const std::uint32_t empty_run = begin > 0 ? scalars[begin - 1].run : run_at_byte(request.runs, 0);
    out.push_back({{begin, end}, line_feed, out.empty(), false, empty_run});
  };
  std::size_t begin = 0;
  if (request.break_on_line_feed) {
    for (std::size_t i = 0; i < scalars.size(); ++i) {
      if (scalars[i].chr == LINE_FEED) {
        add(begin, i, true);
        begin = i + 1;
      }
    }
  }
  add(begin, scalars.size(), false);
  for (std::size_t k = 0; k + 1 < out.size(); ++k) out[k].more_follow = true;
}

void finish_bounds(Block& block) {
  if (block.lines.empty()) return;
  block.min_x = std::numeric_limits<float>::infinity();
  block.max_x = -std::numeric_limits<float>::infinity();
  for (const Line& line : block.lines) {
    block.min_x = std::min(block.min_x, line.x);
    block.max_x = std::max(block.max_x, line.x + line.width);
  }
  block.min_y = 0.0f;
  block.max_y = block.lines.back().y + block.lines.back().height;
}

struct BlockLayouter::Work {
  Work(FaceStore& faces, FontChains& chains) : paragraph(faces, chains) {}
  ParagraphLayout paragraph;
  std::vector<Scalar> scalars;
  std::vector<Paragraph> paragraphs;
};

BlockLayouter::BlockLayouter(FaceStore& faces, FontChains& chains)
    : work_(std::make_unique<Work>(faces, chains)) {}

BlockLayouter::~BlockLayouter() = default;

void BlockLayouter::lay_out(icu::BreakIterator* breaker, const LayoutRequest& request, float ppp, BlockCursor& cursor) {
  Work& w = *work_;
  scalars_with_runs(request, w.scalars);
  paragraphs_of(w.scalars, request, w.paragraphs);
  w.paragraph.start(request, ppp, breaker);
  cursor.rows_left = request.wrap.max_rows;
  for (const Paragraph& paragraph : w.paragraphs) {
    w.paragraph.lay(w.scalars, paragraph, cursor);
    if (cursor.elided) break;
  }
}

void BlockLayouter::lay_out(icu::BreakIterator* breaker, const LayoutRequest& request, float ppp, LineSink& sink) {
  BlockCursor cursor;
  cursor.sink = &sink;
  lay_out(breaker, request, ppp, cursor);
}

void BlockLayouter::lay_out(icu::BreakIterator* breaker, const LayoutRequest& request, float ppp, Block& block) {
  BlockCursor cursor;
  cursor.lines = &block.lines;
  lay_out(breaker, request, ppp, cursor);
  block.lines.resize(cursor.used);
  block.pixels_per_point = ppp;
  block.elided = cursor.elided;
  block.min_x = block.min_y = block.max_x = block.max_y = 0.0f;
  finish_bounds(block);
}

}  // namespace painter_text::detail
