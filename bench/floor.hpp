#pragma once
// The bare work that any reader of an export document must do, used as the yardstick of the
// read-back: an XML parse of the document's text and one shaping call per row.

#include <hb.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "quillfern_paint/font.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/handle.hpp"
#include "text_export_spike/drift.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace bench_floor {

using HbBlob = text_base::Handle<hb_blob_t, hb_blob_destroy>;
using HbFace = text_base::Handle<hb_face_t, hb_face_destroy>;
using HbFont = text_base::Handle<hb_font_t, hb_font_destroy>;
using HbBuffer = text_base::Handle<hb_buffer_t, hb_buffer_destroy>;

// HarfBuzz on the embedded font, and one reusable buffer.
class Shaper {
 public:
  Shaper()
      : blob_(hb_blob_create(reinterpret_cast<const char*>(quillfern_paint::ROBOTO.data()),
                             static_cast<unsigned>(quillfern_paint::ROBOTO.size()), HB_MEMORY_MODE_READONLY, nullptr,
                             nullptr)),
        face_(hb_face_create(blob_.get(), 0)),
        font_(hb_font_create(face_.get())),
        buffer_(hb_buffer_create()) {}

  // Parses the document with pugixml and shapes every row's visible text once.
  unsigned bare_read(const std::string& document, const std::vector<text_export_spike::KeptRow>& kept) {
    parse_xml(document);
    return shape_rows(kept);
  }

  // The two parts of bare_read, for timing them apart. parse_xml tells whether the text parsed.
  static bool parse_xml(const std::string& document) {
    pugi::xml_document xml;
    return xml.load_buffer(document.data(), document.size()).status == pugi::status_ok;
  }

  // One hb_shape call per row (its visible text, at its size); returns the number of glyphs.
  unsigned shape_rows(const std::vector<text_export_spike::KeptRow>& kept) {
    unsigned glyphs = 0;
    for (const text_export_spike::KeptRow& row : kept) {
      const std::string_view text = text_export_spike::visible_text(row.row);
      hb_buffer_clear_contents(buffer_.get());
      hb_buffer_add_utf8(buffer_.get(), text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
      hb_buffer_guess_segment_properties(buffer_.get());
      const int scale = static_cast<int>(text_base::to_26_6(row.size));
      hb_font_set_scale(font_.get(), scale, scale);
      hb_shape(font_.get(), buffer_.get(), nullptr, 0);
      glyphs += hb_buffer_get_length(buffer_.get());
    }
    return glyphs;
  }

 private:
  HbBlob blob_;
  HbFace face_;
  HbFont font_;
  HbBuffer buffer_;
};

// The kept rows of the world draw list at one scale, as the drift run builds them.
inline std::vector<text_export_spike::KeptRow> world_kept_rows(float scale) {
  text_export_spike::Layouter layouter(true);
  return text_export_spike::kept_rows(text_export_spike::labels().labels, layouter, scale);
}

}  // namespace bench_floor
