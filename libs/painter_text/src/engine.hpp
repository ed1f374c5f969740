#pragma once
// The font set's state, shared by the layout (layout.cpp) and the drawing (font_set.cpp).

#include <unicode/brkiter.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "faces.hpp"
#include "painter_text/painter_text.hpp"
#include "texture.hpp"

namespace painter_text::detail {

// The format used where a request has no runs.
const Format& default_format();
const Format& format_of(const LayoutRequest& request, std::uint32_t run);

// The device pixel size of a format's font in an entry: size x the entry's scale x pixels per
// point, kept within 1..4096 pixels so that every size makes a face.
float pixel_size_of(const Format& format, const FontEntry& entry, float pixels_per_point);

struct CacheEntry {
  std::shared_ptr<const Block> block;
  std::uint64_t last_pass = 0;
};

}  // namespace painter_text::detail

namespace painter_text {

struct FontSet::Impl {
  Impl(EngineOptions options, FontSetup setup);
  void rebuild();

  // Layout with the block cache: the whole request, and its paragraphs when allowed.
  std::shared_ptr<const Block> layout(LayoutRequest request, bool paragraph_cache, float pixels_per_point);
  std::shared_ptr<const Block> find_cached(const LayoutRequest& request, float pixels_per_point);
  void store(const std::shared_ptr<const Block>& block);
  // Layout without any cache.
  Block lay_out(std::shared_ptr<const LayoutRequest> request, float pixels_per_point);
  icu::BreakIterator* line_breaker();

  EngineOptions options;
  FontSetup setup;
  std::unique_ptr<detail::FaceStore> faces;
  std::unique_ptr<detail::GlyphTexture> texture;
  std::unique_ptr<icu::BreakIterator> breaker;
  bool breaker_failed = false;
  std::unordered_map<std::uint64_t, std::vector<detail::CacheEntry>> cache;
  std::uint64_t pass = 0;
};

}  // namespace painter_text
