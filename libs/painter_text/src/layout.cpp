// Layout of a request into lines of positioned glyphs, and the cache of laid-out blocks.
//
// A request is laid out paragraph by paragraph (paragraphs end at line feeds). Within a
// paragraph every character gets one glyph, placed by a pen in device pixels:
//
//   pen += leading space (at a run's first byte) + kerning with the previous glyph
//   x    = round(pen)                      -- the glyph's x, on the device pixel grid
//   pen += advance + extra letter spacing  -- the pen itself is not rounded
//
// Worked example at 1 pixel per point, hinting on, advances A=9 V=9 and a kerning of -0.6 px
// for "AV": A at x 0, pen 9; V: pen 8.4, x 8, pen 17.4. Line width = 8 + 9 = 17 < 9 + 9.
//
// The paragraph is then cut into lines at break opportunities (see the header), each line is
// shifted so that its first glyph sits at x 0 (the paragraph's first line keeps the leading
// space), and lines are stacked.

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine.hpp"
#include "painter_text/units.hpp"
#include "text.hpp"
#include "text_base/utf8.hpp"

namespace painter_text::detail {

const Format& default_format() {
  static const Format format{};
  return format;
}

const Format& format_of(const LayoutRequest& request, std::uint32_t run) {
  return run < request.runs.size() ? request.runs[run].format : default_format();
}

float pixel_size_of(const Format& format, const FontEntry& entry, float pixels_per_point) {
  const float size = format.size * entry.adjust().scale * pixels_per_point;
  if (!(size >= 1.0f)) return 1.0f;  // Also NaN.
  return std::min(size, 4096.0f);
}

namespace {

constexpr char32_t LINE_FEED = U'\n';
constexpr char32_t TAB = U'\t';
constexpr float TAB_SPACES = 4.0f;

bool is_white(char32_t chr) { return chr == U' ' || chr == TAB || chr == LINE_FEED || u_isUWhiteSpace(static_cast<UChar32>(chr)); }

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
  // Nothing to draw and no advance: a C0 control, or a default-ignorable character that no font
  // of the chain has (whose `entry` and `face`, the chain's first, still give its line height
  // and baseline).
  bool hidden = false;
  // White space and hidden glyphs put no ink on the line: they never start a line with
  // `break_anywhere`, and never count for the ink that has to fit the width or is aligned.
  bool inkless() const { return white || hidden; }
};

// The faces of one run, one per entry of its family's chain, made when first needed.
struct RunFaces {
  const Format* format = nullptr;
  const std::vector<std::uint16_t>* chain = nullptr;
  VariationKey variations;
  std::vector<ScaledFace*> faces;
  std::vector<bool> made;
};

class ParagraphLayout {
 public:
  // `breaker` is the line-break iterator, needed only with a finite maximum width.
  ParagraphLayout(FaceStore& faces, icu::BreakIterator* breaker, const LayoutRequest& request, float ppp)
      : breaker_(breaker), faces_(faces), request_(request), ppp_(ppp) {
    const std::size_t run_count = std::max<std::size_t>(request.runs.size(), 1);
    runs_.resize(run_count);
    for (std::uint32_t r = 0; r < run_count; ++r) {
      RunFaces& rf = runs_[r];
      rf.format = &format_of(request, r);
      rf.chain = &faces_.chain(rf.format->family);
      rf.variations = variation_key(rf.format->variations);
      rf.faces.assign(rf.chain->size(), nullptr);
      rf.made.assign(rf.chain->size(), false);
    }
    max_width_px_ = points_to_pixels(request.wrap.max_width, ppp);
    wraps_ = !std::isinf(request.wrap.max_width) && !std::isnan(request.wrap.max_width);
  }

  // Lays out scalars [begin, end) as one paragraph and appends its lines to `lines`, with y from
  // `top_px`. Returns the paragraph's height in pixels. `empty_run` is the run whose format an
  // empty paragraph takes. Sets `stopped` when `max_rows` cut the text.
  float lay(const std::vector<Scalar>& scalars, std::size_t begin, std::size_t end, std::uint32_t empty_run,
            bool first_in_block, bool more_follows, bool ends_with_line_feed, std::size_t& rows_left,
            float top_px, std::vector<Line>& lines, bool& stopped);

