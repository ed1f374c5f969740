/*
 * Checks how floats and strings are turned into text: shortest and fixed-decimal numbers, quoted
 * strings with invisible characters escaped, and markup escaping. Tables of named cases pin down
 * the exact output, and the name is printed when a case fails. For plain_float, two sweeps add
 * many more values and compare the results with the standard library: strtof must read the same
 * bits back, and to_chars must produce the same digits.
 */
#include "text_export_spike/text_forms.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using text_export_spike::escaped_attribute;
using text_export_spike::escaped_text;
using text_export_spike::fixed_float;
using text_export_spike::plain_float;
using text_export_spike::quoted;

constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
constexpr float INF_F = std::numeric_limits<float>::infinity();

TEST(PlainFloat, ShortestPositionalForms) {
  // Shortest means the fewest digits that still identify the float, with zeros filling the
  // remaining places. 123456789 is stored as 123456792, and 12345679 followed by a zero is enough
  // to find it again. 16777216 needs all eight digits, because 16777220 is a different float.
  const struct {
    std::string_view name;
    float input;
    std::string_view expected;
  } cases[] = {
      {"whole value has no point", 1.0f, "1"},
      {"thousand keeps its zeros", 1000.0f, "1000"},
      {"half", 1.5f, "1.5"},
      {"negative", -13.5f, "-13.5"},
      {"shortest, not the 64-bit widening", 0.1f, "0.1"},
      {"shortest of 0.3", 0.3f, "0.3"},
      {"large power of ten, no exponent", 1e10f, "10000000000"},
      {"small power of ten, no exponent", 1e-7f, "0.0000001"},
      {"shortest digits padded with zeros", 123456789.0f, "123456790"},
      {"every digit needed", 16777216.0f, "16777216"},
      {"largest finite", std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
      {"smallest subnormal", std::numeric_limits<float>::denorm_min(),
       "0.000000000000000000000000000000000000000000001"},
      {"digits on both sides", 100.25f, "100.25"},
      {"zero", 0.0f, "0"},
      {"negative zero keeps its sign", -0.0f, "-0"},
      {"quiet NaN", NAN_F, "NaN"},
      {"negative NaN", -NAN_F, "NaN"},
      {"infinity", INF_F, "inf"},
      {"negative infinity", -INF_F, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plain_float(c.input), c.expected) << c.name;
  }
}

// Every written form must read back as the very same 32-bit value and never use an exponent.
// The stride walks all exponents and many mantissas of both signs.
TEST(PlainFloat, ReadsBackBitExactAcrossTheRange) {
  int checked = 0;
  // The counter has 64 bits because a 32-bit one would wrap around and never exceed the limit. The
  // stride is odd, so the low mantissa bits vary as well, and it lands about 128 times in each
  // exponent.
  for (std::uint64_t bits = 0; bits <= 0xFFFF'FFFFu; bits += 65'521) {
    const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(value)) continue;
    const std::string text = plain_float(value);
    ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
    const float back = std::strtof(text.c_str(), nullptr);
    // Bits are compared instead of values because -0 equals 0 as a float, and a lost sign would go
    // unnoticed.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
    ++checked;
  }
  // Guards against a loop that skips too much: about 65,500 patterns are visited, and some 500 of
  // them are infinities or NaNs.
  EXPECT_GT(checked, 60'000);
}

// Below 2^24 most numbers take a quicker way than the general shortest-digit search; both must
// agree with std::to_chars's shortest fixed form (exact there, as every whole number below 2^24
// is a float): floats of every magnitude and both signs, the sums and differences a layout makes,
// their neighbours, exact ties and random bit patterns.
TEST(PlainFloat, QuickFormsAreTheShortestDigits) {
  // A xorshift generator with a fixed start value, so that a failure can be repeated with the same
  // build. The state must not be zero, since shifts and xors would then yield zero forever.
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<float> values = {1.0f, 10.0f, 0.1f, 0.3f - 0.1f, 709.09937f, 16777215.0f, 0.5f, 2.5e-7f};
  for (int i = 0; i < 60'000; ++i) {
    const auto bits = static_cast<std::uint32_t>(next());
    // A fraction in [0, 1) scaled by a power of two from -30 to 25, which spreads the values over
    // many magnitudes. The few that reach 2^24 are dropped below.
    const float in_range = std::ldexp(static_cast<float>(bits & 0xFFFFFF) / 16777216.0f, static_cast<int>(next() % 56) - 30);
    // Multiples of 1/64 are exact in binary but hundredths are not, so the sum carries rounding
    // errors like those of added-up positions.
    const float sum = static_cast<float>(next() % 4000) / 64.0f + static_cast<float>(next() % 100000) * 0.01f;
    const float difference = sum - static_cast<float>(next() % 1000) * 0.1f;
    // The neighbour one step towards zero often needs more digits than the sum itself. The raw bit
    // pattern may be anything, even a NaN.
    for (const float v : {in_range, sum, difference, std::nextafter(sum, 0.0f), std::bit_cast<float>(bits)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  int checked = 0;
  for (const float v : values) {
    // The negated form also skips NaN, for which every comparison is false. Zeros and magnitudes
    // from 2^24 up are left out too.
    if (!(std::fabs(v) > 0.0f && std::fabs(v) < 16777216.0f)) continue;
    // Large enough for the tiniest values, which take a sign, a leading zero and point, and fewer
    // than 50 decimals.
    char expected[64];
    // to_chars writes no terminating zero, so the returned end pointer gives the length.
    const auto end = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::fixed).ptr;
    ASSERT_EQ(plain_float(v), std::string_view(expected, static_cast<std::size_t>(end - expected)))
        << std::bit_cast<std::uint32_t>(v);
    ++checked;
  }
  // Of the 600,008 values about 550,000 pass the filter; most of the dropped ones are raw bit
  // patterns.
  EXPECT_GT(checked, 500'000);
}

TEST(FixedFloat, RoundsTheExactValueTiesToEven) {
  // Rounding starts from the exact binary value, not from the shortest decimal form. 0.125 is a
  // true tie at two decimals and goes to the even 0.12, but 0.0125f is stored slightly above
  // 0.0125 and so becomes 0.013.
  const struct {
    std::string_view name;
    float input;
    int decimals;
    std::string_view expected;
  } cases[] = {
      {"exact tie rounds down to even", 0.125f, 2, "0.12"},
      {"exact tie rounds up to even", 0.375f, 2, "0.38"},
      {"tie to even at the units", 2.5f, 0, "2"},
      {"tie to even upwards at the units", 3.5f, 0, "4"},
      {"half rounds to zero", 0.5f, 0, "0"},
      {"exact value lies above the decimal tie", 0.0125f, 3, "0.013"},
      {"exact value shows past the shortest form", 0.1f, 10, "0.1000000015"},
      {"float precision shows", 1234.5678f, 4, "1234.5677"},
      {"trailing zeros are kept", 0.7f, 3, "0.700"},
      {"zero", 0.0f, 3, "0.000"},
      {"zero decimals has no point", 42.0f, 0, "42"},
      {"large whole value", 1e10f, 3, "10000000000.000"},
      {"negative value rounding to zero keeps its sign", -0.0001f, 3, "-0.000"},
      {"negative", -2.25f, 1, "-2.2"},
      {"NaN with three decimals", NAN_F, 3, "NaN"},
      {"NaN with four decimals", NAN_F, 4, "NaN"},
      {"infinity", INF_F, 3, "inf"},
      {"negative infinity", -INF_F, 4, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed_float(c.input, c.decimals), c.expected) << c.name;
  }
}

TEST(Quoted, EscapesWhatCannotBeSeen) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain text and spaces", "New York", R"("New York")"},
      {"backslash and double quote", R"(a"b\c)", R"("a\"b\\c")"},
      {"apostrophe unchanged", "Sana'a", R"("Sana'a")"},
      {"short escapes", "a\tb\rc\nd\0e"sv, R"("a\tb\rc\nd\0e")"},
      {"other controls", "\x01\x1f\x7f\u0085", R"("\u{1}\u{1f}\u{7f}\u{85}")"},
      {"no-break space", "Rio\u00a0de", R"("Rio\u{a0}de")"},
      {"ideographic space", "\u3000", R"("\u{3000}")"},
      {"line and paragraph separators", "\u2028\u2029", R"("\u{2028}\u{2029}")"},
      {"format characters", "\u200b\u00ad\ufeff", R"("\u{200b}\u{ad}\u{feff}")"},
      {"zero-width joiner inside an emoji", "👩\u200d🔬", "\"👩\\u{200d}🔬\""},
      {"private use", "\ue000\U0010fffd", R"("\u{e000}\u{10fffd}")"},
      {"unassigned and noncharacter", "\u0378\uffff", R"("\u{378}\u{ffff}")"},
      {"combining acute", "Reykjavi\u0301k", R"("Reykjavi\u{301}k")"},
      {"variation selector", "✈\ufe0f", "\"✈\\u{fe0f}\""},
      {"virama escaped, spacing vowel signs kept", "दिल्ली", "\"दिल\\u{94d}ली\""},
      {"precomposed letters unchanged", "Zürich é Αθήνα Москва", "\"Zürich é Αθήνα Москва\""},
      {"CJK, Arabic and emoji unchanged", "東京 القاهرة 🌊", "\"東京 القاهرة 🌊\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted(c.input), c.expected) << c.name;
  }
}

TEST(Escaped, TextAndAttributeForms) {
  // Both forms replace &, < and >, and the attribute form also replaces the double quote. The
  // apostrophe stays, so attribute values have to be enclosed in double quotes. Existing entities
  // are not recognised: the & of &lt; is escaped once more.
  const struct {
    std::string_view name;
    std::string_view input;
    std::string_view text;
    std::string_view attribute;
  } cases[] = {
      {"empty", "", "", ""},
      {"nothing to escape", "Zürich 東京", "Zürich 東京", "Zürich 東京"},
      {"each special character", "<&>", "&lt;&amp;&gt;", "&lt;&amp;&gt;"},
      {"an entity is escaped again", "a&lt;b", "a&amp;lt;b", "a&amp;lt;b"},
      {"quotes only in attributes", R"(say "hi" 'x')", R"(say "hi" 'x')", "say &quot;hi&quot; 'x'"},
      {"at both ends and doubled", "\"&&\"", "\"&amp;&amp;\"", "&quot;&amp;&amp;&quot;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped_text(c.input), c.text) << c.name;
    EXPECT_EQ(escaped_attribute(c.input), c.attribute) << c.name;
  }
  // The append forms add to what is already there and leave it alone, so the <text> tag stays
  // unescaped.
  std::string out = "<text>";
  text_export_spike::append_escaped_text(out, "a<b");
  text_export_spike::append_escaped_attribute(out, "\"");
  EXPECT_EQ(out, "<text>a&lt;b&quot;");
}

}  // namespace
