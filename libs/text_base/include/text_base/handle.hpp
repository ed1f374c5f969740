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
//
// A file descriptor is an int, not a pointer, so it has an owner of its own, UniqueFd:
//
//   text_base::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));   // close(fd) when it goes away
//   if (!fd) return errno;                                        // -1: owns nothing
//   if (::close(fd.release()) != 0) ...                           // to see close's own failure

#include <unistd.h>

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

// The unique owner of a file descriptor (any negative value: none), closed when its owner goes
// away or is given another one.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it; the caller owns it now.
  int release() noexcept { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace text_base