 private:
  ScaledFace* face(std::uint32_t run, std::size_t chain_pos);
  void measure(const std::vector<Scalar>& scalars, std::size_t begin, std::size_t end);
  void resolve(Placed& p, std::uint32_t run);
  std::vector<std::size_t> break_candidates() const;
  float ink_right(std::size_t s, std::size_t e) const;  // Device pixels, relative to placed_[s].x.
  float row_height(const Placed& p) const;
  float ascent(const Placed& p) const;
  Line make_line(std::size_t s, std::size_t e, bool first_of_paragraph, bool last_of_paragraph, bool first_in_block,
                 std::uint32_t empty_run, float top_px, float& height_px, bool elide);

  icu::BreakIterator* breaker_;
  FaceStore& faces_;
  const LayoutRequest& request_;
  float ppp_;
  float max_width_px_ = 0;
  bool wraps_ = false;
  std::vector<RunFaces> runs_;
  std::vector<Placed> placed_;
};

ScaledFace* ParagraphLayout::face(std::uint32_t run, std::size_t chain_pos) {
  RunFaces& rf = runs_[run];
  if (!rf.made[chain_pos]) {
    const std::uint16_t entry = (*rf.chain)[chain_pos];
    rf.faces[chain_pos] = faces_.scaled(entry, pixel_size_of(*rf.format, faces_.entry(entry), ppp_), rf.variations);
    rf.made[chain_pos] = true;
  }
  return rf.faces[chain_pos];
}

// Finds the font of the family's chain that has the character. A default-ignorable character
// that no font has is hidden; any other gets the replacement glyph.
void ParagraphLayout::resolve(Placed& p, std::uint32_t run) {
  const auto& chain = *runs_[run].chain;
  if (chain.empty()) return;
  char32_t wanted = p.chr;
  if (wanted == LINE_FEED || wanted == TAB) wanted = U' ';
  for (char32_t candidate : {wanted, U'\uFFFD', U'?'}) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const std::uint32_t glyph = faces_.glyph_of(chain[i], candidate);
      if (glyph != 0 && face(run, i)) {
        p.entry = chain[i], p.glyph = glyph, p.face = face(run, i);
        return;
      }
    }
    if (candidate == wanted && u_hasBinaryProperty(static_cast<UChar32>(wanted), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
      p.hidden = true;
      break;
    }
  }
  p.entry = chain[0], p.glyph = 0, p.face = face(run, 0);
}

void ParagraphLayout::measure(const std::vector<Scalar>& scalars, std::size_t begin, std::size_t end) {
  placed_.assign(end - begin, Placed{});
  float pen = 0.0f;
  const Placed* previous = nullptr;
  for (std::size_t i = begin; i < end; ++i) {
    const Scalar& s = scalars[i];
    Placed& p = placed_[i - begin];
    p.chr = s.chr;
    p.run = s.run;
    p.white = is_white(s.chr);
    const Format& format = *runs_[s.run].format;
    const bool control = s.chr < 0x20 && s.chr != TAB && s.chr != LINE_FEED;
    if (control) {
      p.hidden = true;
    } else {
      resolve(p, s.run);
    }
    if (p.face && !p.hidden) {
      p.advance = p.face->advance(p.glyph);
      if (s.chr == TAB) p.advance *= TAB_SPACES;
    }
    if (s.run < request_.runs.size() && request_.runs[s.run].byte_begin == s.byte) {
      pen += points_to_pixels(request_.runs[s.run].leading_space, ppp_);
    }
    // Kerning only between two drawn characters of the same face that the face really has.
    auto own_glyph = [&](const Placed& q) {
      return !q.hidden && q.chr != TAB && q.chr != LINE_FEED && faces_.glyph_of(q.entry, q.chr) == q.glyph;
    };
    if (previous && previous->face && previous->face == p.face && own_glyph(*previous) && own_glyph(p)) {
      pen += p.face->kerning(previous->glyph, p.glyph, previous->chr, p.chr);
    }
    p.x = std::round(pen);
    pen += p.advance + points_to_pixels(format.extra_letter_spacing, ppp_);
    previous = &p;
  }
}

