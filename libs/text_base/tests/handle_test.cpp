/*
 * Checks when a Handle calls its destroy function, by having that function log the id of each
 * object it gets. Each case runs a small piece of ownership code, and the log must then hold the
 * expected ids in order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "text_base/handle.hpp"

namespace {

struct Thing {
  int id;
};

// Shared by all cases, so the loop clears it before each run.
std::vector<int> destroyed;

void destroy_thing(Thing* thing) {
  // The id is read before the delete, after which thing is dangling.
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
         // After release() the case itself must free the object; plain delete bypasses
         // destroy_thing, so the log stays empty.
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

}  // namespace
