/*
 * Reads an exported SVG document back and pairs the glyphs of each row with the painter's, and
 * converts browsers to names and back. No browser reader is provided here: asking for one yields a
 * null reader and an error.
 */
#include "text_export_spike/readers.hpp"

#include <fmt/format.h>

#include "text_export_spike/read_back.hpp"

namespace text_export_spike {

ReadResult SvgDocumentReader::read(const ExportDocument& document, std::span<const ExploreRow> rows) {
  ReadBackResult read = read_back(document.text, rows.size(), font_);
  if (!read.ok()) return {{}, std::move(read.error)};
  ReadResult result;
  result.rows.reserve(rows.size());
  // The successful read_back guarantees exactly rows.size() rows, which keeps read.rows[i] in
  // range.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    result.rows.push_back(pair_svg_glyphs(read.rows[i], rows[i].painter_x.size()));
  }
  return result;
}

std::string_view browser_name(Browser browser) {
  switch (browser) {
    case Browser::Chromium: return "chromium";
    case Browser::Firefox: return "firefox";
    case Browser::Webkit: return "webkit";
  }
  return "";
}

// The match is exact, so "Chromium" gives nullopt. A new browser must be added to this list too.
std::optional<Browser> browser_from_name(std::string_view name) {
  for (const Browser browser : {Browser::Chromium, Browser::Firefox, Browser::Webkit}) {
    if (browser_name(browser) == name) return browser;
  }
  return std::nullopt;
}

BrowserReaderResult browser_reader(Browser browser, const FontData& /*font*/) {
  return {nullptr, fmt::format("the {} engine is not built in", browser_name(browser))};
}

}  // namespace text_export_spike
