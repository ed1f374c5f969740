#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "text_base/handle.hpp"

namespace {

struct Thing {
  int id;
};

std::vector<int> destroyed;

void destroy_thing(Thing* thing) {
  destroyed.push_back(thing->id);
  delete thing;
}

// Like FT_Done_Face: the destroy function reports an error code, which the deleter drops.
int done_thing(Thing* thing) {
  destroy_thing(thing);
  return 0;
}

using ThingHandle = text_base::Handle<Thing, destroy_thing>;
using DoneHandle = text_base::Handle<Thing, done_thing>;

TEST(Handle, DestroysEachOwnedHandleOnce) {
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"scope end", [] { ThingHandle h(new Thing{1}); }, {1}},
      {"null is never destroyed", [] { ThingHandle h(nullptr); }, {}},
      {"reset destroys the old one first", [] { ThingHandle h(new Thing{1}); h.reset(new Thing{2}); }, {1, 2}},
      {"released is not destroyed",
       [] {
         ThingHandle h(new Thing{1});
         delete h.release();
       },
       {}},
      {"moved is destroyed by its new owner only",
       [] {
         ThingHandle a(new Thing{1});
         ThingHandle b(std::move(a));
       },
       {1}},
      {"destroy function with a result", [] { DoneHandle h(new Thing{3}); }, {3}},
  };
  for (const Case& c : cases) {
    destroyed.clear();
    c.run();
    EXPECT_EQ(destroyed, c.expected) << c.name;
  }
  static_assert(sizeof(ThingHandle) == sizeof(Thing*), "the deleter takes no room");
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Each case gets the two ends of a fresh pipe, a and b, and tells which of them must be open
// afterwards.
TEST(UniqueFd, ClosesEachOwnedDescriptorOnce) {
  using text_base::UniqueFd;
  struct Case {
    const char* name;
    std::function<void(int a, int b)> run;
    bool a_open;
    bool b_open;
  };
  const std::vector<Case> cases = {
      {"scope end", [](int a, int) { UniqueFd fd(a); }, false, true},
      {"reset closes the old one and holds the new",
       [](int a, int b) {
         UniqueFd fd(a);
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
    for (const int fd : fds) {
      if (is_open(fd)) ::close(fd);
    }
  }
}

}  // namespace
