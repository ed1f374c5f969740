/*
 * Runs the hash reader over a table of JSON texts, each paired with either the bytes or the
 * complete diagnostic it must give, and checks at compile time that hashes with different tags are
 * different types. The expected columns also fix when a problem is noticed: a bad length or digit
 * is reported at the closing quote, after the whole string has been read.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "quillfern_doc/hash.hpp"

namespace {

using quillfern_doc::HashBytes;

// The alternative held by `expected` selects the outcome: bytes mean the text must be accepted, a
// string is the exact diagnostic of a refusal.
struct Case {
  const char* name;
  std::string input;
  std::variant<HashBytes, std::string> expected;
};

// Gives 0x01, 0x09, 0x11 and so on up to 31 * 8 + 1 = 249 (0xF9). No value repeats or overflows a
// byte, so a misplaced byte or swapped digits would show in a comparison.
HashBytes ascending() {
  HashBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 8 + 1);
  return bytes;
}

const std::string ASCENDING_LOWER = "0109111921293139414951596169717981899199a1a9b1b9c1c9d1d9e1e9f1f9";
const std::string ASCENDING_MIXED = "0109111921293139414951596169717981899199A1a9B1b9C1c9D1d9E1e9F1F9";

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

TEST(Hash, SixtyFourHexDigitsInEitherCase) {
  const std::vector<Case> cases = {
      {"lowercase", quoted(ASCENDING_LOWER), ascending()},
      {"mixed case gives the same bytes", quoted(ASCENDING_MIXED), ascending()},
      {"63 characters", quoted(ASCENDING_LOWER.substr(1)), "expected 64 hex bytes, received 63 at line 1 column 65"},
      {"65 characters", quoted(ASCENDING_LOWER + "0"), "expected 64 hex bytes, received 65 at line 1 column 67"},
      {"empty", "\"\"", "expected 64 hex bytes, received 0 at line 1 column 2"},
      {"g in the first pair", quoted("g0" + ASCENDING_LOWER.substr(2)),
       "invalid hex character: 'g' at line 1 column 66"},
      {"second byte of a pair is tested after the first", quoted("0z" + ASCENDING_LOWER.substr(2)),
       "invalid hex character: 'z' at line 1 column 66"},
      {"only the first bad byte counts", quoted(ASCENDING_LOWER.substr(0, 62) + "xy"),
       "invalid hex character: 'x' at line 1 column 66"},
      {"multi-byte character", quoted("\xc3\xa9" + ASCENDING_LOWER.substr(2)),
       "invalid hex character: 0xc3 at line 1 column 65"},
      {"escaped single quote", quoted("'" + ASCENDING_LOWER.substr(1)),
       "invalid hex character: '\\'' at line 1 column 66"},
      {"escaped backslash", quoted("\\\\" + ASCENDING_LOWER.substr(1)),
       "invalid hex character: '\\\\' at line 1 column 67"},
      {"escaped line feed", quoted("\\n" + ASCENDING_LOWER.substr(1)),
       "invalid hex character: '\\n' at line 1 column 67"},
      {"escaped control character", quoted("\\u0001" + ASCENDING_LOWER.substr(1)),
       "invalid hex character: '\\u{1}' at line 1 column 71"},
      {"number", "12", "invalid type: integer `12`, expected a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    json_reader::Reader r(c.input);
    HashBytes bytes{};
    // finish() runs only after a successful read, so text left over after the string also counts
    // as a failure.
    const bool ok = quillfern_doc::read_hash_bytes(r, bytes) && r.finish();
    if (const auto* expected = std::get_if<HashBytes>(&c.expected)) {
      ASSERT_TRUE(ok) << c.name << ": " << r.error();
      EXPECT_EQ(bytes, *expected) << c.name;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(r.error(), std::get<std::string>(c.expected)) << c.name;
    }
  }
}

TEST(Hash, KindsAreDistinctTypesOverTheSameBytes) {
  // The tags are declared and never defined, so Hash has to work with incomplete types.
  struct Image;
  struct Font;
  static_assert(!std::is_same_v<quillfern_doc::Hash<Image>, quillfern_doc::Hash<Font>>);
  static_assert(sizeof(quillfern_doc::Hash<Image>) == 32);
  const std::string text = quoted(ASCENDING_LOWER);
  json_reader::Reader r(text);
  quillfern_doc::Hash<Image> hash;
  ASSERT_TRUE(quillfern_doc::read_hash(r, hash));
  EXPECT_EQ(hash.bytes, ascending());
}

}  // namespace
