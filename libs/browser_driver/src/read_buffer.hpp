#pragma once
// The bytes read from a socket and not yet taken: a connection appends what arrives and takes
// whole messages from the front.
//
//   ReadBuffer in;
//   const ssize_t n = in.receive(fd);   // recv(2) straight into the spare room
//   if (std::string_view data = in.data(); whole_message(data)) { use(data); in.take(length); }
//
// Reads go into spare capacity, never zero-filled first. When the room runs short the bytes
// still wanted move to the front, if the bytes taken before them make at least half of the
// buffer, or else into a buffer twice the size: each byte is copied a bounded number of times
// on average however it arrives. Like a string, the buffer keeps its capacity once grown.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace browser_driver {

class ReadBuffer {
 public:
  // The room one read is given at least.
  static constexpr std::size_t MIN_READ = 1 << 16;

  // What has been read and not taken yet.
  std::string_view data() const noexcept { return {bytes_.get() + begin_, end_ - begin_}; }

  // Drops the first `count` bytes of data() (at most its size).
  void take(std::size_t count) noexcept;

  // One recv(fd, ..., MSG_DONTWAIT) into the spare room, appended to data(): recv's result, with
  // errno as recv left it.
  ssize_t receive(int fd);

 private:
  void make_room(std::size_t room);

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // data() is [begin_, end_)
  std::size_t end_ = 0;
};

}  // namespace browser_driver
