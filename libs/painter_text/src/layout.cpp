// Layout of a request into a block of lines: paragraph by paragraph (paragraph_layout.hpp),
// through the block cache, whole or (when allowed) one cached paragraph at a time.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine.hpp"
#include "painter_text/units.hpp"
#include "paragraph_layout.hpp"
#include "text.hpp"

namespace painter_text::detail {

const Format& default_format() {
  static const Format format{};
  return format;
}

namespace {

// The request of one paragraph: its text, and one run per stretch of characters that share a
// run of the whole request (a run's leading space only where that run starts). `origin` maps
// the new runs back to the request's.
LayoutRequest paragraph_request(const LayoutRequest& whole, const std::vector<Scalar>& scalars, const Paragraph& p,
                                std::vector<std::uint32_t>& origin) {
  LayoutRequest out;
  out.wrap = whole.wrap;
  out.first_row_min_height = p.first ? whole.first_row_min_height : 0.0f;
  out.break_on_line_feed = whole.break_on_line_feed;
  out.halign = whole.halign;
  out.justify = whole.justify;
  out.round_to_pixels = whole.round_to_pixels;
  origin.clear();
  auto byte_at = [&](std::size_t i) { return i < scalars.size() ? scalars[i].byte : whole.text.size(); };
  const std::size_t byte_begin = byte_at(p.chars.begin);
  out.text = whole.text.substr(byte_begin, byte_at(p.chars.end) - byte_begin);
  if (p.chars.begin == p.chars.end) {
    out.runs.push_back(FormatRun{0.0f, 0, 0, format_of(whole, p.empty_run)});
    origin.push_back(p.empty_run);
    return out;
  }
  for (std::size_t i = p.chars.begin; i < p.chars.end; ++i) {
    const Scalar& s = scalars[i];
    const std::size_t next_byte = byte_at(i + 1);
    if (i == p.chars.begin || scalars[i - 1].run != s.run) {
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

namespace {

float usable_ppp(float ppp) { return ppp > 0.0f && !std::isinf(ppp) ? ppp : 1.0f; }

}  // namespace

icu::BreakIterator* FontSet::Impl::breaker_for(const LayoutRequest& request) {
  const bool wraps = std::isfinite(request.wrap.max_width) && !request.wrap.break_anywhere;
  return wraps ? line_breaker() : nullptr;
}

void FontSet::Impl::lay_out(const LayoutRequest& request, float ppp, Block& block) {
  layouter->lay_out(breaker_for(request), request, ppp, block);
}

Block FontSet::Impl::lay_out(std::shared_ptr<const LayoutRequest> request, float ppp) {
  Block block;
  lay_out(*request, ppp, block);
  block.request = std::move(request);
  return block;
}

void FontSet::lay_out_lines(const LayoutRequest& request, float pixels_per_point, LineSink& sink) {
  impl_->layouter->lay_out(impl_->breaker_for(request), request, usable_ppp(pixels_per_point), sink);
}

void FontSet::lay_out_uncached(const LayoutRequest& request, float pixels_per_point, Block& block) {
  block.request.reset();
  impl_->lay_out(request, usable_ppp(pixels_per_point), block);
}

std::shared_ptr<const Block> FontSet::Impl::layout(LayoutRequest request, bool paragraph_cache, float ppp) {
  ppp = usable_ppp(ppp);
  const std::uint64_t key = detail::BlockCache::key_of(request, ppp);
  if (auto hit = cache.find(key, request, ppp, pass)) return hit;
  auto shared = std::make_shared<const LayoutRequest>(std::move(request));
  const bool has_line_feed = shared->break_on_line_feed && shared->text.find('\n') != std::string::npos;
  const bool unlimited_rows = shared->wrap.max_rows == std::numeric_limits<std::size_t>::max();
  if (paragraph_cache && has_line_feed && unlimited_rows) return layout_by_paragraph(key, std::move(shared), ppp);
  auto block = std::make_shared<const Block>(lay_out(std::move(shared), ppp));
  cache.store(key, block, pass);
  return block;
}

// The numbers are those of a layout of the whole, since both lay out one paragraph at a time the
// same way: each paragraph's lines move down by the paragraphs above, in 1/64 pixel as line
// heights are kept.
std::shared_ptr<const Block> FontSet::Impl::layout_by_paragraph(std::uint64_t key,
                                                                std::shared_ptr<const LayoutRequest> request,
                                                                float ppp) {
  std::vector<detail::Scalar> scalars;
  detail::scalars_with_runs(*request, scalars);
  std::vector<detail::Paragraph> paragraphs;
  detail::paragraphs_of(scalars, *request, paragraphs);
  Block whole;
  whole.request = request;
  whole.pixels_per_point = ppp;
  float top_px = 0.0f;
  std::vector<std::uint32_t> origin;
  for (const detail::Paragraph& paragraph : paragraphs) {
    LayoutRequest part = detail::paragraph_request(*request, scalars, paragraph, origin);
    const std::uint64_t part_key = detail::BlockCache::key_of(part, ppp);
    std::shared_ptr<const Block> block = cache.find(part_key, part, ppp, pass);
    if (!block) {
      block = std::make_shared<const Block>(lay_out(std::make_shared<const LayoutRequest>(std::move(part)), ppp));
      cache.store(part_key, block, pass);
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
    if (paragraph.ends_with_line_feed && !whole.lines.empty()) whole.lines.back().ends_with_line_feed = true;
    top_px = bottom_px;
  }
  detail::finish_bounds(whole);
  auto block = std::make_shared<const Block>(std::move(whole));
  cache.store(key, block, pass);
  return block;
}

}  // namespace painter_text
