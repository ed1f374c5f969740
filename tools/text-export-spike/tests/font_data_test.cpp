/*
 * Checks how font bytes become a FontData, from the embedded array, from memory and from a file,
 * and what its family and coverage then report. Loading returns a Result that carries either a
 * font or an error text, so the tests look at ok() before they dereference the font. FontCoverage
 * is built from a loaded font, or from the embedded one by default.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quillfern_paint/font.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/font_data.hpp"

namespace text_export_spike {
namespace {

TEST(FontData, TheEmbeddedFontIsRoboto) {
  const FontData& font = FontData::embedded();
  EXPECT_EQ(font.family(), "Roboto");
  // Comparing the addresses, not the contents, pins that bytes() views the built-in array without
  // a copy.
  EXPECT_EQ(font.bytes().data(), quillfern_paint::ROBOTO.data());
  EXPECT_EQ(font.media_type(), "font/ttf");
}

TEST(FontData, RefusesWhatIsNoFont) {
  const std::vector<std::uint8_t> roboto(quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end());
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"a WOFF header", {'w', 'O', 'F', 'F', 0, 1, 0, 0}},
      {"an sfnt tag and nothing else", {0, 1, 0, 0}},
      {"a font cut short", std::vector<std::uint8_t>(roboto.begin(), roboto.begin() + 4096)},
  };
  for (const auto& c : cases) {
    const FontData::Result result = FontData::from_bytes(c.bytes);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error, "not a TrueType or OpenType font") << c.name;
  }
  // The same bytes uncut must load, which shows that the 4096-byte piece was refused for its
  // length alone.
  const FontData::Result copy = FontData::from_bytes(roboto);
  ASSERT_TRUE(copy.ok()) << copy.error;
  EXPECT_EQ(*copy.font, FontData::embedded());
}

TEST(FontData, FileErrorsNameTheFile) {
  const FontData::Result missing = FontData::from_file("no/such/font.ttf");
  EXPECT_EQ(missing.error, "no/such/font.ttf: No such file or directory");
  const FontData::Result folder = FontData::from_file(".");
  EXPECT_EQ(folder.error, ".: Is a directory");
}

TEST(FontData, ReadsTheFamilyOfAnotherFont) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const FontData::Result font = FontData::from_file(path);
  // The skip has to come before the first use of font.font, which holds no font when the load
  // failed.
  if (!font.ok()) GTEST_SKIP() << path << " is not installed (fonts-dejavu-core)";
  EXPECT_EQ(font.font->family(), "DejaVu Sans");
  // The coverage follows the font: DejaVu Sans has Hebrew, Roboto has not.
  EXPECT_TRUE(FontCoverage(*font.font).maps(U'\u05e9'));
  EXPECT_FALSE(FontCoverage().maps(U'\u05e9'));
}

TEST(FontCoverage, AdvancesAreTheFontsOwnInEm) {
  const FontCoverage coverage;
  // Exact equality works here because dividing 1114 by 2048, a power of two, loses nothing in a
  // float.
  EXPECT_EQ(coverage.advance_em(U'a'), 1114.0f / 2048.0f);
  EXPECT_EQ(coverage.advance_em(U'\u4e16'), 0.0f);  // not in the font
}

}  // namespace
}  // namespace text_export_spike
