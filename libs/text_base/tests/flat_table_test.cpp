#include <gtest/gtest.h>

#include <cstdint>

#include "text_base/flat_table.hpp"

namespace {

struct Entry {
  std::uint32_t key = 0;  // 0: a free slot
  std::uint32_t value = 0;
  std::uint64_t key_hash = 0;
  bool used() const { return key != 0; }
  std::uint64_t hash() const { return key_hash; }
};

// Every key is found with its own value through growth, wrap-around at the end of the slots and
// keys that share a hash (told apart by the caller's comparison alone); keys never inserted are not.
TEST(FlatTable, FindsEveryKeyItKeeps) {
  struct Case {
    const char* name;
    std::uint64_t (*hash)(std::uint32_t key);
  };
  const Case cases[] = {
      {"mixed hashes", [](std::uint32_t key) { return text_base::mix_hash(0, key); }},
      {"eight hashes for all keys", [](std::uint32_t key) { return text_base::mix_hash(0, key % 8); }},
      {"hashes that pick the last slot", [](std::uint32_t key) { return ~std::uint64_t{0} - key % 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text_base::FlatTable<Entry> table;
    const auto find = [&](std::uint32_t key) {
      return table.find(c.hash(key), [key](const Entry& e) { return e.key == key; });
    };
    EXPECT_EQ(find(1), nullptr);  // before the first insert: no slots at all
    constexpr std::uint32_t KEYS = 300;
    for (std::uint32_t key = 1; key <= KEYS; ++key) {
      ASSERT_EQ(find(key), nullptr) << key;
      table.insert({key, key * 7, c.hash(key)});
    }
    EXPECT_EQ(table.size(), KEYS);
    for (std::uint32_t key = 1; key <= KEYS; ++key) {
      const Entry* found = find(key);
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(found->value, key * 7) << key;
    }
    EXPECT_EQ(find(KEYS + 1), nullptr);
  }
}

}  // namespace