// Where a line may start, as indices into placed_, ascending, excluding 0 and the end.
std::vector<std::size_t> ParagraphLayout::break_candidates() const {
  std::vector<std::size_t> out;
  const std::size_t n = placed_.size();
  if (n < 2) return out;
  if (request_.wrap.break_anywhere) {
    for (std::size_t i = 1; i < n; ++i) {
      if (!placed_[i].inkless()) out.push_back(i);
    }
    return out;
  }
  icu::BreakIterator* breaker = breaker_;
  if (!breaker) return out;
  icu::UnicodeString text;
  for (const Placed& p : placed_) text.append(static_cast<UChar32>(p.chr));
  // UTF-16 index -> scalar index; -1 on the second unit of a surrogate pair.
  std::vector<std::int64_t> scalar_at;
  scalar_at.assign(static_cast<std::size_t>(text.length()) + 1, -1);
  {
    std::int32_t unit = 0;
    for (std::size_t i = 0; i < n; ++i) {
      scalar_at[static_cast<std::size_t>(unit)] = static_cast<std::int64_t>(i);
      unit += static_cast<std::int32_t>(text_base::utf8::utf16_length(placed_[i].chr));
    }
    scalar_at[static_cast<std::size_t>(unit)] = static_cast<std::int64_t>(n);
  }
  breaker->setText(text);
  for (std::int32_t b = breaker->next(); b != icu::BreakIterator::DONE; b = breaker->next()) {
    const std::int64_t index = scalar_at[static_cast<std::size_t>(b)];
    if (index > 0 && static_cast<std::size_t>(index) < n) out.push_back(static_cast<std::size_t>(index));
  }
  return out;
}

