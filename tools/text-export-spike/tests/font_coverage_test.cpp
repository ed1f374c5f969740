#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "text_export_spike/font_coverage.hpp"

namespace text_export_spike {
namespace {

TEST(FontCoverage, TellsWhichCharactersTheEmbeddedFontHas) {
  const FontCoverage coverage;
  for (const char32_t c : {U'a', U' ', U'\u00b5', U'\u03c4', U'\u0416'}) {
    EXPECT_TRUE(coverage.maps(c)) << static_cast<std::uint32_t>(c);
  }
  for (const char32_t c : {U'\u4e16', U'\u0627', U'\u25b2', U'\u2192', U'\U0001F600'}) {
    EXPECT_FALSE(coverage.maps(c)) << static_cast<std::uint32_t>(c);
  }
  // Indexes count characters, not bytes.
  EXPECT_EQ(coverage.unmapped("\u00e9\u4e16b\u0627"), (std::vector<std::size_t>{1, 3}));
  EXPECT_TRUE(coverage.unmapped("").empty());
}

// In a chain the first font that has a character draws it, with its own advance.
TEST(FontCoverage, AChainDrawsEachCharacterWithTheFirstFontThatHasIt) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const FontData::Result dejavu = FontData::from_file(path);
  if (!dejavu.ok()) GTEST_SKIP() << path << " is not installed (fonts-dejavu-core)";
  const FontData chain[] = {FontData::embedded(), *dejavu.font};
  const FontCoverage both(chain);
  const FontCoverage second(*dejavu.font);
  EXPECT_EQ(both.font_of(U'a'), 0u);  // both have it: the first draws it
  EXPECT_EQ(both.advance_em(U'a'), FontCoverage().advance_em(U'a'));
  EXPECT_EQ(both.font_of(U'\u05e9'), 1u);  // Hebrew: only the second
  EXPECT_EQ(both.advance_em(U'\u05e9'), second.advance_em(U'\u05e9'));
  EXPECT_EQ(both.font_of(U'\u4e16'), std::nullopt);
  EXPECT_EQ(both.unmapped("a\u05e9\u4e16"), (std::vector<std::size_t>{2}));
}

}  // namespace
}  // namespace text_export_spike
