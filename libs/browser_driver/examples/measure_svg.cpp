// measure_svg --engine chromium|firefox|webkit --font FONT [--hinting none|slight|medium|full]
//             [--timeout SECONDS] [--out DIR] SVG...
//
// Opens every SVG document in one browser whose only font is FONT (browser_driver's FontSetup),
// loads the document's faces and measures every character of every text element with the shared
// measuring script (text_measure.hpp); --timeout replaces the default limits of one load and one
// script (Timeouts::load and Timeouts::script). Prints how long each step took and, with --out, writes
// each document's result as DIR/{document name}.{engine}.json:
//   {"engine": "Firefox/153.9.0", "hinting": "none", "texts": [[x, width, start, end, ...], ...],
//    "fonts": [[[family, name, custom, glyphs], ...], ...] or null where the engine cannot tell}
//
// Exit status: 0 when every document was measured; 1 when one could not be, with the reason on
// standard error (after the browser and its files are gone); 2 for a bad command line.

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "browser_driver/engine.hpp"
#include "browser_driver/font_setup.hpp"
#include "browser_driver/text_measure.hpp"

namespace {

namespace bd = browser_driver;
namespace fs = std::filesystem;

// Turns a command line into one browser run over a list of SVG documents. The arguments become an
// Options, the font file becomes a private font setup whose environment the browser is launched
// with, and each document then goes through open, font settling, the measuring script and the font
// query in that order. A failure travels back to main as a message instead of being printed where
// it happens, so the browser is closed and destroyed before anything reaches standard error. The
// first document that fails ends the run; results already written stay.
constexpr std::string_view USAGE =
    "usage: measure_svg --engine chromium|firefox|webkit --font FONT [--hinting none|slight|medium|full] "
    "[--timeout SECONDS] [--out DIR] SVG...";

struct Options {
  // The default is never relied on: parse_arguments refuses a command line without --engine.
  bd::EngineKind engine = bd::EngineKind::Chromium;
  fs::path font;
  bd::Hinting hinting = bd::Hinting::None;
  // Empty keeps the limits that LaunchOptions starts with.
  std::optional<std::chrono::seconds> timeout;
  std::optional<fs::path> out;
  std::vector<fs::path> documents;
};

// Gives nothing for any bad command line, and main answers that with the usage text and status 2.
// A repeated option overwrites the earlier value, while documents accumulate in the order given
// and may stand between options.
std::optional<Options> parse_arguments(int argc, char** argv) {
  Options options;
  bool engine_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takes_value =
        arg == "--engine" || arg == "--font" || arg == "--hinting" || arg == "--timeout" || arg == "--out";
    // An option that is last on the line has no value to take, so it falls through to the "--"
    // test below and is refused like an unknown option. When there is a value, it is consumed as
    // it stands, even if it begins with "--".
    if (takes_value && i + 1 < argc) {
      const std::string_view value = argv[++i];
      if (arg == "--engine") {
        const std::optional<bd::EngineKind> kind = bd::engine_from_key(value);
        if (!kind) return std::nullopt;
        options.engine = *kind;
        engine_given = true;
      } else if (arg == "--font") {
        options.font = value;
      } else if (arg == "--hinting") {
        const std::optional<bd::Hinting> hinting = bd::hinting_from_name(value);
        if (!hinting) return std::nullopt;
        options.hinting = *hinting;
      } else if (arg == "--timeout") {
        // atoi gives 0 for text that does not begin with a number, so the check below refuses
        // "abc" together with zero and negative values.
        const int seconds = std::atoi(std::string(value).c_str());
        if (seconds <= 0) return std::nullopt;
        options.timeout = std::chrono::seconds(seconds);
      } else {
        options.out = fs::path(value);
      }
    } else if (arg.starts_with("--")) {
      return std::nullopt;
    } else {
      options.documents.emplace_back(arg);
    }
  }
  if (!engine_given || options.font.empty() || options.documents.empty()) return std::nullopt;
  return options;
}

// Tests the input stream, not the string stream: inserting an empty file sets the fail bit on
// `bytes` only, so an empty file gives an empty vector and a file that cannot be opened gives
// nothing.
std::optional<std::vector<std::uint8_t>> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return std::nullopt;
  const std::string text = bytes.str();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

double seconds_since(bd::Clock::time_point start) {
  return std::chrono::duration<double>(bd::Clock::now() - start).count();
}

// A JSON string of text that the browser gave (valid UTF-8) or that we wrote.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Any failed result becomes null; measure_all has already returned for every failure but
// Unsupported. An element without fonts still gets its own [], which keeps the positions in step
// with the elements.
std::string fonts_json(const bd::Result<std::vector<bd::ElementFonts>>& fonts) {
  if (!fonts) return "null";
  std::string out = "[";
  for (const bd::ElementFonts& element : *fonts) {
    // Only the opening bracket is there before the first element, so a size above 1 means that a
    // comma is due.
    out += out.size() > 1 ? ",[" : "[";
    for (std::size_t i = 0; i < element.size(); ++i) {
      const bd::UsedFont& f = element[i];
      out += fmt::format("{}[{},{},{},{}]", i == 0 ? "" : ",", json_string(f.family), json_string(f.postscript_name), f.custom,
                         f.glyph_count);
    }
    out += "]";
  }
  return out + "]";
}

