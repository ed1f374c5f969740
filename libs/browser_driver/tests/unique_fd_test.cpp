/*
 * Checks descriptor ownership against the kernel: each case runs one use of UniqueFd on a real
 * pipe, then both ends are probed to see which are still open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "browser_driver/unique_fd.hpp"

namespace {

// Only EBADF means closed; any other failure of fcntl counts as open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Each case gets the two ends of a fresh pipe, a and b, and tells which of them must be open
// afterwards.
TEST(UniqueFd, ClosesEachOwnedDescriptorOnce) {
  using browser_driver::UniqueFd;
  struct Case {
    const char* name;
    std::function<void(int a, int b)> run;
    // The state after `run` has returned, when the owners local to it are already destroyed.
    bool a_open;
    bool b_open;
  };
  const std::vector<Case> cases = {
      {"scope end", [](int a, int) { UniqueFd fd(a); }, false, true},
      {"reset closes the old one and holds the new",
       [](int a, int b) {
         UniqueFd fd(a);
         // Closes a at once; b follows when `fd` leaves the scope, so both ends are expected
         // closed.
         fd.reset(b);
         EXPECT_FALSE(is_open(a));
         EXPECT_EQ(fd.get(), b);
       },
       false, false},
      {"released is left open",
       [](int a, int) {
         UniqueFd fd(a);
         EXPECT_EQ(fd.release(), a);
         EXPECT_FALSE(fd);
       },
       true, true},
      {"moved is closed by its new owner only",
       [](int a, int) {
         UniqueFd from(a);
         UniqueFd to(std::move(from));
         EXPECT_FALSE(from);
         EXPECT_TRUE(is_open(a));
       },
       false, true},
      {"move assignment closes what the target held",
       [](int a, int b) {
         UniqueFd from(a);
         UniqueFd to(b);
         // The check below comes before the scope ends, so it shows that the assignment itself
         // closes b.
         to = std::move(from);
         EXPECT_FALSE(is_open(b));
         EXPECT_EQ(to.get(), a);
       },
       false, false},
      {"negative owns nothing", [](int, int) { EXPECT_FALSE(UniqueFd(-1)); }, true, true},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    c.run(fds[0], fds[1]);
    EXPECT_EQ(is_open(fds[0]), c.a_open) << c.name;
    EXPECT_EQ(is_open(fds[1]), c.b_open) << c.name;
    // Closes what a case left open, such as the released end, so that descriptors do not pile up
    // over the cases.
    for (const int fd : fds) {
      if (is_open(fd)) ::close(fd);
    }
  }
}

}  // namespace
