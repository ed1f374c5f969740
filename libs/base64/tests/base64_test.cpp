#include "base64/base64.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillfern_paint/font.hpp"

namespace {

struct Case {
  std::string_view name;
  std::string_view input;
  std::string_view expected;
};

// The test vectors of RFC 4648, section 10: every length of the last group, fill included.
constexpr std::array RFC_VECTORS{
    Case{"empty", "", ""},
    Case{"one byte, two fill characters", "f", "Zg=="},
    Case{"two bytes, one fill character", "fo", "Zm8="},
    Case{"one whole group", "foo", "Zm9v"},
    Case{"whole group then one byte", "foob", "Zm9vYg=="},
    Case{"whole group then two bytes", "fooba", "Zm9vYmE="},
    Case{"two whole groups", "foobar", "Zm9vYmFy"},
};

TEST(Base64Encode, RfcTestVectors) {
  for (const Case& c : RFC_VECTORS) {
    EXPECT_EQ(base64::encode(c.input), c.expected) << c.name;
    EXPECT_EQ(base64::encoded_size(c.input.size()), c.expected.size()) << c.name;
  }
}

// Bytes chosen so that the last two alphabet characters, zero bits and high bytes all show.
TEST(Base64Encode, StandardAlphabetAndBinaryBytes) {
  const struct {
    std::string_view name;
    std::vector<std::uint8_t> input;
    std::string_view expected;
  } cases[] = {
      {"62 and 63 are plus and slash", {0xFB, 0xFF, 0xBF}, "+/+/"},
      {"all zero bits", {0x00, 0x00, 0x00, 0x00}, "AAAAAA=="},
      {"all one bits, zero fill bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "//////8="},
      {"low bits of a partial group are kept", {0x03}, "Aw=="},
      {"byte values 0 to 5", {0, 1, 2, 3, 4, 5}, "AAECAwQF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64::encode(std::span<const std::uint8_t>{c.input}), c.expected) << c.name;
  }
}

TEST(Base64Encode, EmbeddedFontEncodesWithoutLineBreaks) {
  const std::string text = base64::encode(quillfern_paint::ROBOTO);
  ASSERT_EQ(text.size(), 651'448U);
  EXPECT_TRUE(text.ends_with("==")) << text.substr(text.size() - 8);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
            text.size() - 2);
  // A TrueType file begins with the version 0x00010000: "AAEAAA" in Base64.
  EXPECT_TRUE(text.starts_with("AAEAAA")) << text.substr(0, 8);
}

}  // namespace
