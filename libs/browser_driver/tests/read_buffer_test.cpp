#include "read_buffer.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine_support.hpp"

namespace {

using namespace browser_driver;

// Messages "{size}:{bytes}" of sizes from none to megabytes, each byte telling its message and
// place, are sent in pieces of a few sizes, and each message is taken as soon as it is whole.
// Whatever moves and growth happen meanwhile, every byte comes out where it went in.
TEST(ReadBuffer, KeepsEveryByteNotTakenThroughMovesAndGrowth) {
  std::vector<std::size_t> sizes = {1, 100, 70'000, 3, 200'000};
  sizes.insert(sizes.end(), 40, 10'000);  // fill a grown buffer, so that the rest moves to its front
  sizes.insert(sizes.end(), {5, 3 << 20, 0, 65'535, 65'536, 65'537, 9});
  const auto message = [](std::size_t index, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((index * 31 + i * 7 + i / 251) & 0xff);
    return bytes;
  };
  std::string stream;
  for (std::size_t m = 0; m < sizes.size(); ++m) stream += std::to_string(sizes[m]) + ":" + message(m, sizes[m]);

  for (const std::size_t piece : {3'000, 50'000, 150'000}) {
    auto fds = *socket_pair();
    ReadBuffer in;
    std::size_t taken = 0;
    for (std::size_t sent = 0; sent < stream.size();) {
      const std::size_t n = std::min(piece, stream.size() - sent);
      ASSERT_EQ(::write(fds[1].get(), stream.data() + sent, n), static_cast<ssize_t>(n)) << piece;
      sent += n;
      // Each recv takes what is there, as much as the buffer's spare room holds.
      for (std::size_t received = 0; received < n;) {
        const ssize_t got = in.receive(fds[0].get());
        ASSERT_GT(got, 0) << piece << ": " << (got < 0 ? errno : 0);
        received += static_cast<std::size_t>(got);
      }
      for (std::string_view data = in.data(); taken < sizes.size(); data = in.data()) {
        const std::size_t colon = data.find(':');
        if (colon == std::string_view::npos) break;
        ASSERT_EQ(data.substr(0, colon), std::to_string(sizes[taken])) << piece;
        if (data.size() - colon - 1 < sizes[taken]) break;
        EXPECT_TRUE(data.substr(colon + 1, sizes[taken]) == message(taken, sizes[taken]))
            << piece << ": message " << taken;
        in.take(colon + 1 + sizes[taken]);
        ++taken;
      }
    }
    EXPECT_EQ(taken, sizes.size()) << piece;
    EXPECT_TRUE(in.data().empty()) << piece;
  }
}

}  // namespace
