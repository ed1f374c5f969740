#pragma once
// Owning wrappers around the FreeType and HarfBuzz handles the engine keeps.

#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace painter_text::detail {

struct FtLibraryDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct HbBlobDone {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct HbFaceDone {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct HbFontDone {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBufferDone {
  void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};
struct HbShapePlanDone {
  void operator()(hb_shape_plan_t* plan) const { hb_shape_plan_destroy(plan); }
};

using FtLibrary = std::unique_ptr<FT_LibraryRec_, FtLibraryDone>;
using FtFace = std::unique_ptr<FT_FaceRec_, FtFaceDone>;
using HbBlob = std::unique_ptr<hb_blob_t, HbBlobDone>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceDone>;
using HbFont = std::unique_ptr<hb_font_t, HbFontDone>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferDone>;
using HbShapePlan = std::unique_ptr<hb_shape_plan_t, HbShapePlanDone>;

}  // namespace painter_text::detail
