// browser_check [--chromium PROGRAM] [--hinting none|slight|medium|full] EXPORT_JSON...
//
// Holds the built-in SVG reader against headless Chromium. Each EXPORT_JSON is what t2_export
// writes beside a document (export_json.hpp); for each, the document's own embedded font is taken
// out of its @font-face data URL and made the only font of a fresh browser (browser_driver's
// FontSetup), the document is opened, its faces loaded, every character of every text element
// measured and the fonts that drew each element asked for. Then every glyph cluster of every row
// is compared (browser_compare.hpp), and the figures printed per document and per category.
//
// Exit status: 0 when no row has a problem and the goal is met (max 0.1 px at every cluster and
// row end, mean 0.02 px over all clusters); 1 when it is not; 2 when the check cannot be made
// (a bad command line or export, no browser, the page or its font did not load). Messages name
// the document.
//
// What remains between reader and browser is the browser's own rounding:
// - without textLength it puts every character on the 1/64 px grid: the start floored (never
//   right of ours, less than 1/64 px apart) and the extent's right edge up to 1/64 px beyond
//   ours. Each bidi run starts where the browser's grid-rounded width of the runs before it
//   ends, so after a run of the other direction the rest of a row stands up to about 1/64 px
//   further right;
// - with textLength every character's advance is first put on the 1/64 grid and the difference
//   to textLength spread over the gaps, so each step between neighbouring characters is a whole
//   number of 1/64 px plus one constant gap in every row; pinned at both ends, the rounding errors
//   add up in mid-row;
// - getExtentOfChar spreads a ligature's width evenly over its characters, and gives every code
//   unit of a surrogate pair or combining sequence the whole cluster's extent; hence the
//   comparison of whole clusters.
//
// The browser's fonts are set up with hinting none (browser_driver::FontSetup), like the
// reader's unhinted layout: slight hinting touches only vertical metrics and changes nothing
// here, while medium and full put advances on whole pixels, many pixels off along a row. The
// machine's own fontconfig default must not decide this, so it is always set.
//
// With the embedded face as the only font, Chromium draws a run of characters the face lacks
// with the face itself (.notdef, one per glyph), just like the reader; with the machine's fonts
// such runs would be drawn by whatever machine font has the characters, which is why the check
// insists on the private font setup and fails any row drawn by another font.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base64/base64.hpp"
#include "browser_driver/engine.hpp"
#include "browser_driver/font_setup.hpp"
#include "browser_driver/text_measure.hpp"
#include "report_output.hpp"
#include "text_export_explorer/browser_compare.hpp"
#include "text_export_spike/export_json.hpp"
#include "text_export_spike/text_forms.hpp"

namespace {

namespace bd = browser_driver;
namespace tes = text_export_spike;
namespace fs = std::filesystem;
using report_output::fail;
using report_output::print_line;

constexpr int MISSED_STATUS = 1;
constexpr int IMPOSSIBLE_STATUS = 2;
constexpr std::string_view USAGE =
    "usage: browser_check [--chromium PROGRAM] [--hinting none|slight|medium|full] EXPORT_JSON...";

// Before anything needs cleaning up: the message, and the process ends.
[[noreturn]] void impossible(std::string_view message) {
  fail(fmt::format("browser_check: {}", message), IMPOSSIBLE_STATUS);
}

// Why the check cannot be made; main() prints it and ends with IMPOSSIBLE_STATUS once the
// browser and its files are gone.
template <class T>
using Checked = bd::Result<T>;
bd::Diagnostic cannot(std::string message) { return {bd::Failure::Page, std::move(message)}; }

Checked<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return cannot(fmt::format("cannot read {}", path.string()));
  return text.str();
}

// The bytes of the first @font-face source that is a Base64 data URL.
Checked<std::vector<std::uint8_t>> embedded_font(const fs::path& svg, std::string_view document) {
  const std::size_t face = document.find("@font-face");
  const std::size_t url = face == std::string_view::npos ? face : document.find("url(", face);
  if (url == std::string_view::npos) return cannot(fmt::format("{}: no @font-face with a source", svg.string()));
  std::size_t at = url + 4;
  if (at < document.size() && (document[at] == '\'' || document[at] == '"')) ++at;
  const std::size_t end = document.find_first_of("'\")", at);
  const std::string_view source = document.substr(at, end == std::string_view::npos ? 0 : end - at);
  const std::size_t comma = source.find(',');
  if (!source.starts_with("data:") || comma == std::string_view::npos ||
      !source.substr(0, comma).ends_with(";base64")) {
    return cannot(fmt::format("{}: the @font-face source is not a Base64 data URL", svg.string()));
  }
  base64::DecodeResult font = base64::decode(source.substr(comma + 1));
  if (!font.ok()) return cannot(fmt::format("{}: the embedded font: {}", svg.string(), font.error));
  return std::move(font.bytes);
}

