// The browser check as a program, against Chromium (installed by scripts/setup.sh; skipped where
// it is not). A small export of its own: rows with a ligature, a right-to-left run, complex
// script and characters the embedded font lacks, read back by the built-in reader; then the
// reader's output or the document tampered with, each way in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser_driver/process.hpp"
#include "browser_driver/temp_dir.hpp"
#include "program_run.hpp"
#include "text_export_spike/drift.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/export_json.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/read_back.hpp"

namespace text_export_spike {
namespace {

namespace fs = std::filesystem;

using test_support::Outcome;
using test_support::write_file;

// Runs the check with its temporary files in {dir}/tmp, which must be empty again afterwards.
Outcome run(const std::vector<std::string>& arguments, const fs::path& dir) {
  // The documents under test are written into dir itself, so the program gets a subfolder of its
  // own; otherwise the emptiness check below would trip over them.
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  const Outcome outcome =
      test_support::run_program(BROWSER_CHECK, arguments, {.environment = {"TMPDIR=" + tmp.string()}});
  // EXPECT, not ASSERT: an ASSERT failure returns without a value, which a function returning an
  // Outcome does not allow. The caller still gets the outcome to judge.
  EXPECT_TRUE(fs::is_empty(tmp)) << testing::PrintToString(arguments) << ": temporary files left behind";
  return outcome;
}

// One exported document: its rows as laid out and the reader's glyph rows for them.
struct Export {
  // The rows of kept and glyphs pair up by index: glyphs[2] holds the reader's glyphs for kept[2].
  // A change to one without the other is a tampering the check has to notice.
  Pin pin = Pin::Free;
  std::vector<KeptRow> kept;
  std::string document;
  std::vector<GlyphRow> glyphs;

  // The glyph rows come from reading the finished document text back, not from the layouter, so an
  // export carries what the reader really made of that document. Pin decides how the document is
  // written; the labels are the same in both modes.
  static Export make(Pin pin) {
    // The order matters: the tampering cases below reach into row 0 (the ligatures) and row 2
    // (complex script and a combining mark) by index, and one of them quotes row 0's text and
    // size.
    const std::vector<Label> labels = {
        {"office fit", 14.0f, std::nullopt},
        {"Wave ab \u05d0\u05d1\u05d2 cd", 12.0f, std::nullopt},
        {"\u0917\u0902\u0917\u093e x\u0301y", 16.0f, std::nullopt},
        {"x\U0001F600 \u00e9 \u4e16\u754c", 10.0f, std::nullopt},
    };
    Layouter layouter(true);
    // document and glyphs start empty because each needs the step before it: the document is made
    // from e.kept, the glyphs from the document.
    Export e{pin, kept_rows(labels, layouter, 1.0f), {}, {}};
    e.document = export_document(e.kept, pin);
    const ReadBackResult read = read_back(e.document, e.kept.size());
    EXPECT_TRUE(read.ok()) << read.error;
    e.glyphs = read.rows;
    return e;
  }

  // Writes {name}.svg and {name}.json into dir; returns the JSON's path.
  fs::path write(const fs::path& dir, const std::string& name) const {
    write_file(dir / (name + ".svg"), document);
    // The JSON names the document by its bare file name, so both files must lie in the same
    // folder. The scale has to be the 1.0f that make() laid the rows out with.
    write_file(dir / (name + ".json"), export_json(1.0f, pin, name + ".svg", kept, glyphs, FontCoverage()));
    return dir / (name + ".json");
  }
};

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in:
// inside a helper it would leave only the helper and the test would run on.
#define REQUIRE_CHROMIUM() \
  if (!browser_driver::find_program("chromium")) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh)"

// Both exports go through one run, so this also covers several documents on one command line. The
// 4 rows expected of each are the four labels of Export::make.
TEST(BrowserCheck, PassesOnTheReadersOwnOutputInBothModes) {
  REQUIRE_CHROMIUM();
  const browser_driver::TempDir dir = test_support::temp_dir("browser-check-test-");
  const fs::path free = Export::make(Pin::Free).write(dir.path(), "free");
  const fs::path pinned = Export::make(Pin::Pinned).write(dir.path(), "pinned");
  const Outcome outcome = run({free.string(), pinned.string()}, dir.path());
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("free.svg: 4 rows, "), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("pinned.svg: 4 rows, "), std::string::npos) << outcome.out;
  // The text searched for stops after "2 documents in ", so what the program prints behind it may
  // differ from run to run.
  EXPECT_NE(outcome.out.find("no problem rows): met; no problem rows; 2 documents in "), std::string::npos)
      << outcome.out;
}

