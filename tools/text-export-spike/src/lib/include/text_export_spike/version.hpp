#pragma once
// The text export tool's library: label collection, painter-side layout, the SVG writer and the
// read-back.

#include <string_view>

namespace text_export_spike {

// The version of the tool's programs, as their reports state it: raised with every change of what
// they write.
inline constexpr std::string_view VERSION = "1.2.0";

}  // namespace text_export_spike