float ParagraphLayout::ink_right(std::size_t s, std::size_t e) const {
  for (std::size_t k = e; k > s; --k) {
    const Placed& p = placed_[k - 1];
    if (!p.inkless()) return p.x + p.advance - placed_[s].x;
  }
  return 0.0f;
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

Line ParagraphLayout::make_line(std::size_t s, std::size_t e, bool first_of_paragraph, bool last_of_paragraph,
                                bool first_in_block, std::uint32_t empty_run, float top_px, float& height_px,
                                bool elide) {
  std::vector<Placed> glyphs(placed_.begin() + static_cast<std::ptrdiff_t>(s),
                             placed_.begin() + static_cast<std::ptrdiff_t>(e));
  const float origin = first_of_paragraph ? 0.0f : (s < placed_.size() ? placed_[s].x : 0.0f);
  for (Placed& p : glyphs) p.x -= origin;

  if (elide && request_.wrap.overflow_character) {
    Placed mark;
    mark.chr = *request_.wrap.overflow_character;
    mark.run = glyphs.empty() ? (s < placed_.size() ? placed_[s].run : empty_run) : glyphs.back().run;
    resolve(mark, mark.run);
    if (mark.face && !mark.hidden) mark.advance = mark.face->advance(mark.glyph);
    auto end_of = [&](const std::vector<Placed>& g) {
      return g.empty() ? 0.0f : g.back().x + g.back().advance;
    };
    while (!glyphs.empty() &&
           (glyphs.back().inkless() || (wraps_ && end_of(glyphs) + mark.advance > max_width_px_ + 1e-3f))) {
      glyphs.pop_back();
    }
    mark.x = end_of(glyphs);
    glyphs.push_back(mark);
  }

  // Justify: spread the room left over the spaces before the last ink.
  if (request_.justify && wraps_ && !last_of_paragraph && !elide) {
    std::size_t last_ink = glyphs.size();
    for (std::size_t k = glyphs.size(); k > 0; --k) {
      if (!glyphs[k - 1].inkless()) {
        last_ink = k - 1;
        break;
      }
    }
    if (last_ink < glyphs.size()) {
      std::size_t spaces = 0;
      for (std::size_t k = 0; k < last_ink; ++k) spaces += glyphs[k].white ? 1 : 0;
      const float room = max_width_px_ - (glyphs[last_ink].x + glyphs[last_ink].advance);
      if (spaces > 0 && room > 0) {
        std::size_t seen = 0;
        for (std::size_t k = 0; k < glyphs.size(); ++k) {
          glyphs[k].x += std::round(room * static_cast<float>(seen) / static_cast<float>(spaces));
          if (k < last_ink && glyphs[k].white) ++seen;
        }
      }
    }
  }

  // Heights and baselines.
  float height = 0.0f;
  Placed empty;
  if (glyphs.empty()) {
    empty.run = empty_run;
    resolve(empty, empty_run);
    height = row_height(empty);
  }
  for (const Placed& p : glyphs) height = std::max(height, row_height(p));
  if (first_in_block && first_of_paragraph) {
    height = std::max(height, points_to_pixels(request_.first_row_min_height, ppp_));
  }
  // Heights are kept in 1/64 pixel, so that stacking cached paragraphs adds them up exactly.
  height = round_to_64th_pixel(height);
  if (request_.round_to_pixels) height = std::round(height);

  Line line;
  line.glyphs.reserve(glyphs.size());
  float width_px = 0.0f, ink_px = 0.0f;
  for (const Placed& p : glyphs) {
    const float row = row_height(p);
    float box_top = 0.0f;
    switch (runs_[p.run].format->valign) {
      case VAlign::Top:
        break;
      case VAlign::Center:
        box_top = (height - row) / 2.0f;
        break;
      case VAlign::Bottom:
        box_top = height - row;
        break;
    }
    Glyph g;
    g.chr = p.chr;
    g.x = pixels_to_points(p.x, ppp_);
    g.baseline_y = pixels_to_points(std::round(box_top + ascent(p)), ppp_);
    g.advance = pixels_to_points(p.advance, ppp_);
    g.height = pixels_to_points(row, ppp_);
    g.run_index = p.run;
    g.glyph_id = p.hidden ? 0 : p.glyph;
    g.entry_index = p.hidden ? Glyph::NO_ENTRY : p.entry;
    line.glyphs.push_back(g);
    width_px = std::max(width_px, p.x + p.advance);
    if (!p.inkless()) ink_px = std::max(ink_px, p.x + p.advance);
  }
  if (request_.round_to_pixels) width_px = ceil_to_whole_pixel(width_px);

  float x_px = 0.0f;
  const float room = wraps_ ? max_width_px_ : 0.0f;
  switch (request_.halign) {
    case HAlign::Left:
      break;
    case HAlign::Center:
      x_px = std::round((room - ink_px) / 2.0f);
      break;
    case HAlign::Right:
      x_px = std::round(room - ink_px);
      break;
  }
  line.x = pixels_to_points(x_px, ppp_);
  line.y = pixels_to_points(top_px, ppp_);
  line.width = pixels_to_points(width_px, ppp_);
  line.height = pixels_to_points(height, ppp_);
  height_px = height;
  return line;
}

float ParagraphLayout::lay(const std::vector<Scalar>& scalars, std::size_t begin, std::size_t end,
                           std::uint32_t empty_run, bool first_in_block, bool more_follows, bool ends_with_line_feed,
                           std::size_t& rows_left, float top_px, std::vector<Line>& lines, bool& stopped) {
  measure(scalars, begin, end);
  const std::size_t n = placed_.size();
  const std::vector<std::size_t> candidates = wraps_ ? break_candidates() : std::vector<std::size_t>{};
  const float limit = max_width_px_ + 1e-3f;
  float y = top_px;
  std::size_t s = 0, next_candidate = 0;
  bool first = true;
  while (true) {
    if (rows_left == 0) {
      stopped = true;
      break;
    }
    std::size_t e = n;
    const float offset = first && n > 0 ? placed_[s].x : 0.0f;  // Leading space of the first line.
    if (wraps_ && ink_right(s, n) + offset > limit) {
      while (next_candidate < candidates.size() && candidates[next_candidate] <= s) ++next_candidate;
      std::size_t best = 0;
      bool found = false;
      for (std::size_t c = next_candidate; c < candidates.size(); ++c) {
        if (ink_right(s, candidates[c]) + offset <= limit) {
          best = candidates[c];
          found = true;
        } else {
          break;
        }
      }
      if (found) {
        e = best;
      } else if (next_candidate < candidates.size()) {
        e = candidates[next_candidate];  // The first word is wider than the line: it overflows.
      }
    }
    const bool last = e == n;
    const bool elide = rows_left == 1 && (!last || more_follows);
    float height = 0.0f;
    Line line = make_line(s, e, first, last, first_in_block, empty_run, y, height, elide);
    line.ends_with_line_feed = last && ends_with_line_feed && !elide;
    lines.push_back(std::move(line));
    --rows_left;
    y += height;
    if (elide) {
      stopped = true;
      break;
    }
    if (last) break;
    s = e;
    first = false;
  }
  return y - top_px;
}

// Splits a request at line feeds: [begin, end) scalar ranges, without the line feeds.
struct Paragraph {
  std::size_t begin = 0, end = 0;
  bool ends_with_line_feed = false;
};

std::vector<Paragraph> paragraphs_of(const std::vector<Scalar>& scalars, bool break_on_line_feed) {
  std::vector<Paragraph> out;
  std::size_t begin = 0;
  if (break_on_line_feed) {
    for (std::size_t i = 0; i < scalars.size(); ++i) {
      if (scalars[i].chr == LINE_FEED) {
        out.push_back({begin, i, true});
        begin = i + 1;
      }
    }
  }
  out.push_back({begin, scalars.size(), false});
  return out;
}

// The run of an empty paragraph: that of the line feed before it, else of the text's start.
std::uint32_t empty_run_of(const std::vector<Scalar>& scalars, const LayoutRequest& request, const Paragraph& p) {
  if (p.begin > 0) return scalars[p.begin - 1].run;
  return run_at_byte(request.runs, 0);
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

// ---------------------------------------------------------------- cache keys

struct Hasher {
  std::uint64_t value = 1469598103934665603ull;
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const T& v) {
    bytes(&v, sizeof v);
  }
  void add_float(float f) { add(std::bit_cast<std::uint32_t>(f)); }
  void add_rgba(Rgba c) { add(std::array<std::uint8_t, 4>{c.r, c.g, c.b, c.a}); }
};

std::uint64_t key_of(const LayoutRequest& r, float ppp) {
  Hasher h;
  h.add(r.text.size());
  h.bytes(r.text.data(), r.text.size());
  h.add(r.runs.size());
  for (const FormatRun& run : r.runs) {
    h.add_float(run.leading_space);
    h.add(run.byte_begin);
    h.add(run.byte_end);
    const Format& f = run.format;
    h.add(static_cast<int>(f.family));
    h.add_float(f.size);
    h.add_float(f.extra_letter_spacing);
    h.add_float(f.line_height.value_or(-1.0f));
    for (const Variation& v : f.variations) {
      h.add(v.tag);
      h.add_float(v.value);
    }
    h.add(f.italics);
    h.add_rgba(f.color);
    h.add_rgba(f.background);
    h.add_float(f.background_expand);
    h.add_float(f.underline.width);
    h.add_rgba(f.underline.color);
    h.add_float(f.strikethrough.width);
    h.add_rgba(f.strikethrough.color);
    h.add(static_cast<int>(f.valign));
  }
  h.add_float(r.wrap.max_width);
  h.add(r.wrap.max_rows);
  h.add(r.wrap.break_anywhere);
  h.add(r.wrap.overflow_character.value_or(0xFFFFFFFFu));
  h.add_float(r.first_row_min_height);
  h.add(r.break_on_line_feed);
  h.add(static_cast<int>(r.halign));
  h.add(r.justify);
  h.add(r.round_to_pixels);
  h.add_float(ppp);
  return h.value;
}

// The request of one paragraph: its text, and one run per stretch of characters that share a
// run of the whole request (a run's leading space only where that run starts). `origin` maps
// the new runs back to the request's.
LayoutRequest paragraph_request(const LayoutRequest& whole, const std::vector<Scalar>& scalars, const Paragraph& p,
                                bool first, std::vector<std::uint32_t>& origin) {
  LayoutRequest out;
  out.wrap = whole.wrap;
  out.first_row_min_height = first ? whole.first_row_min_height : 0.0f;
  out.break_on_line_feed = whole.break_on_line_feed;
  out.halign = whole.halign;
  out.justify = whole.justify;
  out.round_to_pixels = whole.round_to_pixels;
  origin.clear();
  const std::size_t byte_begin = p.begin < scalars.size() ? scalars[p.begin].byte : whole.text.size();
  const std::size_t byte_end = p.end < scalars.size() ? scalars[p.end].byte : whole.text.size();
  out.text = whole.text.substr(byte_begin, byte_end - byte_begin);
  if (p.begin == p.end) {
    const std::uint32_t run = empty_run_of(scalars, whole, p);
    out.runs.push_back(FormatRun{0.0f, 0, 0, format_of(whole, run)});
    origin.push_back(run);
    return out;
  }
  for (std::size_t i = p.begin; i < p.end; ++i) {
    const Scalar& s = scalars[i];
    const std::size_t next_byte = i + 1 < scalars.size() ? scalars[i + 1].byte : whole.text.size();
    if (i == p.begin || scalars[i - 1].run != s.run) {
      const bool starts = s.run < whole.runs.size() && whole.runs[s.run].byte_begin == s.byte;
      out.runs.push_back(FormatRun{starts ? whole.runs[s.run].leading_space : 0.0f, s.byte - byte_begin,
                                   next_byte - byte_begin, format_of(whole, s.run)});
      origin.push_back(s.run);
    } else {
      out.runs.back().byte_end = next_byte - byte_begin;
    }
  }
  return out;
}

}  // namespace

}  // namespace painter_text::detail

