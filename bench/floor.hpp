#pragma once
// The bare work that any reader of an export document must do, used as the yardstick of the
// read-back: an XML parse of the document's text and one shaping call per row.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb.h>

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

#include "quillfern_paint/font.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"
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

using FtLibrary = text_base::Handle<FT_LibraryRec_, FT_Done_FreeType>;
using FtFace = text_base::Handle<FT_FaceRec_, FT_Done_Face>;
using FtSize = text_base::Handle<FT_SizeRec_, FT_Done_Size>;

// The bare hinting work of the painter's layout at one scale: each glyph of the kept rows loaded
// hinted once at each ppem it is met at, for its advance, as the painter measures it. At the
// least it can cost: one face, one FreeType size set to each ppem in turn, so that the font's
// font program runs once and its CVT program once per ppem. It leaves out every glyph that the
// rows do not show (blank rows, characters the font lacks), so it is less than the painter
// loads, never more.
class HintedLoads {
 public:
  HintedLoads(const std::vector<text_export_spike::KeptRow>& kept, float scale) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    library_.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, quillfern_paint::ROBOTO.data(), static_cast<FT_Long>(quillfern_paint::ROBOTO.size()),
                           0, &face) != 0) {
      return;
    }
    face_.reset(face);
    // The glyphs of each pixel size (in 26.6), then gathered by ppem: sizes that round to one
    // ppem hint alike in the painter, which loads a glyph once for all of them.
    std::map<std::int64_t, std::set<FT_UInt>> by_size;
    for (const text_export_spike::KeptRow& row : kept) {
      std::set<FT_UInt>& glyphs = by_size[text_base::to_26_6(row.size * scale)];
      for (std::size_t at = 0; at < row.row.text.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(face, text_base::utf8::decode(row.row.text, at));
        if (glyph != 0) glyphs.insert(glyph);
      }
    }
    std::map<FT_UShort, std::size_t> ppem_index;
    for (const auto& [size, glyphs] : by_size) {
      if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size), 72, 72) != 0) continue;
      const auto [it, inserted] = ppem_index.try_emplace(face->size->metrics.x_ppem, ppems_.size());
      if (inserted) ppems_.push_back({size, {}});
      std::vector<FT_UInt>& all = ppems_[it->second].glyphs;
      all.insert(all.end(), glyphs.begin(), glyphs.end());
    }
    for (Ppem& ppem : ppems_) {
      std::sort(ppem.glyphs.begin(), ppem.glyphs.end());
      ppem.glyphs.erase(std::unique(ppem.glyphs.begin(), ppem.glyphs.end()), ppem.glyphs.end());
      loads_ += ppem.glyphs.size();
    }
  }

  // Loads every glyph at every ppem on a new FreeType size, whose set-up is part of the work;
  // returns the sum of the hinted advances (so that nothing is left out as unused).
  long run() {
    if (!face_) return 0;
    FT_Size raw = nullptr;
    if (FT_New_Size(face_.get(), &raw) != 0) return 0;
    const FtSize size(raw);
    FT_Activate_Size(raw);
    long sum = 0;
    for (const Ppem& ppem : ppems_) {
      if (FT_Set_Char_Size(face_.get(), 0, static_cast<FT_F26Dot6>(ppem.size_26_6), 72, 72) != 0) continue;
      for (const FT_UInt glyph : ppem.glyphs) {
        if (FT_Load_Glyph(face_.get(), glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
          sum += face_->glyph->advance.x;
        }
      }
    }
    return sum;  // FT_Done_Size gives the face back its first size.
  }

  std::size_t ppems() const { return ppems_.size(); }
  std::size_t loads() const { return loads_; }

 private:
  struct Ppem {
    std::int64_t size_26_6;  // The first pixel size met at this ppem.
    std::vector<FT_UInt> glyphs;
  };
  FtLibrary library_;
  FtFace face_;  // Destroyed before the library.
  std::vector<Ppem> ppems_;
  std::size_t loads_ = 0;
};

// The kept rows of the world draw list at one scale, as the drift run builds them.
inline std::vector<text_export_spike::KeptRow> world_kept_rows(float scale) {
  text_export_spike::Layouter layouter(true);
  return text_export_spike::kept_rows(text_export_spike::labels().labels, layouter, scale);
}

}  // namespace bench_floor
