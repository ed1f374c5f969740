#pragma once
// Owners of the FreeType and HarfBuzz handles the engine keeps.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb.h>

#include "text_base/handle.hpp"

namespace painter_text::detail {

using FtLibrary = text_base::Handle<FT_LibraryRec_, FT_Done_FreeType>;
using FtFace = text_base::Handle<FT_FaceRec_, FT_Done_Face>;
using FtSize = text_base::Handle<FT_SizeRec_, FT_Done_Size>;  // Destroy before its face.
using HbBlob = text_base::Handle<hb_blob_t, hb_blob_destroy>;
using HbFace = text_base::Handle<hb_face_t, hb_face_destroy>;
using HbFont = text_base::Handle<hb_font_t, hb_font_destroy>;
using HbBuffer = text_base::Handle<hb_buffer_t, hb_buffer_destroy>;
using HbShapePlan = text_base::Handle<hb_shape_plan_t, hb_shape_plan_destroy>;

}  // namespace painter_text::detail
