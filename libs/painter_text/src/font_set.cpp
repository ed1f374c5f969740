// Font entries, options, the font set's life (build, passes, rebuild) and drawing through the
// glyph texture.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "engine.hpp"
#include "text_base/fixed_point.hpp"

namespace painter_text {

// ---------------------------------------------------------------- small value types

FontEntry FontEntry::from_static(std::span<const std::uint8_t> bytes, unsigned face_index, FontAdjust adjust) {
  // The entry only views the bytes, so the caller has to keep them alive and unchanged as long as
  // the entry or a copy of it is in use.
  FontEntry entry;
  entry.bytes_ = bytes;
  entry.face_index_ = face_index;
  entry.adjust_ = adjust;
  return entry;
}

FontEntry FontEntry::from_owned(std::vector<std::uint8_t> bytes, unsigned face_index, FontAdjust adjust) {
  FontEntry entry;
  // Copies of the entry share this one vector. Its storage stays put while any copy lives, so the
  // view in bytes_ stays valid in each of them.
  entry.owned_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  entry.bytes_ = *entry.owned_;
  entry.face_index_ = face_index;
  entry.adjust_ = adjust;
  return entry;
}

float CoverageRule::apply(float coverage) const {
  const float c = std::clamp(coverage, 0.0f, 1.0f);
  switch (kind) {
    case Kind::Linear:
      return c;
    case Kind::Gamma:
      return std::clamp(std::pow(c, gamma), 0.0f, 1.0f);
    case Kind::TwoMinusSquare:
      // Lifts the middle and keeps both ends: 0 stays 0, 0.5 becomes 0.75 and 1 stays 1.
      return 2.0f * c - c * c;
  }
  return c;
}

LayoutRequest LayoutRequest::single(std::string text, Format format, float max_width) {
  LayoutRequest request;
  // Read before the move below, which leaves the text's length unspecified. The single run then
  // covers bytes 0 to size.
  const std::size_t size = text.size();
  request.text = std::move(text);
  request.runs.push_back(FormatRun{0.0f, 0, size, std::move(format)});
  request.wrap.max_width = max_width;
  return request;
}

std::size_t Block::glyph_count() const {
  std::size_t count = 0;
  for (const Line& line : lines) count += line.glyphs.size();
  return count;
}

// The pixel count comes from the clamped members, not the parameters, so a negative side gives an
// empty image instead of a huge allocation.
GreyImage::GreyImage(int width_, int height_, std::uint8_t fill)
    : width(std::max(width_, 0)), height(std::max(height_, 0)),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

// ---------------------------------------------------------------- the font set's life

FontSet::Impl::Impl(EngineOptions options_, FontSetup setup_) : options(std::move(options_)), setup(std::move(setup_)) {
  rebuild();
}

// Builds everything that depends on the options anew. The layouter holds references to the chains
// and faces, and the chains to the faces, so users are dropped before what they use and made again
// in the opposite order. The texture's keys contain face ids of the old store and the cached
// blocks were laid out with its faces, so neither may survive it.
void FontSet::Impl::rebuild() {
  layouter.reset();
  chains.reset();
  faces = std::make_unique<detail::FaceStore>(setup, options.hinting);
  chains = std::make_unique<detail::FontChains>(*faces);
  layouter = std::make_unique<detail::BlockLayouter>(*faces, *chains);
  texture = std::make_unique<detail::GlyphTexture>(options.max_texture_side, options.texture_gutter);
  cache.clear();
}

// Made on first use. A failure is remembered in breaker_failed, so creation is not tried again and
// later calls return nullptr at once; callers have to handle that.
icu::BreakIterator* FontSet::Impl::line_breaker() {
  if (!breaker && !breaker_failed) {
    UErrorCode status = U_ZERO_ERROR;
    breaker.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) breaker.reset();
    breaker_failed = !breaker;
  }
  return breaker.get();
}

FontSet::FontSet(EngineOptions options, FontSetup setup)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(setup))) {}
FontSet::~FontSet() = default;
// The moved-from font set is left without an Impl: it may only be destroyed or assigned to, since
// the other methods dereference impl_ unchecked.
FontSet::FontSet(FontSet&&) noexcept = default;
FontSet& FontSet::operator=(FontSet&&) noexcept = default;

