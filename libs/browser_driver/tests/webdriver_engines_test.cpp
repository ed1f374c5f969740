// Firefox and WebKitGTK themselves, as scripts/setup.sh installs them; each test is skipped where
// its browser is not installed. One browser per test: a launch costs seconds.

#include <gtest/gtest.h>

#include <cctype>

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

// What differs between the engines, as the versions that scripts/setup.sh installs behave.
struct Traits {
  EngineKind kind;
  std::vector<const char*> programs;  // that must be installed
  const char* version_prefix;
  // Every character of a ligature gets the whole ligature's extent (Firefox), or a share of it.
  bool ligature_shared;
  // Right-to-left text is measured right to left (Firefox), or left to right like the rest.
  bool right_to_left;
};

const Traits FIREFOX{EngineKind::Firefox, {"firefox-esr"}, "Firefox/", true, true};
const Traits WEBKIT{EngineKind::WebKit, {"WebKitWebDriver", "Xvfb"}, "WebKitGTK/", false, false};

void PrintTo(const Traits& traits, std::ostream* os) { *os << engine_name(traits.kind); }

class Engines : public testing::TestWithParam<Traits> {
 protected:
  void SetUp() override {
    for (const char* program : GetParam().programs) {
      if (!find_program(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh)";
    }
    dir_.emplace(*TempDir::create("engine-test-"));
  }

  // The engine with the embedded font as its only one.
  std::unique_ptr<Engine> start() {
    Result<FontSetup> fonts = FontSetup::create(quillfern_paint::ROBOTO, Hinting::None);
    EXPECT_TRUE(fonts.ok());
    fonts_.emplace(std::move(*fonts));
    LaunchOptions options;
    options.kind = GetParam().kind;
    options.environment = fonts_->environment();
    Result<std::unique_ptr<Engine>> engine = launch(options);
    EXPECT_TRUE(engine.ok()) << engine.diagnostic().message;
    return engine.ok() ? std::move(*engine) : nullptr;
  }

  const std::filesystem::path& dir() const { return dir_->path(); }
  std::filesystem::path path(const char* name) const { return dir() / name; }

 private:
  std::optional<TempDir> dir_;
  std::optional<FontSetup> fonts_;  // outlives the engine, which the test body owns
};

TEST(EngineNames, NameEveryEngineOnCommandLines) {
  for (const EngineKind kind : {EngineKind::Chromium, EngineKind::Firefox, EngineKind::WebKit}) {
    EXPECT_EQ(engine_from_key(engine_key(kind)), kind) << engine_name(kind);
  }
  EXPECT_EQ(engine_key(EngineKind::WebKit), "webkit");
  EXPECT_EQ(engine_name(EngineKind::WebKit), "WebKitGTK");
  EXPECT_EQ(engine_from_key("Firefox"), std::nullopt);
}

// The browser's only font is the document's; Hebrew and emoji are not in it. Through the same
// measuring script as Chromium, and with the traits each engine shows.
TEST_P(Engines, MeasuresTextDrawnWithTheEmbeddedFontAlone) {
  const Traits& traits = GetParam();
  write_file(path("doc.svg"),
             document({"office", "ab \u05D0\u05D1", "x\U0001F600", {"abc", "direction=\"rtl\" unicode-bidi=\"bidi-override\""}}));
  const std::unique_ptr<Engine> engine = start();
  ASSERT_TRUE(engine);
  EXPECT_TRUE(engine->version().starts_with(traits.version_prefix)) << engine->version();
  const Status opened = engine->open(path("doc.svg"));
  ASSERT_TRUE(opened.ok()) << opened.diagnostic().message;
  const Result<DocumentFonts> faces = settle_fonts(*engine);
  ASSERT_TRUE(faces.ok()) << faces.diagnostic().message;
  EXPECT_EQ(*faces, (DocumentFonts{{{"Roboto", "loaded"}}, std::nullopt}));

  const Result<std::vector<TextExtents>> texts = measure_text(*engine);
  ASSERT_TRUE(texts.ok()) << texts.diagnostic().message;
  ASSERT_EQ(texts->size(), 4u);
  const TextExtents& office = (*texts)[0];
  const TextExtents& hebrew = (*texts)[1];
  const TextExtents& emoji = (*texts)[2];
  const TextExtents& reversed = (*texts)[3];
  ASSERT_EQ(office.size(), 6u);
  ASSERT_EQ(hebrew.size(), 5u);
  ASSERT_EQ(emoji.size(), 3u);  // a surrogate pair is two code units
  ASSERT_EQ(reversed.size(), 3u);
  EXPECT_EQ(office[0].x, 10.0f);
  EXPECT_EQ(office[0].start, 10.0f);
  EXPECT_GT(office[0].width, 5.0f);
  // "ffi" is one ligature glyph, and "c" starts where it ends.
  EXPECT_EQ(office[1] == office[2] && office[2] == office[3], traits.ligature_shared);
  EXPECT_NEAR(office[4].start, office[3].end, 0.01);
  EXPECT_GT(office[4].start, office[1].start);
  // Hebrew: the start right of the end and the second letter left of the first, or all as Latin.
  EXPECT_EQ(hebrew[3].start > hebrew[3].end, traits.right_to_left);
  EXPECT_EQ(hebrew[4].x < hebrew[3].x, traits.right_to_left);
  EXPECT_EQ(reversed[1].x < reversed[0].x, traits.right_to_left);
  // Both units of the pair measure the whole character.
  EXPECT_EQ(emoji[1], emoji[2]);
  EXPECT_GT(emoji[1].width, 0.0f);

  const Result<std::vector<ElementFonts>> used = engine->fonts_used("text");
  if (traits.kind == EngineKind::Firefox) {
    ASSERT_TRUE(used.ok()) << used.diagnostic().message;
    const ElementFonts roboto = {{"Roboto", "Roboto Regular", true, 0}};
    EXPECT_EQ(*used, (std::vector<ElementFonts>{roboto, roboto, roboto, roboto}));
  } else {
    EXPECT_EQ(used.diagnostic(), (Diagnostic{Failure::Unsupported, "WebKitGTK cannot tell which fonts drew the text"}));
  }
  EXPECT_TRUE(engine->close().ok());
  EXPECT_EQ(engine->open(path("doc.svg")).diagnostic(),
            (Diagnostic{Failure::Exited, path("doc.svg").string() + ": the browser was closed"}));
}

TEST_P(Engines, TellsWhatWentWrongInAPage) {
  write_file(path("good.svg"), document({"a"}));
  write_file(path("broken.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>a</svg>");
  const std::unique_ptr<Engine> engine = start();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->open(path("missing.svg")).diagnostic(),
            (Diagnostic{Failure::Page, path("missing.svg").string() + ": no such file"}));

  ASSERT_TRUE(engine->open(path("good.svg")).ok());
  const struct {
    const char* script;
    Diagnostic expected;
  } scripts[] = {
      {"(() => { throw new Error('boom'); })()", {Failure::Script, "the script threw: Error: boom"}},
      {"Promise.reject(new TypeError('no'))", {Failure::Script, "the script threw: TypeError: no"}},
      {"1 + 1", {Failure::Script, "the script gave number, not a string"}},
      {"undefined // a comment at the end", {Failure::Script, "the script gave undefined, not a string"}},
  };
  for (const auto& s : scripts) EXPECT_EQ(engine->evaluate(s.script).diagnostic(), s.expected) << s.script;
  // Megabytes of text, many of its characters two or four bytes long, come back whole.
  const Result<std::string> big = engine->evaluate("Promise.resolve('a\u05D0\U0001F600'.repeat(300000))");
  ASSERT_TRUE(big.ok()) << big.diagnostic().message;
  EXPECT_EQ(big->size(), 7u * 300000u);
  EXPECT_TRUE(big->starts_with("a\u05D0\U0001F600a"));

  // A document that does not parse still loads; the settling script reports the error.
  ASSERT_TRUE(engine->open(path("broken.svg")).ok());
  const Result<DocumentFonts> faces = settle_fonts(*engine);
  ASSERT_TRUE(faces.ok()) << faces.diagnostic().message;
  ASSERT_TRUE(faces->parse_error.has_value());
  std::string error = *faces->parse_error;
  for (char& c : error) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(error.find("mismatch"), std::string::npos) << *faces->parse_error;
}

// A browser that cannot start, exits at once, or never answers: each is a diagnostic, and
// nothing is left behind, neither processes nor files.
TEST_P(Engines, FailsToLaunchCleanly) {
  const Traits& traits = GetParam();
  const auto silent = write_silent_browser(dir());
  // Firefox waits for the port it names in its profile, WebKit's driver for its port to listen.
  const std::string waited_for = traits.kind == EngineKind::Firefox ? "no Marionette port" : "no WebDriver port";
  expect_failed_launches(
      traits.kind, dir(),
      {
          {"not installed",
           "qf-no-such-browser",
           300ms,
           {Failure::NoBrowser, "no program `qf-no-such-browser` on PATH"}},
          {"exits at once",
           "/bin/false",
           300ms,
           {Failure::Exited, "/bin/false did not start: " + waited_for + ": it exited with status 1"}},
          {"never answers",
           silent.string(),
           300ms,
           {Failure::Timeout, silent.string() + " did not start: " + waited_for + ": not in time (waited 0.3 s)"}},
      });
}

INSTANTIATE_TEST_SUITE_P(Browsers, Engines, testing::Values(FIREFOX, WEBKIT),
                         [](const testing::TestParamInfo<Traits>& info) {
                           return std::string(engine_key(info.param.kind));
                         });

}  // namespace
