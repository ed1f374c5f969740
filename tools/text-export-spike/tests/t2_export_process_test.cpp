/*
 * Runs the T2_EXPORT program and checks its exit status, both output streams and the files it
 * writes. Bad arguments must give status 1, an exact error text and an empty stdout. A usable
 * directory must give status 0, the golden report on stdout, and an SVG and JSON pair for each
 * scale and mode. Each test works in a temporary directory of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::Outcome;
using test_support::read_file;

// Overlapping matches count too, because the search resumes one character after the last hit.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

Outcome run(const std::vector<std::string>& arguments) { return test_support::run_program(T2_EXPORT, arguments); }

TEST(T2Export, RejectsABadCommandLineOrOutputDirectory) {
  const browser_driver::TempDir dir = test_support::temp_dir("t2_export_test.");
  const fs::path file = dir.path() / "file";
  test_support::write_file(file, "x");
  const fs::path missing = dir.path() / "missing";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  // The whole of stderr is compared, so the wording, the path and the final newline all matter.
  const std::vector<Case> cases = {
      {"no argument", {}, "usage: t2_export OUT_DIR\n"},
      {"two arguments", {"a", "b"}, "usage: t2_export OUT_DIR\n"},
      {"missing directory", {missing.string()},
       "t2_export: output directory " + missing.string() + ": No such file or directory\n"},
      {"a file", {file.string()}, "t2_export: output directory " + file.string() + ": not a directory\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 1) << c.name;
    EXPECT_EQ(outcome.err, c.message) << c.name;
    EXPECT_EQ(outcome.out, "") << c.name;
  }
}

TEST(T2Export, WritesEveryDocumentWithItsRowsAndPrintsTheDriftReport) {
  const browser_driver::TempDir dir = test_support::temp_dir("t2_export_test.");
  const Outcome outcome = run({dir.path().string()});
  // Stops the test on failure, since the checks below need the files of a successful run.
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, read_file(fs::path(QF_GOLDEN_DIR) / "world_report.txt"));
  for (const char* scale : {"1", "4", "8"}) {
    for (const char* mode : {"Free", "Pinned"}) {
      // Scale 4 with Pinned gives scale4_pinned, while the JSON keeps the capitalised mode.
      const std::string name = std::string("scale") + scale + "_" + (mode[0] == 'F' ? "free" : "pinned");
      const std::string svg = read_file(dir.path() / (name + ".svg"));
      const std::string json = read_file(dir.path() / (name + ".json"));
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << name;
      // Pinned files must hold at least one textLength, free files none.
      EXPECT_EQ(count(svg, "textLength=") > 0, mode[0] == 'P') << name;
      EXPECT_EQ(json.rfind(std::string(R"({"scale":)") + scale + R"(,"mode":")" + mode + R"(","document":")" + name +
                               R"(.svg","rows":[{"text":)",
                           0),
                0u)
          << name;
      // One row of glyphs a text element, and the ligature sample read back as the reader placed it.
      EXPECT_EQ(count(json, R"("glyphs":[)"), count(svg, "<text ")) << name;
      EXPECT_NE(json.find(R"({"text":"office affinity","visible":"office affinity","size":48,"glyph_left":[)"),
                std::string::npos)
          << name;
      EXPECT_NE(json.find(R"(,"unmapped":[],"glyphs":[{"index":0,"x":10,"advance":)"), std::string::npos) << name;
      EXPECT_NE(json.find(R"(,"text":"o"},{"index":1,"x":)"),
                std::string::npos)
          << name;
      // The closing brace must be the very last byte, so a trailing newline would fail.
      EXPECT_EQ(json.back(), '}') << name;
    }
  }
}

}  // namespace
