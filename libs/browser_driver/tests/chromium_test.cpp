// Chromium itself, as scripts/setup.sh installs it; skipped where it is not installed.

#include <gtest/gtest.h>

#include "failed_launch.hpp"
#include "print_diagnostic.hpp"

#include "browser_driver/engine.hpp"
#include "browser_driver/font_setup.hpp"
#include "browser_driver/process.hpp"
#include "browser_driver/temp_dir.hpp"
#include "browser_driver/text_measure.hpp"
#include "quillfern_paint/font.hpp"
#include "test_document.hpp"

namespace {

using namespace browser_driver;
using namespace std::chrono_literals;
using browser_driver_test::document;
using browser_driver_test::expect_failed_launches;
using browser_driver_test::write_file;
using browser_driver_test::write_silent_browser;

#define REQUIRE_CHROMIUM() \
  if (!find_program("chromium")) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh)"

struct Browser {
  FontSetup fonts;
  std::unique_ptr<Engine> engine;

  static Browser start() {
    Result<FontSetup> fonts = FontSetup::create(quillfern_paint::ROBOTO, Hinting::None);
    EXPECT_TRUE(fonts.ok());
    LaunchOptions options;
    options.environment = fonts->environment();
    Result<std::unique_ptr<Engine>> engine = launch(options);
    EXPECT_TRUE(engine.ok()) << engine.diagnostic().message;
    return {std::move(*fonts), std::move(*engine)};
  }
};

// The browser's only font is the document's; what it lacks (Hebrew, emoji) becomes that font's
// .notdef, reported as drawn by the document's own face, one glyph per character as the reader
// draws it.
TEST(Chromium, MeasuresTextDrawnWithTheEmbeddedFontAlone) {
  REQUIRE_CHROMIUM();
  const TempDir dir = *TempDir::create("chromium-test-");
  const auto path = dir.path() / "doc.svg";
  write_file(path, document({"office", "ab \u05D0\u05D1", "x\U0001F600"}));
  Browser browser = Browser::start();
  ASSERT_TRUE(browser.engine->version().starts_with("Chrome/")) << browser.engine->version();
  const Status opened = browser.engine->open(path);
  ASSERT_TRUE(opened.ok()) << opened.diagnostic().message;
  const Result<DocumentFonts> faces = settle_fonts(*browser.engine);
  ASSERT_TRUE(faces.ok()) << faces.diagnostic().message;
  EXPECT_EQ(*faces, (DocumentFonts{{{"Roboto", "loaded"}}, std::nullopt}));

  const Result<std::vector<TextExtents>> texts = measure_text(*browser.engine);
  ASSERT_TRUE(texts.ok()) << texts.diagnostic().message;
  ASSERT_EQ(texts->size(), 3u);
  const TextExtents& office = (*texts)[0];
  const TextExtents& hebrew = (*texts)[1];
  const TextExtents& emoji = (*texts)[2];
  ASSERT_EQ(office.size(), 6u);
  ASSERT_EQ(hebrew.size(), 5u);
  ASSERT_EQ(emoji.size(), 3u);  // a surrogate pair is two code units
  EXPECT_EQ(office[0].x, 10.0f);
  // "ffi" is one ligature glyph, its width spread evenly over its three characters.
  EXPECT_EQ(office[1].width, office[2].width);
  EXPECT_EQ(office[2].width, office[3].width);
  EXPECT_LT(office[1].x, office[2].x);
  // Right to left: the start lies right of the end, and the second letter left of the first.
  EXPECT_GT(hebrew[3].start, hebrew[3].end);
  EXPECT_LT(hebrew[4].x, hebrew[3].x);
  EXPECT_EQ(hebrew[3].x, hebrew[3].end);
  // Both units of the pair measure the whole character.
  EXPECT_EQ(emoji[1], emoji[2]);
  EXPECT_GT(emoji[1].width, 0.0f);

  const Result<std::vector<ElementFonts>> used = browser.engine->fonts_used("text");
  ASSERT_TRUE(used.ok()) << used.diagnostic().message;
  EXPECT_EQ(*used, (std::vector<ElementFonts>{{{"Roboto", "Roboto-Regular", true, 4}},
                                              {{"Roboto", "Roboto-Regular", true, 5}},
                                              {{"Roboto", "Roboto-Regular", true, 2}}}));
  EXPECT_TRUE(browser.engine->close().ok());
  EXPECT_EQ(browser.engine->open(path).diagnostic(),
            (Diagnostic{Failure::Exited, path.string() + ": the browser was closed"}));
}

