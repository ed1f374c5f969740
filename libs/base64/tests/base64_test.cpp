#include "base64/base64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Base64Decode, ReadsBackWhatEncodeWrites) {
  for (const Case& c : RFC_VECTORS) {
    const base64::DecodeResult decoded = base64::decode(c.expected);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error;
    EXPECT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), c.input) << c.name;
  }
  // Every length up to 24, so that each split between whole groups taken six bytes at a time,
  // single groups and the last partial group shows.
  std::vector<std::uint8_t> bytes;
  for (int n = 0; n <= 24; ++n) {
    const base64::DecodeResult decoded = base64::decode(base64::encode(std::span<const std::uint8_t>{bytes}));
    ASSERT_TRUE(decoded.ok()) << n << ": " << decoded.error;
    EXPECT_EQ(decoded.bytes, bytes) << n;
    bytes.push_back(static_cast<std::uint8_t>(0x9D * n + 0x4B));
  }
  const base64::DecodeResult font = base64::decode(base64::encode(quillfern_paint::ROBOTO));
  ASSERT_TRUE(font.ok()) << font.error;
  EXPECT_TRUE(std::equal(font.bytes.begin(), font.bytes.end(), quillfern_paint::ROBOTO.begin(),
                         quillfern_paint::ROBOTO.end()));
}

// Every text that encode() could not have written is refused, so one byte string has one text.
TEST(Base64Decode, RefusesWhatEncodeNeverWrites) {
  const struct {
    std::string_view name;
    std::string_view input;
    std::string_view error;
  } cases[] = {
      {"short last group", "Zm9vY", "length 5 is not a multiple of 4"},
      {"URL-safe alphabet", "Zm-v", "invalid character 0x2D at offset 2"},
      {"line break", "Zm9v\nYmF", "invalid character 0x0A at offset 4"},
      {"space inside a group", "Zm 9", "invalid character 0x20 at offset 2"},
      {"non-ASCII byte", "Zm9\xC3", "invalid character 0xC3 at offset 3"},
      {"fill in a group's first half", "Z=8=", "misplaced fill at offset 1"},
      {"three fill characters", "Z===", "misplaced fill at offset 1"},
      {"fill before the last group", "Zg==Zm8=", "misplaced fill at offset 2"},
      {"alphabet after the fill", "Zg=A", "misplaced fill at offset 2"},
      {"stray bits under two fill characters", "Zh==", "nonzero bits under the fill at offset 1"},
      {"stray bits under one fill character", "Zm9=", "nonzero bits under the fill at offset 2"},
  };
  for (const auto& c : cases) {
    const base64::DecodeResult decoded = base64::decode(c.input);
    EXPECT_EQ(decoded.error, c.error) << c.name;
  }
}

}  // namespace