namespace painter_text {

Block FontSet::Impl::lay_out(std::shared_ptr<const LayoutRequest> request, float ppp) {
  Block block;
  block.request = request;
  block.pixels_per_point = ppp;
  std::vector<detail::Scalar> scalars = detail::scalars_of(request->text);
  detail::assign_runs(scalars, request->runs);
  const auto paragraphs = detail::paragraphs_of(scalars, request->break_on_line_feed);
  const bool wraps = std::isfinite(request->wrap.max_width) && !request->wrap.break_anywhere;
  detail::ParagraphLayout layout(*faces, wraps ? line_breaker() : nullptr, *request, ppp);
  std::size_t rows_left = request->wrap.max_rows;
  float top_px = 0.0f;
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    const auto& p = paragraphs[k];
    bool stopped = false;
    top_px += layout.lay(scalars, p.begin, p.end, detail::empty_run_of(scalars, *request, p), k == 0,
                         k + 1 < paragraphs.size(), p.ends_with_line_feed, rows_left, top_px, block.lines, stopped);
    if (stopped) {
      block.elided = true;
      break;
    }
  }
  detail::finish_bounds(block);
  return block;
}

std::shared_ptr<const Block> FontSet::Impl::find_cached(const LayoutRequest& request, float ppp) {
  auto it = cache.find(detail::key_of(request, ppp));
  if (it == cache.end()) return nullptr;
  for (detail::CacheEntry& entry : it->second) {
    if (entry.block->pixels_per_point == ppp && *entry.block->request == request) {
      entry.last_pass = pass;
      return entry.block;
    }
  }
  return nullptr;
}

