#pragma once
// Table tests of record readers: each input is read as a whole document and gives either the
// expected value or exactly the expected diagnostic.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "json_reader/reader.hpp"

namespace json_reader_testing {

template <class T>
struct Case {
  const char* name;
  std::string input;
  std::variant<T, std::string> expected;
};

// `read(reader, value)` is the record reader under test; after it the input must end.
template <class T, class Read>
void check(const std::vector<Case<T>>& cases, Read read) {
  for (const auto& c : cases) {
    json_reader::Reader r(c.input);
    T value{};
    const bool ok = read(r, value) && r.finish();
    if (const auto* expected = std::get_if<T>(&c.expected)) {
      ASSERT_TRUE(ok) << c.name << ": " << r.error();
      EXPECT_EQ(value, *expected) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(r.error(), std::get<std::string>(c.expected)) << c.name;
    }
  }
}

}  // namespace json_reader_testing