TEST(Chromium, TellsWhatWentWrongInAPage) {
  REQUIRE_CHROMIUM();
  const TempDir dir = *TempDir::create("chromium-test-");
  const auto good = dir.path() / "good.svg";
  const auto broken = dir.path() / "broken.svg";
  write_file(good, document({"a"}));
  write_file(broken, "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>a</svg>");
  Browser browser = Browser::start();
  const auto missing = dir.path() / "missing.svg";
  EXPECT_EQ(browser.engine->open(missing).diagnostic(),
            (Diagnostic{Failure::Page, missing.string() + ": no such file"}));

  ASSERT_TRUE(browser.engine->open(good).ok());
  const struct {
    const char* script;
    Diagnostic expected;
  } scripts[] = {
      {"(() => { throw new Error('boom'); })()", {Failure::Script, "the script threw: Error: boom"}},
      {"Promise.reject(new TypeError('no'))", {Failure::Script, "the script threw: TypeError: no"}},
      {"1 + 1", {Failure::Script, "the script gave number, not a string"}},
  };
  for (const auto& s : scripts) EXPECT_EQ(browser.engine->evaluate(s.script).diagnostic(), s.expected) << s.script;
  const Result<std::string> fine = browser.engine->evaluate("Promise.resolve('fine')");
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(*fine, "fine");

  // A document that does not parse still loads; the settling script reports the error.
  ASSERT_TRUE(browser.engine->open(broken).ok());
  const Result<DocumentFonts> faces = settle_fonts(*browser.engine);
  ASSERT_TRUE(faces.ok()) << faces.diagnostic().message;
  ASSERT_TRUE(faces->parse_error.has_value());
  EXPECT_NE(faces->parse_error->find("error on line 1"), std::string::npos) << *faces->parse_error;
}

// A browser that cannot start, exits at once, or never answers: each is a diagnostic, and
// nothing is left behind, neither processes nor files.
TEST(Chromium, FailsToLaunchCleanly) {
  const TempDir dir = *TempDir::create("chromium-test-");
  const auto silent = write_silent_browser(dir.path());
  expect_failed_launches(
      EngineKind::Chromium, dir.path(),
      {
          {"not installed", "qf-no-such-browser", 30s, {Failure::NoBrowser, "no program `qf-no-such-browser` on PATH"}},
          {"exits at once",
           "/bin/false",
           30s,
           {Failure::Exited,
            "/bin/false did not start: the browser closed the connection during Browser.getVersion; it exited with "
            "status 1"}},
          {"never answers",
           silent.string(),
           300ms,
           {Failure::Timeout, silent.string() + " did not start: Browser.getVersion: no reply in time (waited 0.3 s)"}},
      });
}

// A picture of part of a page, beyond the viewport too: a PNG file of the area's size.
TEST(Chromium, TakesAPictureOfPartOfThePage) {
  REQUIRE_CHROMIUM();
  const TempDir dir = *TempDir::create("chromium-test-");
  const auto path = dir.path() / "page.html";
  write_file(path, "<!DOCTYPE html><body style=\"margin:0\"><div style=\"height:2000px;background:#c00\"></div></body>");
  Browser browser = Browser::start();
  ASSERT_TRUE(browser.engine->open(path).ok());
  ASSERT_TRUE(browser.engine->set_viewport(300, 200).ok());
  const Result<std::string> width = browser.engine->evaluate("String(window.innerWidth)");
  ASSERT_TRUE(width.ok()) << width.diagnostic().message;
  EXPECT_EQ(*width, "300");
  const Result<std::vector<std::uint8_t>> png = browser.engine->screenshot_png({10, 1500, 40, 30});
  ASSERT_TRUE(png.ok()) << png.diagnostic().message;
  // The signature, then the IHDR chunk: big-endian width and height at bytes 16 and 20.
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(std::vector<std::uint8_t>(png->begin(), png->begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  const auto big_endian = [&](std::size_t at) {
    return (std::uint32_t{(*png)[at]} << 24) | (std::uint32_t{(*png)[at + 1]} << 16) | (std::uint32_t{(*png)[at + 2]} << 8) |
           std::uint32_t{(*png)[at + 3]};
  };
  EXPECT_EQ(big_endian(16), 40u);
  EXPECT_EQ(big_endian(20), 30u);
}

}  // namespace
