#pragma once
// The font module: the embedded font, and the font records of a text operation.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "json_reader/reader.hpp"
#include "quillfern_paint/font_size.hpp"

extern "C" const std::uint8_t quillfern_roboto_data[];

namespace quillfern_paint {

// The Roboto variable font, version 3.015 (family "Roboto", weight axis 100..900, width axis
// 75..100, default instance Regular), compiled into the program. Read-only and shared by the
// painter's engine, the SVG writer and the SVG reader.
inline constexpr std::span<const std::uint8_t> ROBOTO{quillfern_roboto_data, detail::ROBOTO_SIZE};

// An immutable string that every copy shares; copies compare by contents.
class SharedName {
 public:
  SharedName() = default;
  explicit SharedName(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

  std::string_view view() const noexcept { return text_ ? std::string_view(*text_) : std::string_view(); }

  friend bool operator==(const SharedName& a, const SharedName& b) noexcept { return a.view() == b.view(); }

 private:
  std::shared_ptr<const std::string> text_;
};

// The family of a font: one of two generic families, or a family named by the application.
struct FontFamily {
  enum class Kind : std::uint8_t { Proportional = 0, Monospace = 1, Named = 2 };

  Kind kind = Kind::Proportional;
  SharedName name;  // the family name of a Named family; empty otherwise

  bool operator==(const FontFamily&) const = default;
};

struct Font {
  float size = 0.0f;  // in points
  FontFamily family;

  bool operator==(const Font&) const = default;
};

// Reads "Proportional" or "Monospace" (or {"Proportional": null}, {"Monospace": null}), or
// {"Named": "family name"}; the bare string "Named" fails with
// "invalid type: unit variant, expected newtype variant".
bool read_font_family(json_reader::Reader& r, FontFamily& out);

// Reads {"size": .., "family": ..} (any key order, other keys skipped) or [size, family].
bool read_font(json_reader::Reader& r, Font& out);

}  // namespace quillfern_paint
