#include "text_export_spike/font_coverage.hpp"

#include <hb.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

// Advances are asked for per character of every row; the characters below this are cached.
constexpr char32_t CACHED_CHARACTERS = 0x3000;

}  // namespace

struct FontCoverage::Handles {
  FontData font;
  text_base::Handle<hb_blob_t, hb_blob_destroy> blob;
  text_base::Handle<hb_face_t, hb_face_destroy> face;
  text_base::Handle<hb_font_t, hb_font_destroy> font_handle;
  float units_per_em = 1000.0f;
  // Per cached character: its advance in em, NaN until asked.
  std::vector<float> advances = std::vector<float>(CACHED_CHARACTERS, std::numeric_limits<float>::quiet_NaN());
};

FontCoverage::FontCoverage(const FontData& font) : handles_(std::make_unique<Handles>(Handles{font, {}, {}, {}})) {
  const std::span<const std::uint8_t> bytes = handles_->font.bytes();
  handles_->blob.reset(hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                      nullptr));
  handles_->face.reset(hb_face_create(handles_->blob.get(), 0));
  handles_->font_handle.reset(hb_font_create(handles_->face.get()));
  // The instance the SVG reader asks for: normal weight and width. Axes the font lacks are
  // ignored, values outside an axis are clamped.
  const hb_variation_t instance[] = {{HB_TAG('w', 'g', 'h', 't'), 400.0f}, {HB_TAG('w', 'd', 't', 'h'), 100.0f}};
  hb_font_set_variations(handles_->font_handle.get(), instance, 2);
  const unsigned upem = hb_face_get_upem(handles_->face.get());
  handles_->units_per_em = static_cast<float>(upem > 0 ? upem : 1000);
  // Advances in font units.
  hb_font_set_scale(handles_->font_handle.get(), static_cast<int>(handles_->units_per_em),
                    static_cast<int>(handles_->units_per_em));
}

FontCoverage::~FontCoverage() = default;
FontCoverage::FontCoverage(FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator=(FontCoverage&&) noexcept = default;

bool FontCoverage::maps(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(handles_->font_handle.get(), c, &glyph) != 0 && glyph != 0;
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
  float* slot = c < CACHED_CHARACTERS ? &handles_->advances[c] : nullptr;
  if (slot != nullptr && !std::isnan(*slot)) return *slot;
  hb_codepoint_t glyph = 0;
  float advance = 0.0f;
  if (hb_font_get_nominal_glyph(handles_->font_handle.get(), c, &glyph) != 0 && glyph != 0) {
    advance = static_cast<float>(hb_font_get_glyph_h_advance(handles_->font_handle.get(), glyph)) /
              handles_->units_per_em;
  }
  if (slot != nullptr) *slot = advance;
  return advance;
}

}  // namespace text_export_spike