const EngineOptions& FontSet::options() const { return impl_->options; }

// Changed options cost a full rebuild, which also empties the block cache and the texture; equal
// options keep both across passes.
void FontSet::begin_pass(const EngineOptions& options) {
  Impl& s = *impl_;
  if (!(options == s.options)) {
    s.options = options;
    s.rebuild();
  } else {
    s.cache.drop_unused_since(s.pass);  // Keep what the pass that ends used.
    s.texture->begin_pass();
  }
  // Advanced last, because drop_unused_since above needs the number of the pass that is ending.
  ++s.pass;
}

std::shared_ptr<const Block> FontSet::layout(LayoutRequest request, bool paragraph_cache, float pixels_per_point) {
  return impl_->layout(std::move(request), paragraph_cache, pixels_per_point);
}

TextureStats FontSet::texture_stats() const {
  const auto& t = *impl_->texture;
  return {t.side(), t.glyphs(), t.clears(), t.full()};
}

std::size_t FontSet::cached_blocks() const { return impl_->cache.size(); }

// ---------------------------------------------------------------- drawing

namespace {

// The slant of italics: x += 0.2 y.
constexpr double ITALIC_SLANT = 0.2;

// The glyph id takes bits 0 to 31, italics bit 32 and the face id the bits from 33 up, which
// leaves 31 bits for it. Face 3, italic, glyph 36 gives 3 * 2^33 + 2^32 + 36. Pixel size and
// variations need no bits, since they belong to the face; nor does a subpixel offset, since glyphs
// are drawn at whole pixels.
std::uint64_t texture_key(std::uint32_t face_id, bool italics, std::uint32_t glyph) {
  return (static_cast<std::uint64_t>(face_id) << 33) | (static_cast<std::uint64_t>(italics) << 32) | glyph;
}

// The coverage rule for each of the 256 grey levels, so that no pixel needs a pow call. Linear
// maps each level to itself; TwoMinusSquare turns 128 into 192.
std::array<std::uint8_t, 256> alpha_table(const CoverageRule& rule) {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = static_cast<std::uint8_t>(std::lround(rule.apply(static_cast<float>(c) / 255.0f) * 255.0f));
  }
  return table;
}

// Rasterises one glyph with FreeType's anti-aliased renderer and turns coverage into alpha.
bool rasterise(detail::ScaledFace& face, std::uint32_t glyph, bool italics, const std::array<std::uint8_t, 256>& alpha,
               detail::GlyphBitmap& out) {
  // All sizes of an entry at one variation setting share one FT_Face, so this face's size has to
  // be made current before each load; otherwise the glyph would come out at whichever size was
  // used last.
  FT_Face ft = face.activate();
  if (ft == nullptr) return false;
  // Embedded bitmaps are refused because they could not be slanted below. Hinting has to follow
  // the face's setting, as the advances in the layout do.
  const FT_Int32 flags = FT_LOAD_NO_BITMAP | (face.hinting() ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING);
  if (FT_Load_Glyph(ft, glyph, flags) != 0) return false;
  FT_GlyphSlot slot = ft->glyph;
  // The slant has to come between loading and rendering, while the slot still holds an outline. A
  // point 10 px above the baseline moves 2 px to the right and one on the baseline stays, so the
  // pen position needs no correction.
  if (italics && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    static const FT_Matrix shear{text_base::to_16_16(1.0), text_base::to_16_16(ITALIC_SLANT), 0,
                                 text_base::to_16_16(1.0)};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.alpha.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y) {
    // Rows are stepped by pitch, which may differ from the width when the renderer pads them.
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    // The texture thus stores alpha with the coverage rule already applied. A new rule needs the
    // glyphs rasterised again, which the rebuild in begin_pass brings about.
    for (int x = 0; x < out.width; ++x) out.alpha[static_cast<std::size_t>(y) * out.width + x] = alpha[row[x]];
  }
  return true;
}

float luminance(Rgba color) { return 0.299f * color.r + 0.587f * color.g + 0.114f * color.b; }

// Composites grey `value` with alpha `a` (0..1) over one pixel, clipped to the image.
void blend(GreyImage& image, int x, int y, float value, float a) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height || a <= 0.0f) return;
  std::uint8_t& dst = image.pixels[static_cast<std::size_t>(y) * image.width + x];
  // Rounds to nearest: black at alpha 0.5 over 255 gives 127.5, stored as 128. The result fits a
  // byte as long as value is within 0 to 255 and a is at most 1.
  dst = static_cast<std::uint8_t>(std::lround(value * a + static_cast<float>(dst) * (1.0f - a)));
}