void FontSet::Impl::store(const std::shared_ptr<const Block>& block) {
  cache[detail::key_of(*block->request, block->pixels_per_point)].push_back({block, pass});
}

std::shared_ptr<const Block> FontSet::Impl::layout(LayoutRequest request, bool paragraph_cache, float ppp) {
  if (!(ppp > 0.0f) || std::isinf(ppp)) ppp = 1.0f;
  if (auto hit = find_cached(request, ppp)) return hit;
  auto shared = std::make_shared<const LayoutRequest>(std::move(request));
  const bool has_line_feed = shared->break_on_line_feed && shared->text.find('\n') != std::string::npos;
  const bool by_paragraph = paragraph_cache && has_line_feed && shared->wrap.max_rows == std::numeric_limits<std::size_t>::max();
  if (!by_paragraph) {
    auto block = std::make_shared<const Block>(lay_out(shared, ppp));
    store(block);
    return block;
  }
  // Paragraph by paragraph: each through the cache, then stacked. The numbers are those of a
  // layout of the whole, since both lay out one paragraph at a time the same way.
  std::vector<detail::Scalar> scalars = detail::scalars_of(shared->text);
  detail::assign_runs(scalars, shared->runs);
  const auto paragraphs = detail::paragraphs_of(scalars, true);
  Block whole;
  whole.request = shared;
  whole.pixels_per_point = ppp;
  float top_px = 0.0f;
  std::vector<std::uint32_t> origin;
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    LayoutRequest part = detail::paragraph_request(*shared, scalars, paragraphs[k], k == 0, origin);
    std::shared_ptr<const Block> block = find_cached(part, ppp);
    if (!block) {
      block = std::make_shared<const Block>(lay_out(std::make_shared<const LayoutRequest>(std::move(part)), ppp));
      store(block);
    }
    float bottom_px = top_px;
    for (const Line& line : block->lines) {
      Line moved = line;
      const float line_top_px = top_px + round_to_64th_pixel(points_to_pixels(line.y, ppp));
      moved.y = pixels_to_points(line_top_px, ppp);
      for (Glyph& g : moved.glyphs) g.run_index = g.run_index < origin.size() ? origin[g.run_index] : 0;
      whole.lines.push_back(std::move(moved));
      bottom_px = line_top_px + round_to_64th_pixel(points_to_pixels(line.height, ppp));
    }
    if (paragraphs[k].ends_with_line_feed && !whole.lines.empty()) whole.lines.back().ends_with_line_feed = true;
    top_px = bottom_px;
  }
  detail::finish_bounds(whole);
  auto block = std::make_shared<const Block>(std::move(whole));
  store(block);
  return block;
}

}  // namespace painter_text
