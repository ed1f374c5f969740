#include "text_export_spike/font_coverage.hpp"

#include <hb.h>

#include <cstdint>
#include <span>

#include "quillfern_paint/font.hpp"
#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {

struct FontCoverage::Handles {
  text_base::Handle<hb_blob_t, hb_blob_destroy> blob;
  text_base::Handle<hb_face_t, hb_face_destroy> face;
  text_base::Handle<hb_font_t, hb_font_destroy> font;
};

FontCoverage::FontCoverage() : handles_(std::make_unique<Handles>()) {
  const std::span<const std::uint8_t> bytes = quillfern_paint::ROBOTO;
  handles_->blob.reset(hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                      nullptr));
  handles_->face.reset(hb_face_create(handles_->blob.get(), 0));
  handles_->font.reset(hb_font_create(handles_->face.get()));
}

FontCoverage::~FontCoverage() = default;
FontCoverage::FontCoverage(FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator=(FontCoverage&&) noexcept = default;

bool FontCoverage::maps(char32_t c) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(handles_->font.get(), c, &glyph) != 0 && glyph != 0;
}

std::vector<std::size_t> FontCoverage::unmapped(std::string_view utf8) const {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  for (std::size_t index = 0; at < utf8.size(); ++index) {
    if (!maps(text_base::utf8::decode_valid(utf8, at))) out.push_back(index);
  }
  return out;
}

}  // namespace text_export_spike
