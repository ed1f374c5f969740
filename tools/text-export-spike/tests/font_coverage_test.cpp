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

}  // namespace
}  // namespace text_export_spike
