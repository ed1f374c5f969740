#pragma once
// The font that a run lays out, exports and reads back with: its bytes and its family name. The
// painter registers it as its only font, each document embeds it in an @font-face rule under its
// family name, and the SVG reader's font database holds a copy of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text_export_spike {

class FontData {
 public:
  // The embedded Roboto (family "Roboto"): every piece of the library uses it unless told
  // otherwise.
  static const FontData& embedded();

  // A TrueType or OpenType font (a collection: its first face), given as bytes. The family is
  // read from the font the way the SVG reader reads it: the typographic family name, else the
  // family name. On failure `font` is empty and `error` the reason:
  //   "not a TrueType or OpenType font"   the bytes are no sfnt (WOFF is refused too) or no face
  //                                        in them is scalable
  //   "the font has no family name"
  struct Result;
  static Result from_bytes(std::vector<std::uint8_t> bytes);

  // from_bytes with the file's contents; the error is "{path}: {reason}", the reason being the
  // system's for a file that cannot be read ("No such file or directory", "Is a directory").
  static Result from_file(const std::string& path);

  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  const std::string& family() const noexcept { return family_; }

  // The MIME type of the data URL in the @font-face rule: "font/ttf", "font/otf" (CFF
  // outlines) or "font/collection".
  std::string_view media_type() const noexcept;

  // Same bytes and family.
  friend bool operator==(const FontData& a, const FontData& b) noexcept;

  // Copies share the bytes.

 private:
  FontData(std::span<const std::uint8_t> bytes, std::shared_ptr<const std::vector<std::uint8_t>> owned,
           std::string family)
      : bytes_(bytes), owned_(std::move(owned)), family_(std::move(family)) {}

  std::span<const std::uint8_t> bytes_;
  std::shared_ptr<const std::vector<std::uint8_t>> owned_;  // empty for the embedded font
  std::string family_;
};

struct FontData::Result {
  std::optional<FontData> font;
  std::string error;

  bool ok() const noexcept { return font.has_value(); }
};

}  // namespace text_export_spike