// Fills a rectangle given in device pixels (rounded to whole pixels).
void fill_rect(GreyImage& image, float x0, float y0, float x1, float y1, Rgba color) {
  if (color.a == 0) return;
  // Each edge is rounded by itself, not the width, so rectangles that share an edge meet without a
  // gap or an overlap. A thin one can vanish: 10.1 to 10.4 becomes 10 to 10.
  const int left = static_cast<int>(std::lround(x0)), right = static_cast<int>(std::lround(x1));
  const int top = static_cast<int>(std::lround(y0)), bottom = static_cast<int>(std::lround(y1));
  const float value = luminance(color), a = color.a / 255.0f;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) blend(image, x, y, value, a);
  }
}

// The alpha texels of one glyph, wherever they are: in the texture, or in a transient bitmap.
struct GlyphTexels {
  // A non-null place selects the texture, and otherwise bitmap must be set. Nothing is owned here,
  // so the texels are good only until the next glyph is fetched.
  const detail::GlyphTexture* texture = nullptr;  // With `place`.
  const detail::TexturePlace* place = nullptr;
  const detail::GlyphBitmap* bitmap = nullptr;  // When the texture was full.
  int width() const { return place ? place->width : bitmap->width; }
  int height() const { return place ? place->height : bitmap->height; }
  int left() const { return place ? place->left : bitmap->left; }
  int top() const { return place ? place->top : bitmap->top; }
  std::uint8_t at(int x, int y) const {
    return place ? texture->texel(place->x + x, place->y + y)
                 : bitmap->alpha[static_cast<std::size_t>(y) * bitmap->width + x];
  }
};

}  // namespace

// Draws a block in three layers: backgrounds, then glyphs, then underlines and strike-throughs,
// so that each layer lies over the one before.
struct FontSet::Impl::Drawing {
  // draw sets the first four members; the defaults of ppp and alpha read block and set, so those
  // have to stay declared before them.
  Impl& set;
  const Block& block;
  std::array<float, 2> origin;
  GreyImage& image;
  float ppp = block.pixels_per_point;
  std::array<std::uint8_t, 256> alpha = alpha_table(set.options.coverage);
  std::map<std::pair<std::uint32_t, std::uint16_t>, detail::ScaledFace*> faces{};  // (run, entry) -> face
  detail::GlyphBitmap transient{};
  // Keeps the place returned by insert alive after texels_of returns, because GlyphTexels only
  // points to it. Like transient, it is overwritten by a later glyph.
  std::optional<detail::TexturePlace> stored{};

  const Format& format_of(const Glyph& glyph) const { return detail::format_of(*block.request, glyph.run_index); }

  // Calls fn(line, glyph) for every glyph of the block, top to bottom.
  template <class Fn>
  void each_glyph(Fn&& fn) {
    for (const Line& line : block.lines) {
      for (const Glyph& glyph : line.glyphs) fn(line, glyph);
    }
  }

  void backgrounds() {
    each_glyph([&](const Line& line, const Glyph& glyph) {
      const Format& format = format_of(glyph);
      if (format.background.a == 0) return;
      // Positions and the expansion are in points and are scaled to device pixels only in the
      // fill_rect call. The rectangle spans the line's full height, whatever the glyph's own size.
      const float left = origin[0] + line.x + glyph.x - format.background_expand;
      const float right = origin[0] + line.x + glyph.x + glyph.advance + format.background_expand;
      const float top = origin[1] + line.y - format.background_expand;
      const float bottom = origin[1] + line.y + line.height + format.background_expand;
      fill_rect(image, left * ppp, top * ppp, right * ppp, bottom * ppp, format.background);
    });
  }

