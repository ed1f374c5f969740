/*
 * Drives JsonWriter call by call and compares the whole text it has built up. The writer places
 * commas and colons itself from the order of calls, so each begin needs its matching end, and
 * inside an object a key comes before its value. The cases cover string escapes, nesting, and
 * numbers in shortest and in rounded form. Rounded numbers are also held against fixed_float(), so
 * that both give the same digits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "text_export_spike/json_writer.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

TEST(JsonWriter, EscapesStrings) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // The control characters include a NUL, so that input is built with an explicit length of 3; a
  // plain literal would stop before it.
  const std::vector<Case> cases = {
      {"plain", "abc", R"("abc")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"delete and non-ASCII unchanged", "\x7f\u00e9\u2028\U0001F600", "\"\x7f\u00e9\u2028\U0001F600\""},
      {"markup unchanged", "<&>/'", R"("<&>/'")"},
  };
  for (const auto& c : cases) {
    JsonWriter json;
    json.string(c.input);
    EXPECT_EQ(json.text(), c.expected) << c.name;
  }
}

TEST(JsonWriter, NestsWithCommasAndWritesNumbers) {
  JsonWriter json;
  json.begin_object();
  json.key("rows");
  json.begin_array();
  json.begin_object();
  json.key("x");
  json.begin_array();
  // Without a decimals argument the sign of -0 is kept, while NaN and infinity become null, since
  // JSON has no number for them.
  for (const float x : {10.0f, 1.5f, 0.1f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                        -std::numeric_limits<float>::infinity()}) {
    json.number(x);
  }
  json.end_array();
  json.key("index");
  // The largest 64-bit value must keep all its digits, which a detour through a double would
  // round.
  json.number(std::numeric_limits<std::uint64_t>::max());
  json.key("ok");
  json.boolean(true);
  json.end_object();
  json.begin_object();
  json.end_object();
  // An empty array after an empty object checks that a closed container still counts as an
  // element, so a comma follows it.
  json.begin_array();
  json.end_array();
  json.end_array();
  json.key("empty");
  json.string("");
  // Members in one call each, separated like the others.
  json.field("text", "a\"b");
  json.field("size", 12.5f);
  json.field("mean", 0.12345f, 3);
  json.field("rows", std::uint64_t{7});
  json.end_object();
  EXPECT_EQ(json.text(),
            R"({"rows":[{"x":[10,1.5,0.1,-0,null,null],"index":18446744073709551615,"ok":true},{},[]],"empty":"",)"
            R"("text":"a\"b","size":12.5,"mean":0.123,"rows":7})");
}

TEST(JsonWriter, FixedDecimalNumbers) {
  struct Case {
    float value;
    int decimals;
    std::string expected;
  };
  // A tie needs a value that binary holds exactly, such as 0.3125. The float nearest to 114.2265
  // lies slightly above it, so it is no tie and goes up to 114.227. With decimals given, -0.0001
  // loses its sign and becomes 0.
  const std::vector<Case> cases = {
      {1.23456f, 3, "1.235"},  {2.5f, 3, "2.5"},        {7.0004f, 3, "7"},
      {-0.0001f, 3, "0"},      {-1.25f, 1, "-1.2"},     {0.05f, 3, "0.05"},
      // Exact halves go to the even digit, as in the terminal's fixed_float().
      {0.3125f, 3, "0.312"},   {243.0625f, 3, "243.062"}, {-68.8125f, 3, "-68.812"},
      {0.1875f, 3, "0.188"},   {2.5f, 0, "2"},          {3.5f, 0, "4"},
      {114.2265f, 3, "114.227"}, {3.0f, 0, "3"},        {0.000123f, 6, "0.000123"},
      {1e20f, 3, "100000000000000000000"},  {std::numeric_limits<float>::quiet_NaN(), 3, "null"},
      {-std::numeric_limits<float>::infinity(), 3, "null"},
  };
  for (const auto& c : cases) {
    JsonWriter json;
    json.number(c.value, c.decimals);
    EXPECT_EQ(json.text(), c.expected) << c.value;
  }
  // The terminal's form of the same halves, with its trailing zeros.
  EXPECT_EQ(fixed_float(0.3125f, 3), "0.312");
  EXPECT_EQ(fixed_float(243.0625f, 3), "243.062");
  EXPECT_EQ(fixed_float(-68.8125f, 3), "-68.812");
  // An array in one go reads as the same array written number by number.
  const std::vector<float> values = {10.0f, 1.0625f, std::numeric_limits<float>::quiet_NaN()};
  JsonWriter one_by_one;
  one_by_one.begin_array();
  one_by_one.begin_array();
  for (const float v : values) one_by_one.number(v, 3);
  one_by_one.end_array();
  one_by_one.begin_array();
  one_by_one.end_array();
  one_by_one.end_array();
  JsonWriter at_once;
  at_once.begin_array();
  // numbers() writes its own brackets, and the empty call after it must still be set off by a
  // comma.
  at_once.numbers(values, 3);
  at_once.numbers({}, 3);
  at_once.end_array();
  EXPECT_EQ(at_once.text(), "[[10,1.062,null],[]]");
  EXPECT_EQ(one_by_one.text(), at_once.text());
}

}  // namespace
}  // namespace text_export_spike
