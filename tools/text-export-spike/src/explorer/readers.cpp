#include "text_export_explorer/readers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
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

// The text element of the small documents opened to load faces before the documents that use
// them (see start()).
constexpr std::string_view WARM_UP_ELEMENT = R"(<text x="10" y="30" font-size="16">Hamburgefonstiv</text>)";

// A document's style sheet, "<style>" to "</style>" (its @font-face rules); empty when it has none.
std::string_view style_sheet(std::string_view text) {
  const std::size_t begin = text.find("<style>");
  const std::size_t end = text.find("</style>");
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) return {};
  return text.substr(begin, end + std::string_view("</style>").size() - begin);
}

// The document cut down to one small text element: its start up to the opening tag of the group
// after its style sheet, then the element; empty when it has no such group.
std::string small_document(std::string_view text) {
  const std::size_t style_end = text.find("</style>");
  if (style_end == std::string_view::npos) return {};
  const std::size_t group = text.find("<g", style_end);
  const std::size_t group_end = group == std::string_view::npos ? group : text.find('>', group);
  if (group_end == std::string_view::npos) return {};
  return fmt::format("{}{}</g></svg>", text.substr(0, group_end + 1), WARM_UP_ELEMENT);
}

class BrowserDocumentReader final : public DocumentReader {
 public:
  BrowserDocumentReader(bd::EngineKind kind, std::span<const FontData> fonts, ReaderSteps steps)
      : kind_(kind), fonts_(fonts.begin(), fonts.end()), steps_(std::move(steps)) {}
  BrowserDocumentReader(const BrowserDocumentReader&) = delete;
  BrowserDocumentReader& operator=(const BrowserDocumentReader&) = delete;
  // A start still under way ends before the members it works on go.
  ~BrowserDocumentReader() override {
    if (starting_.valid()) starting_.wait();
  }

  std::string_view name() const override { return bd::engine_key(kind_); }
  std::string version() const override { return version_; }

  void prepare() override {
    if (engine_ || starting_.valid()) return;
    starting_ = std::async(std::launch::async, [this] { return start(); });
  }

  void finish() override {
    if (starting_.valid()) static_cast<void>(starting_.get());
    if (!engine_) return;
    static_cast<void>(engine_->close());
    engine_.reset();
    setup_.reset();
    scratch_.reset();
    step("closed");
  }

  ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) override {
    const auto failed = [&](std::string_view message) {
      return ReadResult::failure(fmt::format("{}: {}", document.name, message));
    };
    if (const std::string error = started(); !error.empty()) return failed(error);
    std::filesystem::path file = document.file;
    if (file.empty()) {
      file = scratch_->path() / document.name;
      if (const std::string error = write_whole_file(file.string(), document.text); !error.empty()) {
        return failed(fmt::format("cannot write {}: {}", file.string(), error));
      }
    }
    if (const std::string error = load_faces(document); !error.empty()) return failed(error);
    step(fmt::format("loading {}", document.name));
    if (const bd::Status opened = engine_->open(file); !opened) return failed(opened.diagnostic().message);
    const bd::Result<bd::DocumentFonts> fonts = bd::settle_fonts(*engine_);
    if (!fonts) return failed(fonts.diagnostic().message);
    if (fonts->parse_error) return failed(fmt::format("the browser cannot parse it: {}", *fonts->parse_error));
    for (const bd::FontFaceState& face : fonts->faces) {
      if (face.status != "loaded") return failed(fmt::format("its font face {} did not load ({})", face.family, face.status));
    }
    step(fmt::format("measuring {}", document.name));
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
    step(fmt::format("measured {}", document.name));
    return result;
  }

 private:
  void step(std::string_view text) const {
    if (steps_) steps_(fmt::format("{}: {}", name(), text));
  }

  // The start that prepare() began, once it is done, or else one made now: the reason when the
  // browser cannot be started.
  std::string started() {
    if (starting_.valid()) return starting_.get();
    return start();
  }

  // The browser with its fonts; the reason when it cannot be started.
  std::string start() {
    if (engine_) return {};
    step("starting");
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
    version_ = engine_->version();
    // A small document with the run's fonts first, so that a browser started by prepare() has its
    // first page load behind it, and the face is in its memory cache for documents that embed the
    // fonts whole (load_faces()).
    step("loading its font");
    const std::string document = svg(WARM_UP_ELEMENT, 200, 50, fonts_);
    if (const std::string error = open_small(document); !error.empty()) return error;
    loaded_style_ = style_sheet(document);
    step("ready");
    return {};
  }

  // A small document with the document's style sheet first, unless the last one had the same:
  // WebKitGTK's first load of a large document whose web font is still loading takes minutes
  // (browser_driver's webkit.cpp), with the face in its memory cache seconds. The run's
  // documents embed what their rows need of the fonts, so their faces are not the whole fonts'.
  std::string load_faces(const ExportDocument& document) {
    const std::string_view style = style_sheet(document.text);
    if (style.empty() || style == loaded_style_) return {};
    const std::string small = small_document(document.text);
    if (small.empty()) return {};
    step(fmt::format("loading the fonts of {}", document.name));
    if (const std::string error = open_small(small); !error.empty()) return error;
    loaded_style_ = style;
    return {};
  }

  // Opens a small document of ours and loads its faces.
  std::string open_small(std::string_view document) {
    const std::filesystem::path file = scratch_->path() / "warm_up.svg";
    if (const std::string error = write_whole_file(file.string(), document); !error.empty()) {
      return fmt::format("cannot write {}: {}", file.string(), error);
    }
    if (const bd::Status opened = engine_->open(file); !opened) return opened.diagnostic().message;
    if (const bd::Result<bd::DocumentFonts> fonts = bd::settle_fonts(*engine_); !fonts) return fonts.diagnostic().message;
    return {};
  }

  bd::EngineKind kind_;
  FontChain fonts_;
  ReaderSteps steps_;
  std::optional<bd::TempDir> scratch_;
  std::optional<bd::FontSetup> setup_;  // outlives the browser that uses it
  std::unique_ptr<bd::Engine> engine_;
  std::string version_;  // the engine's, kept after it quit
  std::string loaded_style_;  // the style sheet of the small document opened last
  std::future<std::string> starting_;  // prepare()'s start, until a read or finish() takes its result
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
