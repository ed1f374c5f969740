/*
 * Feeds the reader small JSON texts and compares the values, or the exact diagnostics with their
 * positions. Syntax cases go through diagnostic_of_document, which skips one value and requires
 * the end of the input, while typed cases call read_string, read_f32 or read_u8 directly. Where a
 * test appends text after a number it leaves out finish, because that text would count as trailing
 * characters. append_quoted is checked against fixed output and by reading its result back. The
 * last test compares read_f32 with strtof on generated decimals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json_reader/reader.hpp"

namespace {

using json_reader::Kind;
using json_reader::Reader;

// Reads one whole value and the end of the input; returns the diagnostic, or "" on success.
std::string diagnostic_of_document(const std::string& text) {
  Reader r(text);
  // finish runs only when the value was read, so the text returned below belongs to whichever step
  // failed first.
  if (r.skip_value() && r.finish()) return "";
  return r.error();
}

struct SyntaxCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Reader, SyntaxErrorsNameTheProblemAndWhereReadingStopped) {
  const std::vector<SyntaxCase> cases = {
      {"empty text", "", "unexpected end of input at line 1 column 0"},
      {"white space only", " \n ", "unexpected end of input at line 2 column 1"},
      {"second value", "[] []", "trailing characters at line 1 column 4"},
      {"stray character", "[1] x", "trailing characters at line 1 column 5"},
      {"unclosed array", "[1, 2", "unexpected end of input at line 1 column 5"},
      {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"trailing comma in array", "[1,]", "expected a value at line 1 column 4"},
      {"trailing comma in object", "{\"a\":1,}", "expected a string key at line 1 column 8"},
      {"key not a string", "{1:2}", "expected a string key at line 1 column 2"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"missing comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"bad literal", "[tru]", "invalid literal at line 1 column 5"},
      {"capitalised literal", "True", "expected a value at line 1 column 1"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"bare minus", "[-]", "invalid number at line 1 column 3"},
      {"fraction without digits", "1.e5", "invalid number at line 1 column 3"},
      {"exponent without digits", "1e+", "unexpected end of input at line 1 column 3"},
      {"plus sign", "+1", "expected a value at line 1 column 1"},
      {"unterminated string", "\"abc", "unexpected end of input at line 1 column 4"},
      {"raw line feed in string", "\"a\nb\"", "control character in string at line 2 column 0"},
      {"raw tab in string", "\"a\tb\"", "control character in string at line 1 column 3"},
      {"unknown escape", R"("\x")", "invalid escape at line 1 column 3"},
      {"short unicode escape", R"("\u12g4")", "invalid escape at line 1 column 6"},
      {"lone trailing surrogate", R"("\udc00")", "unpaired surrogate in escape at line 1 column 7"},
      {"lone leading surrogate", R"("\ud800")", "unpaired surrogate in escape at line 1 column 8"},
      {"leading surrogate then letter escape", R"("\ud800\n")", "unpaired surrogate in escape at line 1 column 9"},
      {"two leading surrogates", R"("\ud800\ud800")", "unpaired surrogate in escape at line 1 column 13"},
      {"invalid UTF-8 byte", "\"a\xff\"", "invalid UTF-8 in string at line 1 column 3"},
      {"overlong UTF-8", "\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2"},
      {"encoded surrogate", "\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"columns count characters", "[\"\xc3\xa9\xc3\xa9\", x]", "expected a value at line 1 column 8"},
      {"line of the failure", "[\n  1,\n  2\n  3]", "expected `,` or `]` at line 4 column 3"},
      {"byte order mark", "\xef\xbb\xbf[]", "expected a value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(diagnostic_of_document(c.input), c.expected) << c.name;
}

// The limit must stop reading at the first bracket too many, however long the input is: a million
// brackets give the same message as 129. The expected texts spell out 128, so they change along
// with MAX_DEPTH.
TEST(Reader, NestingIsLimitedWithoutExhaustingTheStack) {
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_EQ(diagnostic_of_document(nested(json_reader::MAX_DEPTH)), "");
  EXPECT_EQ(diagnostic_of_document(nested(json_reader::MAX_DEPTH + 1)),
            "nesting deeper than 128 levels at line 1 column 129");
  EXPECT_EQ(diagnostic_of_document(std::string(1'000'000, '[')), "nesting deeper than 128 levels at line 1 column 129");
  // The second brace stands where a key must be, so this fails at column 2, long before depth
  // matters.
  EXPECT_EQ(diagnostic_of_document(std::string(100'000, '{') ), "expected a string key at line 1 column 2");
  std::string objects;
  // Each level is five characters, so 128 levels fill 640 columns and the brace of level 129 is at
  // column 641.
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_EQ(diagnostic_of_document(objects), "nesting deeper than 128 levels at line 1 column 641");
}

// Used in both directions: for read_string the input is JSON and expected is the plain text, for
// append_quoted the other way round.
struct StringCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Reader, StringsComeBackUnescaped) {
  const std::vector<StringCase> cases = {
      {"plain", R"("abc")", "abc"},
      {"empty", R"("")", ""},
      {"long plain run", R"("the quick brown fox jumps over the lazy dog")", "the quick brown fox jumps over the lazy dog"},
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"escape after a long run", R"("0123456789abcdef\n")", "0123456789abcdef\n"},
      {"basic plane escape", R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac"},
      {"escaped NUL", R"("a\u0000b")", std::string("a\0b", 3)},
      {"surrogate pair", R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"raw multi-byte characters", "\"\xc2\xb1\xe2\x86\x92\xf0\x9f\x98\x80 \xce\xa9\"", "\xc2\xb1\xe2\x86\x92\xf0\x9f\x98\x80 \xce\xa9"},
      {"raw character beside an escape", "\"\xcf\x84\\t\xcf\x84\"", "\xcf\x84\t\xcf\x84"},
  };
  for (const auto& c : cases) {
    Reader r(c.input);
    // The result is a view, so it is compared while both the reader and the input still exist.
    std::string_view out;
    ASSERT_TRUE(r.read_string(out) && r.finish()) << c.name << ": " << r.error();
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// The writing side: what append_quoted writes, and that the reader gives back every text it quoted.
TEST(AppendQuoted, EscapesOnlyWhatJsonRequiresAndReadsBack) {
  const std::vector<StringCase> cases = {
      {"empty", "", R"("")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"other controls", std::string("\0\x01\x1f\b", 4), R"("\u0000\u0001\u001f\u0008")"},
      {"slash, DEL and multi-byte characters unchanged", "/\x7f\xc3\xa9\xf0\x9f\x98\x80",
       "\"/\x7f\xc3\xa9\xf0\x9f\x98\x80\""},
  };
  std::string every_ascii_byte;
  for (int b = 0; b < 0x80; ++b) every_ascii_byte.push_back(static_cast<char>(b));
  // The cases are picked by index, so reordering the table changes which texts are read back. The
  // added string holds the bytes 0x00 to 0x7f, covering each control character and both characters
  // that need a backslash.
  for (const std::string& text : {cases[1].input, cases[3].input, cases[4].input, every_ascii_byte}) {
    std::string quoted;
    json_reader::append_quoted(quoted, text);
    Reader r(quoted);
    std::string_view back;
    ASSERT_TRUE(r.read_string(back) && r.finish()) << quoted << ": " << r.error();
    EXPECT_EQ(back, text) << quoted;
  }
  for (const auto& c : cases) {
    // Starting with "x" shows that append_quoted adds to the string instead of replacing it.
    std::string out = "x";
    json_reader::append_quoted(out, c.input);
    EXPECT_EQ(out, "x" + c.expected) << c.name;
  }
}

TEST(Reader, StringWithoutEscapesIsAViewIntoTheInput) {
  const std::string text = R"(["label text", "escaped\n"])";
  Reader r(text);
  std::string_view plain;
  ASSERT_TRUE(r.begin_array() && r.next_element() && r.read_string(plain));
  // Equal addresses prove that nothing was copied; the 2 skips the bracket and the opening quote.
  // Such a view is valid only as long as the input text is.
  EXPECT_EQ(plain.data(), text.data() + 2);
  std::string_view escaped;
  ASSERT_TRUE(r.next_element() && r.read_string(escaped));
  EXPECT_EQ(escaped, "escaped\n");
}

struct F32Case {
  const char* input;
  float expected;
};

// Numbers out of range are not errors: 1e39 reads as infinity and 1e-50 as zero. Around 2^24
// floats are 2 apart, so 16777217 lies midway between 16777216 and 16777218 and goes to the one
// with the even significand.
TEST(Reader, NumbersBecomeTheNearestFloat) {
  constexpr float INF = std::numeric_limits<float>::infinity();
  const std::vector<F32Case> cases = {
      {"0", 0.0f},
      {"-12", -12.0f},
      {"1.5", 1.5f},
      {"0.1", 0.1f},
      {"1E2", 100.0f},
      {"2.5e-3", 0.0025f},
      {"16777217", 16777216.0f},                       // halfway, ties to even
      {"16777219", 16777220.0f},                       // halfway, ties to even (upwards)
      {"9999999", 9999999.0f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"1e39", INF},
      {"-1e39", -INF},
      {"1e400", INF},
      {"123456789012345678901234567890", 1.2345679e29f},
      {"1e-50", 0.0f},
      {"1.401298464324817e-45", std::numeric_limits<float>::denorm_min()},
  };
  for (const auto& c : cases) {
    Reader r(c.input);
    // Starts at a value that no case expects, so a read that leaves it untouched cannot pass as
    // zero.
    float value = -1.0f;
    ASSERT_TRUE(r.read_f32(value) && r.finish()) << c.input << ": " << r.error();
    EXPECT_EQ(value, c.expected) << c.input;
  }
  Reader negative_zero("-0.0");
  float value = 1.0f;
  ASSERT_TRUE(negative_zero.read_f32(value));
  // -0.0 compares equal to 0.0, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(value));
}

struct TypedCase {
  const char* name;
  std::string input;
  std::string expected;  // the value read, or the diagnostic
};

// Range and type errors are placed at the last character of the value, such as column 3 for `256`.
// A fraction or exponent makes the number a floating point even when its value is whole, so `1.0`
// is refused, while `-0` is accepted as 0.
TEST(Reader, UnsignedBytesAcceptOnlyIntegersUpTo255) {
  const std::vector<TypedCase> cases = {
      {"zero", "0", "0"},
      {"negative zero", "-0", "0"},
      {"largest", "255", "255"},
      {"too large", "256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {"leading zero", "07", "invalid number at line 1 column 2"},
      {"far too large", "123456789012345678901", "invalid value: integer `123456789012345678901`, expected u8 at line 1 column 21"},
      {"negative", "-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"decimal", "1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
      {"exponent", "1e2", "invalid type: floating point `1e2`, expected u8 at line 1 column 3"},
      {"string", "\"7\"", "invalid type: string \"7\", expected u8 at line 1 column 3"},
  };
  // Alone and followed by more text, as short integers are read eight bytes at a time where eight
  // are left.
  for (const auto& c : cases) {
    // The suffix is ten bytes long, so at least eight remain even after a one-digit number. Both
    // inputs must give the same value or the same diagnostic, column included.
    for (const std::string& input : {c.input, c.input + ", 0, 0, 0]"}) {
      Reader r(input);
      std::uint8_t value = 0;
      const std::string got = r.read_u8(value) ? std::to_string(value) : r.error();
      EXPECT_EQ(got, c.expected) << c.name << ": " << input;
    }
  }
}

// A scalar is read to its end before it is reported, so the column is that of its last character,
// whereas a map or sequence is reported at its opening bracket. A string is quoted again in the
// message, escapes included. If the string itself is broken, the syntax error takes the place of
// the type error.
TEST(Reader, WrongTypeDescribesTheValueFound) {
  const std::vector<TypedCase> cases = {
      {"string", "  \"abc\"", "invalid type: string \"abc\", expected f32 at line 1 column 7"},
      {"string with escapes", R"("a\"b\n")", R"(invalid type: string "a\"b\n", expected f32 at line 1 column 8)"},
      {"boolean", "true", "invalid type: boolean `true`, expected f32 at line 1 column 4"},
      {"false", "false", "invalid type: boolean `false`, expected f32 at line 1 column 5"},
      {"null", "null", "invalid type: null, expected f32 at line 1 column 4"},
      {"map", " {\"a\": 1}", "invalid type: map, expected f32 at line 1 column 2"},
      {"sequence", "\n[1]", "invalid type: sequence, expected f32 at line 2 column 1"},
      {"broken string", "\"ab", "unexpected end of input at line 1 column 3"},
  };
  for (const auto& c : cases) {
    Reader r(c.input);
    float value = 0.0f;
    EXPECT_FALSE(r.read_f32(value)) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
  }
}

TEST(Reader, WalksKeysAndElementsInOrderAndSkipsWholeValues) {
  const std::string text = R"( {"first": [1, {"deep": [null, true, "x\u0041"]}, []], "second" : -2.5e1, "third": {}} )";
  Reader r(text);
  std::vector<std::string> keys;
  std::string_view key;
  ASSERT_EQ(r.peek(), Kind::Object);
  ASSERT_TRUE(r.begin_object());
  float second = 0.0f;
  while (r.next_key(key)) {
    // The key is a view, so it is copied here to be compared after the loop.
    keys.emplace_back(key);
    if (key == "second") {
      ASSERT_TRUE(r.read_f32(second));
    } else {
      // Each key's value must be consumed before next_key is called again; here skip_value passes
      // over nested arrays and objects in one call.
      ASSERT_TRUE(r.skip_value()) << r.error();
    }
  }
  // next_key also returns false on failure, so the end of the loop alone does not prove that the
  // object was read completely.
  ASSERT_FALSE(r.failed()) << r.error();
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(keys, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(second, -25.0f);
}

// The text holds a second problem, the 2 after the array, which finish would otherwise report as
// trailing characters. Once x has failed at column 5, later calls must return false and leave that
// first message in place.
TEST(Reader, FirstFailureSticks) {
  Reader r("[1, x] 2");
  ASSERT_TRUE(r.begin_array() && r.next_element() && r.skip_value() && r.next_element());
  EXPECT_FALSE(r.skip_value());
  EXPECT_EQ(r.peek(), Kind::Failed);
  EXPECT_FALSE(r.next_element());
  EXPECT_FALSE(r.finish());
  EXPECT_EQ(r.error(), "expected a value at line 1 column 5");
}

}  // namespace

namespace {

// The quick conversions of short decimals must round exactly like the C library's correctly
// rounded strtof: random digits across the 2^24 limit of the float division and up to the 2^52
// limit of the double one, and decimals of up to 19 digits next to the points halfway between
// two floats, where rounding to a double first could tip the result.
TEST(Reader, ShortDecimalsRoundLikeStrtof) {
  // A fixed starting value lets a failing run be repeated with the same build. It must not be
  // zero, because the shifts and xors below would then give zero forever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto decimal = [](std::uint64_t digits, int fraction, bool negative) {
    std::string text = std::to_string(digits);
    if (fraction > 0) {
      // Zeros are added until one digit stands before the point: digits 5 with fraction 3 become
      // "0005", then "0.005". Without them the point's position, size minus fraction, would be
      // zero or wrap around.
      if (static_cast<int>(text.size()) <= fraction) text.insert(0, fraction - text.size() + 1, '0');
      text.insert(text.size() - fraction, ".");
    }
    if (negative) text.insert(0, "-");
    return text;
  };
  // Each number alone and followed by more text, as short numbers are read sixteen bytes at a
  // time and digits eight at a time where that many are left.
  auto check = [](const std::string& text) {
    const float expected = std::strtof(text.c_str(), nullptr);
    for (const std::string& input : {text, text + ", 0, 0, 0, 0, 0, 0]"}) {
      Reader r(input);
      float value = 0.0f;
      ASSERT_TRUE(r.read_f32(value)) << input;
      ASSERT_EQ(value, expected) << input;
      // The offset shows that reading stopped right after the number and took nothing from the
      // text that follows.
      ASSERT_EQ(r.offset(), text.size()) << input;
    }
  };
  for (int i = 0; i < 200'000; ++i) {
    // Odd rounds stay below 40 million, on both sides of 2^24 = 16777216. Even rounds shift by 11
    // to 63 bits, which leaves 53 bits down to 1, so short and long digit strings both occur.
    const std::uint64_t digits = i % 2 ? next() % 40'000'000 : next() >> (11 + next() % 53);
    check(decimal(digits, static_cast<int>(next() % 12), next() % 2));
  }
  for (int i = 0; i < 100'000; ++i) {
    // A float from 2^-20 to 2^27, the point halfway to the next one, and the two decimals of
    // each length around that point.
    const float f = std::ldexp(1.0f + static_cast<float>(next() % (1u << 23)) / (1u << 23), static_cast<int>(next() % 48) - 20);
    // The midpoint needs one bit more than a float holds, so it is computed in a wider type; as a
    // float it would round to one of the two neighbours.
    const long double halfway = (static_cast<long double>(f) + std::nextafter(f, 2 * f)) / 2;
    for (int fraction = 0; fraction <= 8; ++fraction) {
      const long double scaled = halfway * std::pow(10.0L, fraction);
      // 1e19 is below 2^64, so the conversion to 64 bits and the + 1 after it cannot overflow.
      if (scaled >= 1e19L) break;
      // The conversion truncates, so below and below + 1 enclose the midpoint. For f = 1 it is
      // about 1.0000000596: with 8 decimals, 1.00000005 must round down to 1 and 1.00000006 up to
      // the next float.
      const auto below = static_cast<std::uint64_t>(scaled);
      check(decimal(below, fraction, false));
      check(decimal(below + 1, fraction, false));
    }
  }
}

}  // namespace
