#pragma once
// A browser engine driven from outside: open a local file, run a script in it, ask which fonts
// drew its text. Callers hold an Engine and never learn how it talks to its browser, so that an
// engine over another protocol plugs in behind launch() without any caller changing.
//
//   Result<FontSetup> fonts = FontSetup::create(font, Hinting::None);
//   LaunchOptions options;                       // Chromium, "chromium" on PATH
//   options.environment = fonts->environment();
//   Result<std::unique_ptr<Engine>> engine = launch(options);
//   if (!engine) return fail((*engine).diagnostic().message);
//   Status opened = (*engine)->open("/abs/doc.svg");
//   Result<std::vector<TextMeasure>> measured = measure_text(**engine);   // text_measure.hpp
//
// The engines, each in its own source file:
//   Chromium - the DevTools protocol over --remote-debugging-pipe (chromium.cpp).
//   Firefox  - Marionette on a loopback port (firefox.cpp): open = WebDriver:Navigate, evaluate =
//              WebDriver:ExecuteAsyncScript; fonts_used asks the layout's own record of the faces
//              that drew a range, which names no glyph counts.
//   WebKit   - WebKitGTK's WebDriver over HTTP on a loopback port (webkit.cpp), its browser shown
//              on a private virtual X display: open = POST /url, evaluate = POST /execute/async;
//              fonts_used answers Failure::Unsupported.
// A new engine is one more EngineKind, one more source file and one more case in launch().
//
// Pictures of a page (set_viewport, screenshot_png) are for looking at what a page shows, e.g. a
// report opened in a test; an engine that cannot take them answers Failure::Unsupported.
//
// The same measuring script gives different answers in each; what Firefox and WebKitGTK do with
// the text (1/60 px advances, whole-pixel advances, ligatures, right-to-left runs, textLength,
// characters the font lacks) is written down at the top of their source files.
//
// WebKitGTK's first load of a large document, while its web font is still loading, spends
// minutes in font fallback (webkit.cpp); Timeouts::load leaves room for it. Opening a small
// document with the same @font-face first puts the face in the browser's memory cache, and the
// large one then loads in seconds.
//
// Every wait has a deadline (Timeouts); failures come back as Diagnostics, never as exits or
// exceptions. Whatever happens, the browser is killed and its temporary profile removed when the
// Engine goes away.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_driver/result.hpp"

namespace browser_driver {

enum class EngineKind : std::uint8_t { Chromium, Firefox, WebKit };

// "Chromium", "Firefox", "WebKitGTK": for messages and reports.
std::string_view engine_name(EngineKind kind);

// The command-line names "chromium", "firefox", "webkit"; and back (nothing for any other name).
std::string_view engine_key(EngineKind kind);
std::optional<EngineKind> engine_from_key(std::string_view key);

struct Timeouts {
  std::chrono::milliseconds start{30'000};    // until the browser answers its first command
  std::chrono::milliseconds load{600'000};    // one document, until its load event
  std::chrono::milliseconds script{300'000};  // one script, its promise included
  std::chrono::milliseconds query{120'000};   // one batch of protocol queries (fonts_used)
  std::chrono::milliseconds close{10'000};    // a polite shutdown, before the kill
};

struct LaunchOptions {
  EngineKind kind = EngineKind::Chromium;
  // Empty: the engine's usual program on PATH, "chromium", "firefox-esr" or "WebKitWebDriver"
  // (which starts the MiniBrowser installed beside the WebKitGTK library).
  std::string executable;
  std::vector<std::string> environment;  // "NAME=value" for the browser, e.g. FontSetup's
  Timeouts timeouts;
};

// A rectangle of a page in CSS pixels, from the document's top left corner.
struct PageArea {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  bool operator==(const PageArea&) const = default;
};

// One font that drew glyphs of an element's text.
struct UsedFont {
  std::string family;  // as the engine names it: the @font-face family for a web font
  std::string postscript_name;  // Firefox: the face's full name, e.g. "Roboto Regular"
  bool custom = false;  // a web font of the document, not one of the machine's fonts
  std::uint64_t glyph_count = 0;  // Firefox: 0, it does not count them

  bool operator==(const UsedFont&) const = default;
};
using ElementFonts = std::vector<UsedFont>;

class Engine {
 public:
  virtual ~Engine() = default;

  // The browser's own name and version, e.g. "Chrome/156.0.8078.149".
  virtual const std::string& version() const = 0;

  // Opens a local file (made absolute against the working directory) in the engine's one page,
  // replacing what it showed, and waits for its load event (Firefox and WebKit: and then for
  // document.fonts.ready, which their load does not include). The failures: Failure::Page,
  // "{file}: no such file" or "{file}: {the browser's reason}"; Timeout; Exited; Protocol.
  virtual Status open(const std::filesystem::path& file) = 0;

  // Runs a script in the open document: a JavaScript expression whose value is a string or a
  // Promise of one (an engine wraps it as its protocol needs), and returns the string.
  // Failure::Script, "the script threw: {the exception's first line}" (e.g. "Error: boom") or
  // "the script gave {type}, not a string".
  virtual Result<std::string> evaluate(std::string_view script) = 0;

  // For every element of the open document that matches the CSS selector, in document order: the
  // fonts that drew the glyphs of its text. Failure::Unsupported where the engine cannot tell.
  virtual Result<std::vector<ElementFonts>> fonts_used(std::string_view selector) = 0;

  // Lays the open page out for a viewport of `width` x `height` CSS pixels at one device pixel
  // each, until the next open(). Failure::Unsupported by default.
  virtual Status set_viewport(int width, int height);

  // The part `area` of the open page as a PNG file's bytes, one pixel per CSS pixel, parts beyond
  // the viewport drawn as well. Failure::Unsupported by default.
  virtual Result<std::vector<std::uint8_t>> screenshot_png(const PageArea& area);

  // Asks the browser to quit and waits for it (Timeouts::close); then kills what is left.
  // Afterwards every call fails with Failure::Exited. The destructor does the same, silently.
  virtual Status close() = 0;
};

// Starts a browser of options.kind with a fresh empty profile and one blank page. The failures:
// Failure::NoBrowser (no such program, or it cannot be started), Exited (it quit before
// answering; the message ends with the last lines it printed), Timeout, System.
Result<std::unique_ptr<Engine>> launch(const LaunchOptions& options);

}  // namespace browser_driver
