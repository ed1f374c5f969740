#include "text_export_spike/font_data.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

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

// The family of the font's first face as the SVG reader's font database names it; nullopt when
// the database registers no first face.
std::optional<std::string> first_face_family(std::span<const std::uint8_t> bytes) {
  svg_reader::FontDatabase database;
  database.load_font_data(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  const auto& faces = database.faces();
  const auto first = std::find_if(faces.begin(), faces.end(), [](const svg_reader::FaceInfo& f) { return f.index == 0; });
  if (first == faces.end()) return std::nullopt;
  return first->family;
}

}  // namespace

const FontData& FontData::embedded() {
  static const FontData font = [] {
    const std::optional<std::string> family = first_face_family(quillfern_paint::ROBOTO);
    return FontData(quillfern_paint::ROBOTO, nullptr, family.value_or("Roboto"));
  }();
  return font;
}

FontData::Result FontData::from_bytes(std::vector<std::uint8_t> bytes) {
  if (sfnt_kind(bytes) == Sfnt::None) return {std::nullopt, std::string(NOT_A_FONT)};
  std::optional<std::string> family = first_face_family(bytes);
  if (!family) return {std::nullopt, std::string(NOT_A_FONT)};
  if (family->empty()) return {std::nullopt, "the font has no family name"};
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  const std::span<const std::uint8_t> view(*owned);
  return {FontData(view, std::move(owned), std::move(*family)), {}};
}

FontData::Result FontData::from_file(const std::string& path) {
  BinaryFileResult file = read_binary_file(path);
  if (!file.ok()) return {std::nullopt, fmt::format("{}: {}", path, file.error)};
  Result result = from_bytes(std::move(file.bytes));
  if (!result.ok()) result.error = fmt::format("{}: {}", path, result.error);
  return result;
}

std::string_view FontData::media_type() const noexcept {
  switch (sfnt_kind(bytes_)) {
    case Sfnt::Cff: return "font/otf";
    case Sfnt::Collection: return "font/collection";
    default: return "font/ttf";
  }
}

bool operator==(const FontData& a, const FontData& b) noexcept {
  if (a.family_ != b.family_ || a.bytes_.size() != b.bytes_.size()) return false;
  return a.bytes_.data() == b.bytes_.data() || std::ranges::equal(a.bytes_, b.bytes_);
}

}  // namespace text_export_spike
