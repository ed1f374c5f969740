/*
 * Keeps unread bytes as the window from begin_ to end_ inside one allocation: receive() appends
 * behind it, take() shrinks it from the front.
 */
#include "read_buffer.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace browser_driver {

void ReadBuffer::take(std::size_t count) noexcept {
  begin_ += std::min(count, end_ - begin_);
  // An emptied buffer restarts at 0, which regains all the room without copying.
  if (begin_ == end_) begin_ = end_ = 0;
}

ssize_t ReadBuffer::receive(int fd) {
  make_room(MIN_READ);
  const ssize_t n = ::recv(fd, bytes_.get() + end_, capacity_ - end_, MSG_DONTWAIT);
  if (n > 0) end_ += static_cast<std::size_t>(n);
  return n;
}

void ReadBuffer::make_room(std::size_t room) {
  if (capacity_ - end_ >= room) return;
  const std::size_t kept = end_ - begin_;
  if (begin_ >= kept && capacity_ - kept >= room) {
    // The move costs no more than the bytes taken since the last one.
    std::memmove(bytes_.get(), bytes_.get() + begin_, kept);
  } else {
    // On the first read capacity_ is 0, so this gives 65536 bytes.
    const std::size_t capacity = std::max(2 * capacity_, kept + room);
    std::unique_ptr<char[]> bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (kept > 0) std::memcpy(bigger.get(), bytes_.get() + begin_, kept);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }
  begin_ = 0;
  end_ = kept;
}

}  // namespace browser_driver
