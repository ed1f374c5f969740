#pragma once
// The font set's state, shared by the layout (layout.cpp) and the drawing (font_set.cpp).

#include <unicode/brkiter.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "block_cache.hpp"
#include "faces.hpp"
#include "font_chain.hpp"
#include "paragraph_layout.hpp"
#include "painter_text/painter_text.hpp"
#include "texture.hpp"

namespace painter_text::detail {

// The format used where a request has no runs.
const Format& default_format();
inline const Format& format_of(const LayoutRequest& request, std::uint32_t run) {
  return run < request.runs.size() ? request.runs[run].format : default_format();
}

// The device pixel size of a format's font in an entry: size x the entry's scale x pixels per
// point, kept within 1..4096 pixels so that every size makes a face.
inline float pixel_size_of(const Format& format, const FontEntry& entry, float pixels_per_point) {
  const float size = format.size * entry.adjust().scale * pixels_per_point;
  if (!(size >= 1.0f)) return 1.0f;  // Also NaN.
  return std::min(size, 4096.0f);
}

}  // namespace painter_text::detail

namespace painter_text {

struct FontSet::Impl {
  Impl(EngineOptions options, FontSetup setup);
  void rebuild();

  // Layout with the block cache: the whole request, and its paragraphs when allowed.
  std::shared_ptr<const Block> layout(LayoutRequest request, bool paragraph_cache, float pixels_per_point);
  // A request with several paragraphs, each laid out or found through the cache, then stacked
  // and cached under `key`, the request's key.
  std::shared_ptr<const Block> layout_by_paragraph(std::uint64_t key, std::shared_ptr<const LayoutRequest> request,
                                                   float pixels_per_point);
  // Layout without any cache, into a new block or into the lines of `block` (see
  // BlockLayouter::lay_out).
  Block lay_out(std::shared_ptr<const LayoutRequest> request, float pixels_per_point);
  void lay_out(const LayoutRequest& request, float pixels_per_point, Block& block);
  icu::BreakIterator* line_breaker();
  // The line-break iterator when the request's lines wrap at break opportunities, else null.
  icu::BreakIterator* breaker_for(const LayoutRequest& request);

  struct Drawing;  // One call of draw (font_set.cpp).

  EngineOptions options;
  FontSetup setup;
  std::unique_ptr<detail::FaceStore> faces;
  std::unique_ptr<detail::FontChains> chains;  // Over `faces`.
  std::unique_ptr<detail::BlockLayouter> layouter;  // Over `faces` and `chains`.
  std::unique_ptr<detail::GlyphTexture> texture;
  std::unique_ptr<icu::BreakIterator> breaker;
  bool breaker_failed = false;
  detail::BlockCache cache;
  std::uint64_t pass = 0;
};

}  // namespace painter_text
