#include "text_export_spike/font_coverage.hpp"

#include <hb.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

// Characters are asked for per character of every row; the characters below this are cached.
constexpr char32_t CACHED_CHARACTERS = 0x3000;
constexpr std::uint16_t NO_FONT = 0xFFFF;
constexpr std::uint16_t NOT_ASKED = 0xFFFE;

}  // namespace

// One font of the chain, at the instance the SVG reader asks for, scaled to its own units.
struct FontCoverage::Face {
  explicit Face(const FontData& data) : font(data) {
    const std::span<const std::uint8_t> bytes = font.bytes();
    blob.reset(hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    face.reset(hb_face_create(blob.get(), 0));
    handle.reset(hb_font_create(face.get()));
    // The instance the SVG reader asks for: normal weight and width. Axes the font lacks are
    // ignored, values outside an axis are clamped.
    const hb_variation_t instance[] = {{HB_TAG('w', 'g', 'h', 't'), 400.0f}, {HB_TAG('w', 'd', 't', 'h'), 100.0f}};
    hb_font_set_variations(handle.get(), instance, 2);
    const unsigned upem = hb_face_get_upem(face.get());
    units_per_em = static_cast<float>(upem > 0 ? upem : 1000);
    // Advances in font units.
    hb_font_set_scale(handle.get(), static_cast<int>(units_per_em), static_cast<int>(units_per_em));
  }

  // The font's glyph of the code point; 0 (.notdef) when it has none.
  hb_codepoint_t glyph(char32_t c) const {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(handle.get(), c, &g) != 0 ? g : 0;
  }

  FontData font;
  text_base::Handle<hb_blob_t, hb_blob_destroy> blob;
  text_base::Handle<hb_face_t, hb_face_destroy> face;
  text_base::Handle<hb_font_t, hb_font_destroy> handle;
  float units_per_em = 1000.0f;
};

// Per cached character: the font that draws it (NOT_ASKED until asked) and its advance in em.
struct FontCoverage::Cache {
  std::vector<std::uint16_t> font = std::vector<std::uint16_t>(CACHED_CHARACTERS, NOT_ASKED);
  std::vector<float> advance = std::vector<float>(CACHED_CHARACTERS, 0.0f);
};

FontCoverage::FontCoverage(const FontData& font) : FontCoverage(std::span<const FontData>(&font, 1)) {}

FontCoverage::FontCoverage(std::span<const FontData> chain) : cache_(std::make_unique<Cache>()) {
  for (const FontData& font : chain) faces_.push_back(std::make_unique<Face>(font));
}

FontCoverage::~FontCoverage() = default;
FontCoverage::FontCoverage(FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator=(FontCoverage&&) noexcept = default;

std::optional<std::size_t> FontCoverage::font_of(char32_t c) const {
  std::uint16_t* slot = c < CACHED_CHARACTERS ? &cache_->font[c] : nullptr;
  if (slot != nullptr && *slot != NOT_ASKED) return *slot == NO_FONT ? std::nullopt : std::optional<std::size_t>(*slot);
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < faces_.size() && !found; ++i) {
    if (faces_[i]->glyph(c) != 0) found = i;
  }
  if (slot != nullptr) *slot = found ? static_cast<std::uint16_t>(*found) : NO_FONT;
  return found;
}

std::vector<std::size_t> FontCoverage::unmapped(std::string_view utf8) const {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  for (std::size_t index = 0; at < utf8.size(); ++index) {
    if (!maps(text_base::utf8::decode_valid(utf8, at))) out.push_back(index);
  }
  return out;
}

float FontCoverage::advance_em(char32_t c) const {
  const std::optional<std::size_t> font = font_of(c);
  if (!font) return 0.0f;
  if (c < CACHED_CHARACTERS && cache_->advance[c] != 0.0f) return cache_->advance[c];
  const Face& face = *faces_[*font];
  const float advance =
      static_cast<float>(hb_font_get_glyph_h_advance(face.handle.get(), face.glyph(c))) / face.units_per_em;
  if (c < CACHED_CHARACTERS) cache_->advance[c] = advance;
  return advance;
}

}  // namespace text_export_spike
