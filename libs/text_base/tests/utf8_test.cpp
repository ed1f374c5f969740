/*
 * Tests the UTF-8 and UTF-16 functions with tables of chosen edge cases and then with a sweep over
 * all scalars. The tables fix what ill-formed bytes and non-scalar values turn into, which the
 * sweep can't show because it only feeds in valid scalars. The sweep in turn catches a wrong
 * boundary or shift that no table row happens to hit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_base/utf8.hpp"

namespace {

namespace utf8 = text_base::utf8;

// Every scalar decode() reads from the whole text.
std::u32string decode_all(std::string_view text) {
  std::u32string out;
  // No increment here: decode() moves `at` forward by at least one byte, even on ill-formed input,
  // so the loop ends.
  for (std::size_t at = 0; at < text.size();) out.push_back(utf8::decode(text, at));
  return out;
}

// The strict and the lenient reading of the same bytes: where validation stops, and what the
// lenient decoder yields.
TEST(Utf8, StrictAndLenientReadings) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t valid_length;
    std::u32string decoded;
  };
  // A string rather than a character, so that R + R and U"a" + R concatenate.
  const std::u32string R(1, utf8::REPLACEMENT);
  // Literals such as "a\xFF" "b" are split because a hex escape takes in every hex digit that
  // follows, and b is one. In "abcdefgh\x80" the first eight bytes pass in one step and the ninth
  // is checked alone, giving 8; the lenient reading still yields nine scalars, the last U+FFFD.
  const std::vector<Case> cases = {
      {"empty", "", 0, U""},
      {"ASCII longer than eight bytes", "plain ASCII text", 16, U"plain ASCII text"},
      {"one of each length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 10, U"a\u00E9\u20AC\U0001F600"},
      {"the limits", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 19,
       U"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
      {"the encoded replacement character", "\xEF\xBF\xBD", 3, R},
      {"bad byte between letters", "a\xFF" "b", 1, U"a" + R + U"b"},
      {"lone continuation byte after a fast run", "abcdefgh\x80", 8, U"abcdefgh" + R},
      {"cut short at the end", "a\xE2\x82", 1, U"a" + R + R},
      {"cut short by a letter", "\xE2\x82" "a", 0, R + R + U"a"},
      {"four-byte lead cut short", "\xF0\x9F\x98", 0, R + R + R},
      {"overlong two bytes", "\xC0\xAF", 0, R + R},
      {"overlong three bytes", "\xE0\x80\xAF", 0, R + R + R},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, R + R + R + R},
      {"encoded surrogate", "\xED\xA0\x80", 0, R + R + R},
      {"last scalar before the surrogates", "\xED\x9F\xBF", 3, U"\uD7FF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, R + R + R + R},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, R + R + R + R},
      {"good sequence after a bad byte", "\xFF\xC3\xA9", 0, R + U"\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8::valid_length(c.input), c.valid_length);
    EXPECT_EQ(utf8::is_valid(c.input), c.valid_length == c.input.size());
    EXPECT_EQ(decode_all(c.input), c.decoded);
    EXPECT_EQ(utf8::count_scalars_lenient(c.input), c.decoded.size());
    // count_scalars() counts bytes that aren't continuation bytes, which matches the decoded
    // length only on valid text: for "a\xE2\x82" it would give 2, not 3.
    if (utf8::is_valid(c.input)) {
      EXPECT_EQ(utf8::count_scalars(c.input), c.decoded.size());
    }
  }
}

TEST(Utf8, AppendWritesTheShortestFormOrTheReplacement) {
  struct Case {
    const char* name;
    char32_t input;
    std::string expected;
  };
  // The NUL row builds its string by length, since the literal "\0" would convert to an empty
  // string.
  const std::vector<Case> cases = {
      {"ASCII", U'A', "A"},
      {"NUL", 0, std::string(1, '\0')},
      {"two bytes", U'\u00E9', "\xC3\xA9"},
      {"three bytes", U'\u20AC', "\xE2\x82\xAC"},
      {"four bytes", U'\U0001F600', "\xF0\x9F\x98\x80"},
      {"high surrogate", 0xD800, "\xEF\xBF\xBD"},
      {"low surrogate", 0xDFFF, "\xEF\xBF\xBD"},
      {"just above the last scalar", 0x110000, "\xEF\xBF\xBD"},
      {"far above", 0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string shows that append() adds to the end and keeps what was
    // there.
    std::string out = "x";
    utf8::append(out, c.input);
    EXPECT_EQ(out, "x" + c.expected) << c.name;
  }
}

TEST(Utf8, Utf16UnitsOrTheReplacement) {
  struct Case {
    const char* name;
    char32_t input;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"ASCII", U'A', u"A"},
      {"last of the basic plane", U'\uFFFF', u"\uFFFF"},
      {"first above it", U'\U00010000', u"\xD800\xDC00"},
      {"emoji", U'\U0001F600', u"\xD83D\xDE00"},
      {"last scalar", U'\U0010FFFF', u"\xDBFF\xDFFF"},
      {"high surrogate", 0xD800, u"\uFFFD"},
      {"low surrogate", 0xDFFF, u"\uFFFD"},
      {"just above the last scalar", 0x110000, u"\uFFFD"},
      {"far above", 0xFFFFFFFF, u"\uFFFD"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    utf8::append_utf16(out, c.input);
    EXPECT_EQ(out, c.expected) << c.name;
    // utf16_length() must agree with what was really written, also for values replaced by U+FFFD.
    EXPECT_EQ(utf8::utf16_length(c.input), c.expected.size()) << c.name;
  }
}

// Every scalar survives writing and reading, in UTF-8 and in UTF-16, and the strict, lenient and
// unchecked readings agree on it.
TEST(Utf8, EveryScalarRoundTrips) {
  std::string bytes;
  std::u16string units;
  for (char32_t c = 0; c <= utf8::MAX_SCALAR; ++c) {
    // append() writes a surrogate as U+FFFD, so it could not come back unchanged.
    if (utf8::is_surrogate(c)) continue;
    bytes.clear();
    utf8::append(bytes, c);
    std::size_t at = 0;
    const char32_t back = utf8::decode(bytes, at);
    std::size_t at_valid = 0;
    const char32_t back_valid = utf8::decode_valid(bytes, at_valid);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // sequence_length() expects a lead byte of 0x80 or above and returns 0 for ASCII, so the
    // one-byte length is given here.
    const std::size_t strict = c < 0x80 ? 1 : utf8::sequence_length(p, p + bytes.size());
    units.clear();
    utf8::append_utf16(units, c);
    const char32_t back16 = units.size() == 1 ? units[0] : utf8::combine_surrogates(units[0], units[1]);
    // Comparing the offsets with the size matters as much as the values: a reader could return the
    // right scalar yet leave `at` in the wrong place for the next one.
    if (back != c || at != bytes.size() || back_valid != c || at_valid != bytes.size() || strict != bytes.size() ||
        back16 != c ||
        (units.size() == 2 && !(utf8::is_high_surrogate(units[0]) && utf8::is_low_surrogate(units[1])))) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      // Stops at the first failure, as one mistake could otherwise report over a million scalars.
      return;
    }
  }
}

}  // namespace
