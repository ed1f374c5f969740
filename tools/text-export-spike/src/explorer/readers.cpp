#include "text_export_explorer/readers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "browser_driver/engine.hpp"
#include "browser_driver/font_setup.hpp"
#include "browser_driver/temp_dir.hpp"
#include "browser_driver/text_measure.hpp"
#include "text_base/utf8.hpp"
#include "text_export_spike/read_back.hpp"
#include "text_export_spike/read_text_file.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {
namespace {

namespace bd = browser_driver;

// The text of the document opened before any other (see start()).
constexpr std::string_view WARM_UP_TEXT = "Hamburgefonstiv";

class BrowserDocumentReader final : public DocumentReader {
 public:
  BrowserDocumentReader(bd::EngineKind kind, std::span<const FontData> fonts, ReaderSteps steps)
      : kind_(kind), fonts_(fonts.begin(), fonts.end()), steps_(std::move(steps)) {}

  std::string_view name() const override { return bd::engine_key(kind_); }
  std::string version() const override { return engine_ ? engine_->version() : std::string(); }

  ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) override {
    const auto failed = [&](std::string_view message) {
      return ReadResult::failure(fmt::format("{}: {}", document.name, message));
    };
    if (const std::string error = start(); !error.empty()) return failed(error);
    std::filesystem::path file = document.file;
    if (file.empty()) {
      file = scratch_->path() / document.name;
      if (const std::string error = write_whole_file(file.string(), document.text); !error.empty()) {
        return failed(fmt::format("cannot write {}: {}", file.string(), error));
      }
    }
    step(fmt::format("{}: loading {}", name(), document.name));
    if (const bd::Status opened = engine_->open(file); !opened) return failed(opened.diagnostic().message);
    const bd::Result<bd::DocumentFonts> fonts = bd::settle_fonts(*engine_);
    if (!fonts) return failed(fonts.diagnostic().message);
    if (fonts->parse_error) return failed(fmt::format("the browser cannot parse it: {}", *fonts->parse_error));
    for (const bd::FontFaceState& face : fonts->faces) {
      if (face.status != "loaded") return failed(fmt::format("its font face {} did not load ({})", face.family, face.status));
    }
    step(fmt::format("{}: measuring {}", name(), document.name));
    const bd::Result<std::vector<bd::TextExtents>> texts = bd::measure_text(*engine_);
    if (!texts) return failed(texts.diagnostic().message);
    if (texts->size() != rows.size()) {
      return failed(fmt::format("the browser found {} text elements, the document has {}", texts->size(), rows.size()));
    }
    ReadResult result;
    result.rows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      result.rows.push_back(pair_browser_extents((*texts)[i], rows[i].text, rows[i].groups));
    }
    return result;
  }

 private:
  void step(std::string_view text) const {
    if (steps_) steps_(text);
  }

  // The browser with its fonts, at the first read; the reason when it cannot be started.
  std::string start() {
    if (engine_) return {};
    step(fmt::format("starting {}", name()));
    bd::Result<bd::TempDir> scratch = bd::TempDir::create("t2_explore-documents-");
    if (!scratch) return scratch.diagnostic().message;
    scratch_.emplace(std::move(*scratch));
    std::vector<std::span<const std::uint8_t>> files;
    for (const FontData& font : fonts_) files.push_back(font.bytes());
    bd::Result<bd::FontSetup> setup = bd::FontSetup::create(files, bd::Hinting::None);
    if (!setup) return setup.diagnostic().message;
    setup_.emplace(std::move(*setup));
    bd::LaunchOptions options;
    options.kind = kind_;
    options.environment = setup_->environment();
    bd::Result<std::unique_ptr<bd::Engine>> engine = bd::launch(options);
    if (!engine) return engine.diagnostic().message;
    engine_ = std::move(*engine);
    // A small document with the same @font-face first: WebKitGTK's first load of a large document
    // whose web font is still loading takes minutes (browser_driver's webkit.cpp); with the face
    // in the browser's memory cache it takes seconds. The others lose a fraction of a second.
    step(fmt::format("{}: loading its font", name()));
    const std::filesystem::path warm_up = scratch_->path() / "warm_up.svg";
    const std::string document =
        svg(fmt::format(R"(<text x="10" y="30" font-size="16">{}</text>)", WARM_UP_TEXT), 200, 50, fonts_);
    if (const std::string error = write_whole_file(warm_up.string(), document); !error.empty()) {
      return fmt::format("cannot write {}: {}", warm_up.string(), error);
    }
    if (const bd::Status opened = engine_->open(warm_up); !opened) return opened.diagnostic().message;
    if (const bd::Result<bd::DocumentFonts> fonts = bd::settle_fonts(*engine_); !fonts) return fonts.diagnostic().message;
    return {};
  }

  bd::EngineKind kind_;
  FontChain fonts_;
  ReaderSteps steps_;
  std::optional<bd::TempDir> scratch_;
  std::optional<bd::FontSetup> setup_;  // outlives the browser that uses it
  std::unique_ptr<bd::Engine> engine_;
};

}  // namespace

ReadResult SvgDocumentReader::read(const ExportDocument& document, std::span<const ExploreRow> rows) {
  ReadBackResult read = read_back(document.text, rows.size(), fonts_);
  if (!read.ok()) return ReadResult::failure(std::move(read.error));
  ReadResult result;
  result.rows.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    result.rows.push_back(pair_svg_glyphs(read.rows[i], rows[i].groups));
  }
  result.glyph_rows = std::move(read.rows);
  return result;
}

ReaderRow pair_browser_extents(std::span<const bd::CharExtent> units, std::string_view text, const CharGroups& groups) {
  ReaderRow row;
  std::vector<std::size_t> first_unit;  // per character; SIZE_MAX for a "\n" after "\r"
  std::size_t unit = 0;
  char32_t before = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text_base::utf8::decode_valid(text, at);
    if (c == U'\n' && before == U'\r') {
      first_unit.push_back(SIZE_MAX);
    } else {
      first_unit.push_back(unit);
      unit += text_base::utf8::utf16_length(c);
    }
    before = c;
  }
  const std::size_t chars = first_unit.size();
  row.x.assign(chars, NOT_MEASURED);
  row.state.assign(chars, CharState::NotDrawn);
  if (unit != units.size() || groups.size() != chars) return row;
  // Each grapheme cluster [first, next) at the left edge of its first unit's extent.
  for (std::size_t first = 0; first < chars;) {
    std::size_t next = first + 1;
    while (next < chars && !groups.grapheme_first[next]) ++next;
    if (first_unit[first] != SIZE_MAX && units[first_unit[first]].measured) {
      row.state[first] = CharState::Measured;
      row.x[first] = units[first_unit[first]].x;
      std::fill(row.state.begin() + static_cast<std::ptrdiff_t>(first + 1),
                row.state.begin() + static_cast<std::ptrdiff_t>(next), CharState::ClusterLater);
    }
    first = next;
  }
  for (const bd::CharExtent& extent : units) {
    if (extent.measured && (std::isnan(row.end) || extent.x + extent.width > row.end)) row.end = extent.x + extent.width;
  }
  return row;
}

std::unique_ptr<DocumentReader> browser_reader(bd::EngineKind engine, std::span<const FontData> fonts, ReaderSteps steps) {
  return std::make_unique<BrowserDocumentReader>(engine, fonts, std::move(steps));
}

}  // namespace text_export_spike
