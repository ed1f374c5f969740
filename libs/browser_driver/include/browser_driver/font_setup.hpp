#pragma once
// A private font setup for a browser: a temporary directory holding the given font files, a
// fontconfig configuration whose only fonts are those files, its own font cache, and hinting
// pinned. A browser started with environment() sees no other font, so a character that the fonts
// lack is drawn as a .notdef glyph of theirs (no fallback font of the machine can step in), just
// as a reader holding only the same fonts draws it.
//
//   Result<FontSetup> fonts = FontSetup::create(embedded_font_bytes, Hinting::None);
//   options.environment = fonts->environment();   // FONTCONFIG_FILE and FONTCONFIG_PATH
//
// The directory goes away with the FontSetup, which must outlive the browser that uses it.
//
// Hinting. Chromium takes hinting from fontconfig, and it moves glyph advances:
//   none, slight  - advances untouched (slight only hints vertically);
//   medium, full  - advances hinted to whole pixels, several pixels off an unhinted layout
//                   over a long row.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser_driver/result.hpp"
#include "browser_driver/temp_dir.hpp"

namespace browser_driver {

enum class Hinting : std::uint8_t { None, Slight, Medium, Full };

// "none", "slight", "medium", "full"; and back (nothing for any other name).
std::string_view hinting_name(Hinting hinting);
std::optional<Hinting> hinting_from_name(std::string_view name);

// The configuration text for a font directory and a cache directory, e.g. for {"/f", "/c"} and
// Hinting::None:
//   <?xml version="1.0"?>
//   <!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
//   <fontconfig>
//     <dir>/f</dir>
//     <cachedir>/c</cachedir>
//     <match target="pattern">
//       <edit name="hinting" mode="assign"><bool>false</bool></edit>
//       <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
//     </match>
//     <match target="font">(the same two edits)</match>
//   </fontconfig>
// Both the query and the matched font get the setting, so neither a rule of the program nor one
// on the font's own pattern can bring another back. Paths are escaped for XML.
std::string fontconfig_text(std::string_view font_dir, std::string_view cache_dir, Hinting hinting);

class FontSetup {
 public:
  // Writes `font` as {dir}/fonts/font, the configuration as {dir}/fonts.conf and makes
  // {dir}/cache. The failures: Failure::System, "cannot write {path}: {reason}" or the
  // temporary directory's.
  static Result<FontSetup> create(std::span<const std::uint8_t> font, Hinting hinting);
  // The same with several fonts, written as {dir}/fonts/font0, font1, ... in the given order.
  static Result<FontSetup> create(std::span<const std::span<const std::uint8_t>> fonts, Hinting hinting);

  const std::filesystem::path& directory() const noexcept { return dir_.path(); }
  std::filesystem::path config_file() const { return dir_.path() / "fonts.conf"; }
  Hinting hinting() const noexcept { return hinting_; }

  // FONTCONFIG_FILE={dir}/fonts.conf and FONTCONFIG_PATH={dir}, the second so that nothing of
  // the machine's own configuration directory is found either.
  std::vector<std::string> environment() const;

 private:
  FontSetup(TempDir dir, Hinting hinting) : dir_(std::move(dir)), hinting_(hinting) {}
  static Result<FontSetup> create_files(std::span<const std::pair<std::string, std::span<const std::uint8_t>>> files,
                                        Hinting hinting);

  TempDir dir_;
  Hinting hinting_;
};

}  // namespace browser_driver
