#pragma once
// Owning wrappers around the handles of C libraries: a std::unique_ptr whose deleter calls the
// library's destroy function, written once for every handle type.
//
//   using HbFont = text_base::Handle<hb_font_t, hb_font_destroy>;
//   HbFont font(hb_font_create(face));      // hb_font_destroy(font) when it goes away
//   using FtFace = text_base::Handle<FT_FaceRec_, FT_Done_Face>;   // FT_Face is FT_FaceRec_*
//
// The destroy function's result, if any (FT_Done_Face returns an error code), is dropped: there
// is nothing a destructor could do with it. Like any unique_ptr, a null handle is never passed to
// it, so `HbFont font(nullptr)` destroys nothing.

#include <memory>
#include <utility>

namespace text_base {

// Calls Destroy(p), a function of one pointer argument.
template <auto Destroy>
struct Deleter {
  template <class T>
  void operator()(T* p) const noexcept {
    Destroy(p);
  }
};

// A unique owner of a T* that is released with Destroy.
template <class T, auto Destroy>
using Handle = std::unique_ptr<T, Deleter<Destroy>>;

}  // namespace text_base
