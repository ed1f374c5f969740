/*
 * Turns font bytes into a value that a run can lay out, embed and read back with. Bytes pass
 * through a fixed chain: the signature, the faces the SVG reader's database registers, the
 * requested index, the family name, and for a collection the extraction of that one face. The
 * first step that fails ends the chain with a reason and no font. Loading from a file wraps the
 * same chain and puts the path before the reason.
 */
#include "text_export_spike/font_data.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "font_subset/font_subset.hpp"
#include "quillfern_paint/font.hpp"
#include "svg_reader/svg_reader.hpp"
#include "text_export_spike/read_text_file.hpp"

namespace text_export_spike {
namespace {

constexpr std::string_view NOT_A_FONT = "not a TrueType or OpenType font";

// The first four bytes of an sfnt font file: TrueType outlines (0x00010000 or "true"), CFF
// outlines ("OTTO") or a collection ("ttcf").
enum class Sfnt { None, TrueType, Cff, Collection };

Sfnt sfnt_kind(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return Sfnt::None;
  const std::array<std::uint8_t, 4> tag = {bytes[0], bytes[1], bytes[2], bytes[3]};
  if (tag == std::array<std::uint8_t, 4>{0, 1, 0, 0} || tag == std::array<std::uint8_t, 4>{'t', 'r', 'u', 'e'}) {
    return Sfnt::TrueType;
  }
  if (tag == std::array<std::uint8_t, 4>{'O', 'T', 'T', 'O'}) return Sfnt::Cff;
  if (tag == std::array<std::uint8_t, 4>{'t', 't', 'c', 'f'}) return Sfnt::Collection;
  return Sfnt::None;
}

// The faces of the font as the SVG reader's font database registers them.
std::vector<svg_reader::FaceInfo> faces_of(std::span<const std::uint8_t> bytes) {
  svg_reader::FontDatabase database;
  // The database gets a copy, so from_bytes still holds its bytes to extract from and to keep.
  database.load_font_data(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return database.faces();
}

// The family of a face as the SVG reader's font database names it; nullopt when the database
// registers no such face.
std::optional<std::string> face_family(const std::vector<svg_reader::FaceInfo>& faces, unsigned index) {
  // Compares the index stored in the face, not its position in the list, so a gap in the
  // registered faces cannot select a neighbour.
  const auto face = std::find_if(faces.begin(), faces.end(), [&](const svg_reader::FaceInfo& f) { return f.index == index; });
  if (face == faces.end()) return std::nullopt;
  return face->family;
}

}  // namespace

const FontData& FontData::embedded() {
  static const FontData font = [] {
    const std::optional<std::string> family = face_family(faces_of(quillfern_paint::ROBOTO), 0);
    // No owner is passed because the span points at the built-in array; "Roboto" steps in only
    // when face 0 is not registered.
    return FontData(quillfern_paint::ROBOTO, nullptr, 0, family.value_or("Roboto"));
  }();
  return font;
}

FontData::Result FontData::from_bytes(std::vector<std::uint8_t> bytes, unsigned face_index) {
  if (sfnt_kind(bytes) == Sfnt::None) return {std::nullopt, std::string(NOT_A_FONT)};
  const std::vector<svg_reader::FaceInfo> faces = faces_of(bytes);
  if (faces.empty()) return {std::nullopt, std::string(NOT_A_FONT)};
  std::optional<std::string> family = face_family(faces, face_index);
  if (!family) {
    unsigned count = 0;
    // Counts by the highest index, not the list's length: registered faces 0 and 2 give 3.
    for (const svg_reader::FaceInfo& face : faces) count = std::max(count, face.index + 1);
    return {std::nullopt, fmt::format("no face {}: the file holds {}", face_index, count)};
  }
  if (family->empty()) return {std::nullopt, "the font has no family name"};
  // Comes after the family lookup because face_index refers to the whole collection; from here on
  // the bytes hold a single face.
  if (sfnt_kind(bytes) == Sfnt::Collection) {
    font_subset::Result alone = font_subset::extract_face(bytes, face_index);
    if (!alone.ok()) return {std::nullopt, std::move(alone.error)};
    bytes = std::move(alone.bytes);
  }
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // The view must be taken before the pointer is moved away on the next line. Moving the pointer
  // leaves the vector where it is, so the span stays valid as long as some copy of the font holds
  // the owner.
  const std::span<const std::uint8_t> view(*owned);
  return {FontData(view, std::move(owned), face_index, std::move(*family)), {}};
}

FontData::Result FontData::from_file(const std::string& path, unsigned face_index) {
  BinaryFileResult file = read_binary_file(path);
  if (!file.ok()) return {std::nullopt, fmt::format("{}: {}", path, file.error)};
  Result result = from_bytes(std::move(file.bytes), face_index);
  if (!result.ok()) result.error = fmt::format("{}: {}", path, result.error);
  return result;
}

std::string_view FontData::media_type() const noexcept {
  switch (sfnt_kind(bytes_)) {
    case Sfnt::Cff: return "font/otf";
    default: return "font/ttf";
  }
}

bool operator==(const FontData& a, const FontData& b) noexcept {
  if (a.family_ != b.family_ || a.source_face_ != b.source_face_ || a.bytes_.size() != b.bytes_.size()) return false;
  // Copies share their bytes, so equal pointers settle it without a scan; fonts loaded separately
  // are compared byte by byte.
  return a.bytes_.data() == b.bytes_.data() || std::ranges::equal(a.bytes_, b.bytes_);
}

}  // namespace text_export_spike
