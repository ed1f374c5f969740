/*
 * Builds a fontconfig setup in a temporary directory: the given font bytes become files under
 * fonts, an empty cache directory sits beside them, and fonts.conf names both and fixes the
 * hinting. The create overloads only choose file names and pass the fonts on to create_files,
 * which stops at the first failure and returns its diagnostic. The finished object takes over the
 * directory, and environment() gives the variables that point fontconfig at it.
 */
#include "browser_driver/font_setup.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace browser_driver {
namespace {

// Indexed by the numeric value of Hinting, so the order must match the enumerators;
// hinting_from_name casts the index straight back.
constexpr std::array<std::string_view, 4> HINTING_NAMES = {"none", "slight", "medium", "full"};

// Quotes are left alone, since the result is used as element text and not inside an attribute.
std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only here; the destructor
  // would swallow that error.
  if (out) out.close();
  if (!out) {
    // Saved first, because building the message may itself change errno.
    const int code = errno;
    return Diagnostic{Failure::System, fmt::format("cannot write {}: {}", path.string(), std::strerror(code))};
  }
  return success();
}

}  // namespace

std::string_view hinting_name(Hinting hinting) { return HINTING_NAMES[static_cast<std::size_t>(hinting)]; }

std::optional<Hinting> hinting_from_name(std::string_view name) {
  for (std::size_t i = 0; i < HINTING_NAMES.size(); ++i) {
    if (HINTING_NAMES[i] == name) return static_cast<Hinting>(i);
  }
  return std::nullopt;
}

std::string fontconfig_text(std::string_view font_dir, std::string_view cache_dir, Hinting hinting) {
  // Both match blocks get these same edits. A name takes the prefix "hint", so "slight" becomes
  // hintslight; only Hinting::None turns the boolean off.
  const std::string edits = fmt::format(
      "    <edit name=\"hinting\" mode=\"assign\"><bool>{}</bool></edit>\n"
      "    <edit name=\"hintstyle\" mode=\"assign\"><const>hint{}</const></edit>\n",
      hinting == Hinting::None ? "false" : "true", hinting_name(hinting));
  return fmt::format(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n"
      "  <dir>{}</dir>\n"
      "  <cachedir>{}</cachedir>\n"
      "  <match target=\"pattern\">\n{}  </match>\n"
      "  <match target=\"font\">\n{}  </match>\n"
      "</fontconfig>\n",
      xml_escaped(font_dir), xml_escaped(cache_dir), edits, edits);
}

Result<FontSetup> FontSetup::create(std::span<const std::uint8_t> font, Hinting hinting) {
  const std::pair<std::string, std::span<const std::uint8_t>> file{"font", font};
  return create_files(std::span(&file, 1), hinting);
}

Result<FontSetup> FontSetup::create(std::span<const std::span<const std::uint8_t>> fonts, Hinting hinting) {
  std::vector<std::pair<std::string, std::span<const std::uint8_t>>> files;
  // The index keeps the files apart: two fonts become font0 and font1. An empty list is accepted
  // and leaves the fonts directory empty.
  for (std::size_t i = 0; i < fonts.size(); ++i) files.emplace_back("font" + std::to_string(i), fonts[i]);
  return create_files(files, hinting);
}

Result<FontSetup> FontSetup::create_files(std::span<const std::pair<std::string, std::span<const std::uint8_t>>> files,
                                          Hinting hinting) {
  Result<TempDir> dir = TempDir::create("browser-fonts-");
  if (!dir) return dir.diagnostic();
  const std::filesystem::path root = dir->path();
  std::error_code error;
  for (const char* sub : {"fonts", "cache"}) {
    // This is false for a directory that already exists too, so that also counts as a failure.
    if (!std::filesystem::create_directory(root / sub, error)) {
      return Diagnostic{Failure::System, fmt::format("cannot make {}: {}", (root / sub).string(), error.message())};
    }
  }
  for (const auto& [name, font] : files) {
    const std::string_view bytes(reinterpret_cast<const char*>(font.data()), font.size());
    if (Status written = write_file(root / "fonts" / name, bytes); !written) return written.diagnostic();
  }
  const std::string config = fontconfig_text((root / "fonts").string(), (root / "cache").string(), hinting);
  if (Status written = write_file(root / "fonts.conf", config); !written) return written.diagnostic();
  // Ownership of the directory moves out only on success; on every earlier return the local dir
  // still holds it.
  return FontSetup(std::move(*dir), hinting);
}

std::vector<std::string> FontSetup::environment() const {
  return {"FONTCONFIG_FILE=" + config_file().string(), "FONTCONFIG_PATH=" + directory().string()};
}

}  // namespace browser_driver
