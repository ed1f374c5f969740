#pragma once
// A font that a run lays out, exports and reads back with: the bytes of one face and its family
// name. A face of a collection is taken out of it into a font file of its own (every table of the
// face copied as it is), so that every reader gets that face and no other. A run has one font or a chain of them in
// fallback order (FontChain): the painter's proportional family lists them in that order, each
// document names them in an @font-face rule each under their family names and lists the families
// in the same order, and the SVG reader's font database holds a copy of each.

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

  // A face of a TrueType or OpenType font or collection, given as bytes (a single font has face
  // 0 only). The family is read from the face the way the SVG reader reads it: the typographic
  // family name, else the family name. On failure `font` is empty and `error` the reason:
  //   "not a TrueType or OpenType font"   the bytes are no sfnt (WOFF is refused too) or no face
  //                                        in them is scalable
  //   "no face 3: the file holds 2"       a face index beyond the collection's faces
  //   "the font has no family name"
  struct Result;
  static Result from_bytes(std::vector<std::uint8_t> bytes, unsigned face_index = 0);

  // from_bytes with the file's contents; the error is "{path}: {reason}", the reason being the
  // system's for a file that cannot be read ("No such file or directory", "Is a directory").
  static Result from_file(const std::string& path, unsigned face_index = 0);

  // The face's bytes: a font file of one face.
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  // Which face of the file it came from (0 for a font that is no collection).
  unsigned source_face() const noexcept { return source_face_; }
  const std::string& family() const noexcept { return family_; }

  // The MIME type of the data URL in the @font-face rule: "font/ttf", or "font/otf" (CFF
  // outlines).
  std::string_view media_type() const noexcept;

  // Same bytes, face and family.
  friend bool operator==(const FontData& a, const FontData& b) noexcept;

  // Copies share the bytes.

 private:
  FontData(std::span<const std::uint8_t> bytes, std::shared_ptr<const std::vector<std::uint8_t>> owned,
           unsigned source_face, std::string family)
      : bytes_(bytes), owned_(std::move(owned)), source_face_(source_face), family_(std::move(family)) {}

  std::span<const std::uint8_t> bytes_;
  std::shared_ptr<const std::vector<std::uint8_t>> owned_;  // empty for the embedded font
  unsigned source_face_ = 0;
  std::string family_;
};

// A run's fonts in fallback order: a character is drawn with the first that has it.
using FontChain = std::vector<FontData>;

struct FontData::Result {
  std::optional<FontData> font;
  std::string error;

  bool ok() const noexcept { return font.has_value(); }
};

}  // namespace text_export_spike
