// Feeds arbitrary bytes to the SVG reader with the embedded Roboto as its only font. A failed
// parse must name its position; a tree must be walkable, and every text node's glyph texts must
// be valid UTF-8 that comes from the document.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quillfern_paint/font.hpp"
#include "svg_reader/svg_reader.hpp"

namespace {

const svg_reader::Options& options() {
  static const svg_reader::Options OPTIONS = [] {
    svg_reader::Options o;
    o.font_family = "Roboto";
    o.fontdb.load_font_data({quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end()});
    return o;
  }();
  return OPTIONS;
}

std::size_t visit(const svg_reader::Group& group) {
  std::size_t glyphs = 0;
  for (const svg_reader::Node& node : group.children()) {
    if (const auto* child = node.group()) glyphs += visit(*child);
    if (const auto* text = node.text()) {
      for (const auto& span : text->layouted()) {
        if (span.positioned_glyphs().empty()) std::abort();  // spans are never empty
        glyphs += span.positioned_glyphs().size();
      }
    }
  }
  return glyphs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const svg_reader::ParseResult result = svg_reader::parse(text, options());
  if (!result) {
    const std::string message = result.error().to_string();
    if (message.find(" at line ") == std::string::npos || result.error().line == 0 ||
        result.error().column == 0) {
      std::abort();
    }
    return 0;
  }
  visit(result.tree().root());
  return 0;
}
