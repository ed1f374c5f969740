/*
 * Checks the fontconfig setup first as text and then on disk. The first test compares the
 * generated XML with a literal, which lets the second use fontconfig_text itself to work out what
 * the written file must hold.
 */
#include "browser_driver/font_setup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace browser_driver;

// Binary mode keeps every byte as it is on disk. A file that cannot be opened reads as an empty
// string, so a missing file shows up as a failed comparison.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FontSetup, ConfigurationNamesOneFontDirectoryAndPinsHinting) {
  // The directory name holds XML's special characters, so it must come out escaped: /f&<g> becomes
  // /f&amp;&lt;g&gt;.
  EXPECT_EQ(fontconfig_text("/f&<g>", "/c", Hinting::None),
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            "<fontconfig>\n"
            "  <dir>/f&amp;&lt;g&gt;</dir>\n"
            "  <cachedir>/c</cachedir>\n"
            "  <match target=\"pattern\">\n"
            "    <edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>\n"
            "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintnone</const></edit>\n"
            "  </match>\n"
            "  <match target=\"font\">\n"
            "    <edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>\n"
            "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintnone</const></edit>\n"
            "  </match>\n"
            "</fontconfig>\n");
  const std::string full = fontconfig_text("/f", "/c", Hinting::Full);
  EXPECT_NE(full.find("<bool>true</bool></edit>\n    <edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const>"),
            std::string::npos);
  for (const Hinting h : {Hinting::None, Hinting::Slight, Hinting::Medium, Hinting::Full}) {
    EXPECT_EQ(hinting_from_name(hinting_name(h)), h);
  }
  // The names accepted here are those of hinting_name, which the loop above takes there and back;
  // fontconfig's own constant is not one of them.
  EXPECT_EQ(hinting_from_name("hintfull"), std::nullopt);
}

TEST(FontSetup, WritesTheFontAndConfigurationAndRemovesThemAtTheEnd) {
  // Zero bytes, 0xFF and a newline would expose a write that stops at a NUL or treats the font as
  // text.
  const std::vector<std::uint8_t> font = {0, 1, 0, 0, 0xFF, '\n', 0};
  // Declared outside the block so that the path outlives the setup, whose destructor removes the
  // directory at the closing brace.
  std::filesystem::path dir;
  {
    const Result<FontSetup> setup = FontSetup::create(font, Hinting::Slight);
    ASSERT_TRUE(setup.ok()) << setup.diagnostic().message;
    dir = setup->directory();
    EXPECT_EQ(read_file(dir / "fonts" / "font"), std::string(font.begin(), font.end()));
    EXPECT_EQ(read_file(setup->config_file()),
              fontconfig_text((dir / "fonts").string(), (dir / "cache").string(), Hinting::Slight));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cache"));
    EXPECT_EQ(setup->environment(), (std::vector<std::string>{"FONTCONFIG_FILE=" + (dir / "fonts.conf").string(),
                                                              "FONTCONFIG_PATH=" + dir.string()}));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));

  // Several fonts, each a file of its own in the order given.
  const std::vector<std::uint8_t> second = {'O', 'T', 'T', 'O'};
  // The spans only view the two vectors, which must stay alive during the call. Files from a list
  // are numbered from 0, whereas the single font above is plain "font".
  const std::span<const std::uint8_t> fonts[] = {font, second};
  const Result<FontSetup> chain = FontSetup::create(fonts, Hinting::None);
  ASSERT_TRUE(chain.ok()) << chain.diagnostic().message;
  EXPECT_EQ(read_file(chain->directory() / "fonts" / "font0"), std::string(font.begin(), font.end()));
  EXPECT_EQ(read_file(chain->directory() / "fonts" / "font1"), "OTTO");
}

}  // namespace