struct Options {
  std::string chromium;
  bd::Hinting hinting = bd::Hinting::None;
  std::vector<fs::path> exports;
};

Options parse_arguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--chromium" || arg == "--hinting") && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (arg == "--chromium") {
        options.chromium = value;
      } else if (const auto hinting = bd::hinting_from_name(value)) {
        options.hinting = *hinting;
      } else {
        impossible(fmt::format("unknown hinting `{}`\n{}", value, USAGE));
      }
    } else if (arg.starts_with("--")) {
      impossible(fmt::format("unknown option `{}`\n{}", arg, USAGE));
    } else {
      options.exports.emplace_back(arg);
    }
  }
  if (options.exports.empty()) impossible(USAGE);
  return options;
}

// What the browser made of one document.
struct Measured {
  std::vector<std::string> families;  // of the document's loaded faces
  std::vector<bd::TextExtents> texts;
  std::vector<bd::ElementFonts> fonts;
};

// One browser serves every document in a row that embeds the same font; a document with another
// font gets a fresh browser with that font alone.
class Browser {
 public:
  explicit Browser(const Options& options) : options_(options) {}

  const std::string& version() const { return version_; }

  Checked<Measured> measure(const fs::path& svg, std::vector<std::uint8_t> font) {
    const auto in_document = [&](const bd::Diagnostic& d) {
      return cannot(fmt::format("{}: {}", svg.string(), d.message));
    };
    if (!engine_ || font != font_) {
      if (Checked<std::monostate> closed = close(svg); !closed) return closed.diagnostic();
      bd::Result<bd::FontSetup> fonts = bd::FontSetup::create(font, options_.hinting);
      if (!fonts) return in_document(fonts.diagnostic());
      fonts_.emplace(std::move(*fonts));
      font_ = std::move(font);
      bd::LaunchOptions launch;
      launch.executable = options_.chromium;
      launch.environment = fonts_->environment();
      bd::Result<std::unique_ptr<bd::Engine>> engine = bd::launch(launch);
      if (!engine) return in_document(engine.diagnostic());
      engine_ = std::move(*engine);
      version_ = engine_->version();
    }
    if (bd::Status opened = engine_->open(svg); !opened) return in_document(opened.diagnostic());
    const bd::Result<bd::DocumentFonts> faces = bd::settle_fonts(*engine_);
    if (!faces) return in_document(faces.diagnostic());
    if (faces->parse_error)
      return cannot(fmt::format("{}: the browser cannot parse it: {}", svg.string(), *faces->parse_error));
    if (faces->faces.empty()) return cannot(fmt::format("{}: the browser found no @font-face in it", svg.string()));
    Measured out;
    for (const bd::FontFaceState& face : faces->faces) {
      if (face.status != "loaded") {
        return cannot(fmt::format("{}: its font face {} did not load ({})", svg.string(), face.family, face.status));
      }
      out.families.push_back(face.family);
    }
    bd::Result<std::vector<bd::TextExtents>> texts = bd::measure_text(*engine_);
    if (!texts) return in_document(texts.diagnostic());
    bd::Result<std::vector<bd::ElementFonts>> used = engine_->fonts_used("text");
    if (!used) return in_document(used.diagnostic());
    if (used->size() != texts->size()) {
      return cannot(
          fmt::format("{}: {} text elements measured, fonts for {}", svg.string(), texts->size(), used->size()));
    }
    out.texts = std::move(*texts);
    out.fonts = std::move(*used);
    return out;
  }

  // Quits the browser (the last document named, should it fail).
  Checked<std::monostate> close(const fs::path& last) {
    if (!engine_) return std::monostate{};
    const bd::Status closed = engine_->close();
    engine_.reset();
    fonts_.reset();
    if (!closed) return cannot(fmt::format("{}: {}", last.string(), closed.diagnostic().message));
    return std::monostate{};
  }

 private:
  const Options& options_;
  std::vector<std::uint8_t> font_;
  std::optional<bd::FontSetup> fonts_;  // outlives the browser that uses it
  std::unique_ptr<bd::Engine> engine_;
  std::string version_;
};

