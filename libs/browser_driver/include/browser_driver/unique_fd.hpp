#pragma once
// The owner of a file descriptor of the processes, pipes and sockets that drive a browser:
//
//   browser_driver::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));   // close(fd) when it goes away
//   if (!fd) return errno;                                             // -1: owns nothing
//   if (::close(fd.release()) != 0) ...                                // to see close's own failure

#include <unistd.h>

#include <utility>

namespace browser_driver {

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

}  // namespace browser_driver