// A deliberately wrong reader output or document must fail the check.
TEST(BrowserCheck, FailsOnTamperedReaderOutputOrDocument) {
  // Each case changes either the glyph rows or the document text, never both, so the two no longer
  // agree when they are written out.
  REQUIRE_CHROMIUM();
  const browser_driver::TempDir dir = test_support::temp_dir("browser-check-test-");
  // Made once and copied for each case, so that no tampering carries over into the next one.
  const Export original = Export::make(Pin::Free);
  struct Case {
    const char* name;
    // The expected text is returned by the tampering itself because some messages quote glyph
    // indices and counts that are known only from the exported rows.
    std::function<std::string(Export&)> tamper;  // returns a text the output must hold
    // 1 where the comparison was made and failed, 2 where it could not be made, as with a font
    // that does not load.
    int status;
  };
  const std::vector<Case> cases = {
      {"one glyph moved 1 px",
       [](Export& e) {
         // 1 px is ten times the 0.1 px allowed. All glyphs are still there and in order, so no
         // row becomes a problem row and it is the goal that reports the failure.
         e.glyphs[0][2].x += 1.0f;
         return "goal (max 0.1 px at every cluster and row end, mean 0.02 px over all clusters, no problem rows): NOT "
                "met";
       },
       1},
      {"one glyph dropped",
       [](Export& e) {
         // Read before the erase: afterwards position 2 holds the following glyph, whose index is
         // the one the message reports as found.
         const std::size_t expected = e.glyphs[0][2].index;
         e.glyphs[0].erase(e.glyphs[0].begin() + 2);
         return "free.svg row 0 \"office fit\" at 14 px: unpaired: glyph 2 has index " +
                std::to_string(e.glyphs[0][2].index) + ", expected " + std::to_string(expected);
       },
       1},
      {"the first glyph of a cluster of two dropped",
       [](Export& e) {
         // A cluster's text sits on its last glyph, so an empty text marks an earlier one. Without
         // it the remaining glyphs still stand for all the characters; only the glyph count gives
         // the loss away, hence the + 1 for the browser's side.
         const auto first =
             std::find_if(e.glyphs[2].begin(), e.glyphs[2].end(), [](const SvgGlyph& g) { return g.text.empty(); });
         EXPECT_NE(first, e.glyphs[2].end());
         e.glyphs[2].erase(first);
         return "clusters differ: the browser drew " + std::to_string(e.glyphs[2].size() + 1) + " glyphs, the reader " +
                std::to_string(e.glyphs[2].size());
       },
       1},
      {"the document's face renamed, so the text falls back to the same font as a machine font",
       [](Export& e) {
         // 21 is the length of "font-family: 'Roboto'". Only the first occurrence is replaced, so
         // the declared name and the name the text asks for no longer match.
         e.document.replace(e.document.find("font-family: 'Roboto'"), 21, "font-family: 'Other'");
         return "not drawn with the embedded face: ";
       },
       1},
      {"the embedded font damaged",
       [](Export& e) {
         // The 7 steps over "base64," to the start of the font data. Eight characters replace
         // eight, so the data keeps its length and remains valid base64 while the first six bytes
         // of the font are lost.
         e.document.replace(e.document.find("base64,") + 7, 8, "AAAAAAAA");
         return "its font face Roboto did not load (error)";
       },
       2},
  };
  for (const Case& c : cases) {
    Export e = original;
    const std::string expected = c.tamper(e);
    // Each case writes under the name free again, since the expected messages quote free.svg.
    const fs::path json = e.write(dir.path(), "free");
    const Outcome outcome = run({json.string()}, dir.path());
    EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.out << outcome.err;
    // The two streams are searched as one, because a failed comparison and a check that could not
    // be made need not report on the same stream.
    EXPECT_NE((outcome.out + outcome.err).find(expected), std::string::npos)
        << c.name << ": no \"" << expected << "\" in\n"
        << outcome.out << outcome.err;
  }
}

// There is no skip without Chromium here: the cases are to end before a browser is started, the
// last one by asking for a program that is not on PATH.
TEST(BrowserCheck, SaysWhyItCannotCheck) {
  const browser_driver::TempDir dir = test_support::temp_dir("browser-check-test-");
  const fs::path json = Export::make(Pin::Free).write(dir.path(), "free");
  const fs::path missing = dir.path() / "missing.json";
  // Expected after mistakes in the arguments themselves, but not after a file or a browser that
  // cannot be found.
  const std::string usage =
      "usage: browser_check [--chromium PROGRAM] [--hinting none|slight|medium|full] EXPORT_JSON...\n";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {"no argument", {}, "browser_check: " + usage},
      {"unknown hinting", {"--hinting", "hintfull", json.string()},
       "browser_check: unknown hinting `hintfull`\n" + usage},
      {"no export", {missing.string()}, "browser_check: cannot read " + missing.string() + "\n"},
      {"no browser", {"--chromium", "qf-no-such-browser", json.string()},
       "browser_check: " + (dir.path() / "free.svg").string() + ": no program `qf-no-such-browser` on PATH\n"},
  };
  // The messages are compared whole, not searched for, so extra output on either stream fails the
  // case too.
  for (const auto& c : cases) {
    const Outcome outcome = run(c.arguments, dir.path());
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(outcome.err, c.message) << c.name;
    EXPECT_EQ(outcome.out, "") << c.name;
  }
}

}  // namespace
}  // namespace text_export_spike
