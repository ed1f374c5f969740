/*
 * Runs the drift program as a child process and checks its exit status, standard output and
 * standard error. Most tests steer the program under test through one draw list file at a fixed
 * path, so each of them writes or removes that file before its run. The last test runs T2_DRIFT
 * instead and compares its whole report with a stored copy.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace {

using test_support::Outcome;
using test_support::run_program;

void write_drawlist(const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(UNDER_TEST_DRAWLIST).parent_path());
  test_support::write_file(UNDER_TEST_DRAWLIST, bytes);
}

// A final line feed adds no empty line, so the count below is that of the printed lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string DRAWLIST = UNDER_TEST_DRAWLIST;
const std::string FIRST_HEADER = "world laid out at 1 pixels per point\n";

// The header is expected even though the run fails, so it has to be out before the draw list is
// read.
TEST(T2DriftProcess, DrawListFailuresEndTheRunAfterTheFirstHeader) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    std::string message;
  };
  // The byte 0xff occurs nowhere in valid UTF-8. Column 11 is the 5 in [{"Text": 5}], counted from
  // 1.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, DRAWLIST + ": No such file or directory\n"},
      {"invalid UTF-8", std::string("[\"\xff\"]"), DRAWLIST + ": stream did not contain valid UTF-8\n"},
      {"malformed draw list", std::string("[{\"Text\": 5}]"),
       DRAWLIST + ": invalid type: integer `5`, expected struct variant DrawOp::Text at line 1 column 11\n"},
      {"not an array", std::string("{}"), DRAWLIST + ": invalid type: map, expected a sequence at line 1 column 1\n"},
  };
  for (const auto& c : cases) {
    // Clears the file of the case or test before; the result is ignored because there may be none.
    std::remove(UNDER_TEST_DRAWLIST);
    if (c.bytes) write_drawlist(*c.bytes);
    const Outcome r = run_program(T2_DRIFT_UNDER_TEST);
    EXPECT_EQ(r.status, 101) << c.name;
    EXPECT_EQ(r.out, FIRST_HEADER) << c.name;
    EXPECT_EQ(r.err, c.message) << c.name;
  }
}

TEST(T2DriftProcess, EmptyDrawListMeasuresTheSamples) {
  write_drawlist(" [ ]\n");
  const Outcome r = run_program(T2_DRIFT_UNDER_TEST);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 15u);
  const char* scales[] = {"1", "4", "8"};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(lines[5 * s], std::string("world laid out at ") + scales[s] + " pixels per point");
    EXPECT_EQ(lines[5 * s + 1].rfind("Free: ", 0), 0u) << lines[5 * s + 1];
    EXPECT_EQ(lines[5 * s + 2].rfind("  worst: ", 0), 0u) << lines[5 * s + 2];
    EXPECT_EQ(lines[5 * s + 3].rfind("Pinned: ", 0), 0u) << lines[5 * s + 3];
    EXPECT_EQ(lines[5 * s + 4].rfind("  worst: ", 0), 0u) << lines[5 * s + 4];
  }
  // The samples give rows and glyphs at every scale; the ligatures of "office" are met.
  EXPECT_NE(lines[1].rfind("Free: 0 rows,", 0), 0u) << lines[1];
  // The leading space keeps a count such as 10 from matching as 0.
  EXPECT_EQ(lines[1].find(" 0 ligature clusters"), std::string::npos) << lines[1];
}

// The failed write must end in the program's own message and status, not in death by SIGPIPE.
TEST(T2DriftProcess, ClosedStandardOutputIsAWriteFailure) {
  write_drawlist("[]");
  const Outcome r = run_program(T2_DRIFT_UNDER_TEST, {}, {.close_stdout = true});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "failed printing to stdout: Broken pipe\n");
}

TEST(T2DriftProcess, WorldReportMatchesTheReviewedCopy) {
  const std::string path = QF_GOLDEN_DIR "/world_report.txt";
  std::ifstream in(path);
  // Stops here if the copy cannot be opened, rather than comparing the report with an empty text.
  ASSERT_TRUE(in) << "missing " << path << " (scripts/regen_golden.sh --report writes it)";
  std::stringstream golden;
  golden << in.rdbuf();
  const Outcome r = run_program(T2_DRIFT);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, golden.str()) << "the drift report changed: review, then run scripts/regen_golden.sh --report";
}

}  // namespace