// Every document in turn; the reason when one cannot be measured.
std::optional<std::string> measure_all(const Options& options, bd::Engine& engine) {
  for (const fs::path& document : options.documents) {
    const std::string name = document.filename().string();
    auto started = bd::Clock::now();
    // The message goes out without the document's name in front because the engine's open failures
    // already begin with the file.
    if (bd::Status opened = engine.open(document); !opened) return opened.diagnostic().message;
    const double open_s = seconds_since(started);
    started = bd::Clock::now();
    const bd::Result<bd::DocumentFonts> faces = bd::settle_fonts(engine);
    if (!faces) return fmt::format("{}: {}", name, faces.diagnostic().message);
    if (faces->parse_error) return fmt::format("{}: the browser cannot parse it: {}", name, *faces->parse_error);
    const double settle_s = seconds_since(started);
    started = bd::Clock::now();
    // Runs only after the faces have settled, since widths taken earlier could come from another
    // font.
    const bd::Result<std::string> texts = engine.evaluate(bd::MEASURE_TEXT_SCRIPT);
    if (!texts) return fmt::format("{}: {}", name, texts.diagnostic().message);
    const double measure_s = seconds_since(started);
    // The parsed form serves for the counts printed below and as a check on the script's answer;
    // the JSON file gets the original string. Parsing falls outside both neighbouring timings.
    const bd::Result<std::vector<bd::TextExtents>> extents = bd::parse_text_extents(*texts);
    if (!extents) return fmt::format("{}: {}", name, extents.diagnostic().message);
    started = bd::Clock::now();
    const bd::Result<std::vector<bd::ElementFonts>> fonts = engine.fonts_used("text");
    // An engine that cannot tell its fonts is no reason to give up the measurements, so
    // Unsupported passes and ends up as null in the JSON.
    if (!fonts && fonts.diagnostic().failure != bd::Failure::Unsupported) {
      return fmt::format("{}: {}", name, fonts.diagnostic().message);
    }
    const double fonts_s = seconds_since(started);
    std::size_t units = 0;
    for (const bd::TextExtents& text : *extents) units += text.size();
    std::string faces_text;
    for (const bd::FontFaceState& face : faces->faces) faces_text += fmt::format(" {} {}", face.family, face.status);
    fmt::print("{}: {} text elements, {} UTF-16 units; faces:{}; open {:.2f} s, fonts settled {:.2f} s, measured "
               "{:.2f} s, fonts used {:.2f} s\n",
               name, extents->size(), units, faces_text, open_s, settle_s, measure_s, fonts_s);
    std::fflush(stdout);
    if (options.out) {
      // The document's extension stays in the name: a.svg measured in Firefox gives
      // a.svg.firefox.json. The directory is not created here, so a missing one ends the run with
      // "cannot write".
      const fs::path path = *options.out / fmt::format("{}.{}.json", name, bd::engine_key(options.engine));
      std::ofstream out(path, std::ios::binary);
      // Doubled braces are fmt's escape for literal ones. The texts go in unquoted because they
      // are already JSON.
      out << fmt::format(R"({{"engine":{},"hinting":{},"texts":{},"fonts":{}}})", json_string(engine.version()),
                         json_string(bd::hinting_name(options.hinting)), *texts, fonts_json(fonts))
          << '\n';
      if (!out) return fmt::format("cannot write {}", path.string());
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Writing to a pipe whose reader has gone then fails with an error instead of killing this
  // process, which leaves it able to report the failure and clean up.
  std::signal(SIGPIPE, SIG_IGN);
  const std::optional<Options> options = parse_arguments(argc, argv);
  if (!options) {
    fmt::print(stderr, "{}\n", USAGE);
    return 2;
  }
  const std::optional<std::vector<std::uint8_t>> font = read_bytes(options->font);
  if (!font) {
    fmt::print(stderr, "measure_svg: cannot read {}\n", options->font.string());
    return 1;
  }
  // Declared before the engine and therefore destroyed after it, as the browser needs the font
  // directory for as long as it runs.
  bd::Result<bd::FontSetup> fonts = bd::FontSetup::create(*font, options->hinting);
  if (!fonts) {
    fmt::print(stderr, "measure_svg: {}\n", fonts.diagnostic().message);
    return 1;
  }
  bd::LaunchOptions launch;
  launch.kind = options->engine;
  launch.environment = fonts->environment();
  if (options->timeout) launch.timeouts.load = launch.timeouts.script = *options->timeout;
  const auto started = bd::Clock::now();
  bd::Result<std::unique_ptr<bd::Engine>> engine = bd::launch(launch);
  if (!engine) {
    fmt::print(stderr, "measure_svg: {}\n", engine.diagnostic().message);
    return 1;
  }
  fmt::print("{} (hinting {}) started in {:.2f} s\n", (*engine)->version(), bd::hinting_name(options->hinting),
             seconds_since(started));
  // Output to a file or pipe is buffered in full, so without the flush this line would not show
  // until much later in a long run.
  std::fflush(stdout);
  const std::optional<std::string> failed = measure_all(*options, **engine);
  const bd::Status closed = (*engine)->close();
  // Destroys the engine now rather than at the end of main, so that the browser is gone before a
  // message is printed. The measuring failure is reported ahead of a failed close, which may only
  // follow from it.
  engine->reset();
  if (failed) {
    fmt::print(stderr, "measure_svg: {}\n", *failed);
    return 1;
  }
  if (!closed) {
    fmt::print(stderr, "measure_svg: {}\n", closed.diagnostic().message);
    return 1;
  }
  return 0;
}