  detail::ScaledFace* face_of(const Glyph& glyph) {
    if (glyph.entry_index == Glyph::NO_ENTRY) return nullptr;
    // The run is part of the key because its format sets size and variations, and the entry
    // because one run can take glyphs from several fonts. A nullptr result is kept too, so an
    // unusable face is looked up once per draw.
    auto [it, inserted] = faces.try_emplace({glyph.run_index, glyph.entry_index}, nullptr);
    if (inserted) {
      const Format& format = format_of(glyph);
      // Size and variations are derived as in FontChain::face, with the block's own scale, so the
      // glyphs drawn match the advances that were laid out.
      it->second = set.faces->scaled(glyph.entry_index,
                                     detail::pixel_size_of(format, set.faces->entry(glyph.entry_index), ppp),
                                     detail::variation_key(format.variations));
    }
    return it->second;
  }

  // The glyph's texels: from the texture, rasterised into it the first time; straight from the
  // bitmap when the texture is full. Nothing when the glyph cannot be rasterised.
  std::optional<GlyphTexels> texels_of(detail::ScaledFace& face, const Glyph& glyph, bool italics) {
    const std::uint64_t key = texture_key(face.id(), italics, glyph.glyph_id);
    if (const detail::TexturePlace* place = set.texture->find(key)) return GlyphTexels{set.texture.get(), place};
    if (!rasterise(face, glyph.glyph_id, italics, alpha, transient)) return std::nullopt;
    // Gives nothing when the texture has no room. The glyph is then drawn from transient and, not
    // being stored, is rasterised again the next time it is met.
    stored = set.texture->insert(key, transient);
    if (stored) return GlyphTexels{set.texture.get(), &*stored};
    return GlyphTexels{nullptr, nullptr, &transient};
  }

  void glyphs() {
    each_glyph([&](const Line& line, const Glyph& glyph) {
      detail::ScaledFace* face = face_of(glyph);
      if (!face) return;
      const Format& format = format_of(glyph);
      const std::optional<GlyphTexels> texels = texels_of(*face, glyph, format.italics);
      if (!texels) return;
      // Pen and baseline are rounded once, after adding up in points, so errors do not build up
      // along a line: x 13.3 at scale 1.5 is 19.95, drawn at 20.
      const int pen_x = static_cast<int>(std::lround((origin[0] + line.x + glyph.x) * ppp));
      const int base_y = static_cast<int>(std::lround((origin[1] + line.y + glyph.baseline_y) * ppp));
      const float value = luminance(format.color), color_alpha = format.color.a / 255.0f;
      for (int y = 0; y < texels->height(); ++y) {
        for (int x = 0; x < texels->width(); ++x) {
          const std::uint8_t a = texels->at(x, y);
          // The bitmap's top counts upwards from the baseline while image rows count downwards,
          // hence the subtraction: baseline 30 with top 12 puts the first row at 18. The glyph's
          // alpha is multiplied by that of the text colour.
          if (a) blend(image, pen_x + texels->left() + x, base_y - texels->top() + y, value, a / 255.0f * color_alpha);
        }
      }
    });
  }

  void decorations() {
    each_glyph([&](const Line& line, const Glyph& glyph) {
      const Format& format = format_of(glyph);
      const float left = (origin[0] + line.x + glyph.x) * ppp;
      const float right = left + glyph.advance * ppp;
      const float base = (origin[1] + line.y + glyph.baseline_y) * ppp;
      if (format.underline.visible()) {
        // The offset follows the font size, not the font's own metrics: at size 20 and scale 1 the
        // underline starts 2 px below the baseline and the strike-through 6 px above it.
        const float y = base + 0.1f * format.size * ppp;
        // The minimum of one device pixel keeps thin lines from rounding away: from 22.6, a width
        // of 0.5 would end at 23.1 and fill no row, while 1.0 ends at 23.6 and fills row 23.
        fill_rect(image, left, y, right, y + std::max(1.0f, format.underline.width * ppp), format.underline.color);
      }
      if (format.strikethrough.visible()) {
        const float y = base - 0.3f * format.size * ppp;
        fill_rect(image, left, y, right, y + std::max(1.0f, format.strikethrough.width * ppp),
                  format.strikethrough.color);
      }
    });
  }
};

// The origin is in points, like the block's positions. Drawing also changes the font set, as it
// can make faces and add glyphs to the texture.
void FontSet::draw(const Block& block, std::array<float, 2> origin, GreyImage& image) {
  Impl::Drawing drawing{*impl_, block, origin, image};
  drawing.backgrounds();
  drawing.glyphs();
  drawing.decorations();
}

}  // namespace painter_text