std::string figures_line(std::string_view label, const tes::Figures& f) {
  return fmt::format("  {:<34} {:>6} {:>8} {:>9.4f} {:>9.4f}  {}\n", label, f.rows, f.count, f.max, f.mean(),
                     f.count == 0 ? "-"
                     : f.met()    ? "met"
                                  : "NOT met");
}

std::string problems_text(const tes::Comparison& c) {
  std::string out;
  for (std::size_t p = 0; p < tes::PROBLEM_COUNT; ++p) {
    const auto problem = static_cast<tes::Problem>(p);
    if (c.count(problem) == 0) continue;
    out += fmt::format("{}{} {}", out.empty() ? "" : ", ", c.count(problem), tes::problem_name(problem));
  }
  return out.empty() ? "no problem rows" : out + " (rows)";
}

// Every document in turn: the figures over all of them, or why the check cannot be made.
Checked<tes::Comparison> check_all(const Options& options, Browser& browser) {
  tes::Comparison total;
  for (const fs::path& json_path : options.exports) {
    const auto started = std::chrono::steady_clock::now();
    const Checked<std::string> json = read_file(json_path);
    if (!json) return json.diagnostic();
    const tes::ExportReadResult read = tes::read_export_json(*json);
    if (!read.ok()) return cannot(fmt::format("{}: {}", json_path.string(), read.error));
    const tes::ExportDocument& document = read.document;
    const fs::path svg = json_path.parent_path() / document.document;
    const Checked<std::string> svg_text = read_file(svg);
    if (!svg_text) return svg_text.diagnostic();
    Checked<std::vector<std::uint8_t>> font = embedded_font(svg, *svg_text);
    if (!font) return font.diagnostic();
    const Checked<Measured> measured = browser.measure(svg, std::move(*font));
    if (!measured) return measured.diagnostic();
    if (measured->texts.size() != document.rows.size()) {
      return cannot(fmt::format("{}: the browser found {} text elements, the export has {} rows", svg.string(),
                                measured->texts.size(), document.rows.size()));
    }
    const std::string name = svg.filename().string();
    const tes::Comparison c =
        tes::compare_document(name, document, measured->texts, measured->fonts, measured->families);
    const tes::Figures& all = c.of(tes::Category::Overall);
    print_line(
        fmt::format("{}: {} rows, {} clusters; max {:.4f} px, mean {:.4f} px; row ends max {:.4f} px; {} ({:.1f} s)\n",
                    name, all.rows, all.count, all.max, all.mean(), c.of(tes::Category::RowEnds).max, problems_text(c),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
    for (const std::string& message : c.messages) print_line(fmt::format("  {}\n", message));
    total.add(c);
  }
  if (Checked<std::monostate> closed = browser.close(options.exports.back()); !closed) return closed.diagnostic();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const Options options = parse_arguments(argc, argv);
  const auto started = std::chrono::steady_clock::now();
  Browser browser(options);
  const Checked<tes::Comparison> checked = check_all(options, browser);
  if (!checked) {
    // Returning (not exiting) lets the browser and its temporary files go first.
    fmt::print(stderr, "browser_check: {}\n", checked.diagnostic().message);
    return IMPOSSIBLE_STATUS;
  }
  const tes::Comparison& total = *checked;

  std::string report = fmt::format("reader against {} (hinting {}), differences in px:\n", browser.version(),
                                   bd::hinting_name(options.hinting));
  report += fmt::format("  {:<34} {:>6} {:>8} {:>9} {:>9}\n", "category", "rows", "clusters", "max", "mean");
  for (std::size_t k = 0; k < tes::CATEGORY_COUNT; ++k) {
    const auto category = static_cast<tes::Category>(k);
    if (category == tes::Category::RowEnds) continue;
    report += figures_line(tes::category_name(category), total.figures[k]);
  }
  report += figures_line("row ends (one per row)", total.of(tes::Category::RowEnds));
  report += "worst:\n";
  for (std::size_t k = 0; k < tes::CATEGORY_COUNT; ++k) {
    if (!total.figures[k].worst.empty()) {
      report += fmt::format("  {}: {}\n", tes::category_name(static_cast<tes::Category>(k)), total.figures[k].worst);
    }
  }
  const bool passed = total.passed();
  report += fmt::format(
      "goal (max {} px at every cluster and row end, mean {} px over all clusters, no problem rows): {}; {}; "
      "{} documents in {:.1f} s\n",
      tes::MAX_DIFFERENCE, tes::MEAN_DIFFERENCE, passed ? "met" : "NOT met", problems_text(total),
      options.exports.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  print_line(report);
  return passed ? 0 : MISSED_STATUS;
}
