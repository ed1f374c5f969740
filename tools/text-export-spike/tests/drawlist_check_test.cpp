// Runs the built drawlist_check on small files and checks its output and exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::Outcome;

// GoogleTest builds a new fixture object for each test, so each test has its own folder and the
// file names cannot collide between them.
class DrawlistCheck : public ::testing::Test {
 protected:
  // Returns the path as a string because the program's messages begin with the path exactly as it
  // was passed.
  std::string fixture(const std::string& name, const std::string& bytes) {
    const auto path = (dir_.path() / name).string();
    test_support::write_file(path, bytes);
    return path;
  }

  Outcome run(const std::vector<std::string>& args) { return test_support::run_program(DRAWLIST_CHECK, args); }

  const browser_driver::TempDir dir_ = test_support::temp_dir("drawlist_check_test.");
};

struct FileCase {
  const char* name;
  std::string contents;
  int status;
  std::string message;  // after "{path}: "; on stdout for status 0, on stderr otherwise
};

TEST_F(DrawlistCheck, CountsOperationsOrReportsTheFirstProblem) {
  const std::string text_op =
      R"({"Text": [[[0, 0], [60, 12]], ["Min", "Center"], "Bergen", [12, "Proportional"], [0, 0, 0, 255]]})";
  const std::vector<FileCase> cases = {
      {"three.json", "[\n" + text_op + ",\n" + text_op + R"(,
         {"Line": {"points": [], "stroke": {"width": 1, "color": [0, 0, 0, 255]}}}]
       )",
       0, "3 operations"},
      {"empty_list.json", " [ ] \n", 0, "0 operations"},
      {"missing_color.json", "[\n  {\"TextWrapped\": {\"rect\": [[0, 0], [1, 1]], \"anchor\": [\"Min\", \"Min\"],\n"
                             "   \"text\": \"x\", \"font\": [9, \"Monospace\"], \"max_width\": 40}}\n]",
       1, "missing field `color` at line 3 column 58"},
      {"second_array.json", "[]\n[]\n", 1, "trailing characters at line 2 column 1"},
      {"unknown_kind.json", R"([{"Square": {}}])", 1,
       "unknown variant `Square`, expected one of `Rect`, `LineSegment`, `Line`, `Circle`, `ConvexPolygon`, "
       "`Text`, `RotatedText`, `TextWrapped`, `Image` at line 1 column 10"},
      {"bad_colour.json", R"([{"Text": [[[0, 0], [1, 1]], ["Min", "Min"], "x", [9, "Monospace"], [0, 0, 0, 256]]}])", 1,
       "invalid value: integer `256`, expected u8 at line 1 column 81"},
      {"empty_file.json", "", 1, "unexpected end of input at line 1 column 0"},
      {"not_utf8.json", "[{\"Text\": \"caf\xe9\"}]", 1, "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    const auto path = fixture(c.name, c.contents);
    const auto outcome = run({path});
    EXPECT_EQ(outcome.status, c.status) << c.name;
    // A result belongs on one stream only, so the other one is checked to be empty.
    if (c.status == 0) {
      EXPECT_EQ(outcome.out, path + ": " + c.message + "\n") << c.name;
      EXPECT_EQ(outcome.err, "") << c.name;
    } else {
      EXPECT_EQ(outcome.out, "") << c.name;
      EXPECT_EQ(outcome.err, path + ": " + c.message + "\n") << c.name;
    }
  }
}

// A path that cannot be read ends with the same status 1 as a file with bad contents; only the
// message tells them apart.
TEST_F(DrawlistCheck, UnreadablePaths) {
  const auto missing = (dir_.path() / "absent.json").string();
  auto outcome = run({missing});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, missing + ": No such file or directory\n");

  // On Linux a directory can be opened for reading and fails only when it is read, so this takes
  // another path than the absent file.
  outcome = run({dir_.path().string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, dir_.path().string() + ": Is a directory\n");
}

TEST_F(DrawlistCheck, WrongArgumentCountPrintsUsage) {
  // One argument too few and one too many. Both are spelled out as vectors because the loop cannot
  // deduce a type from bare nested braces. The two files do not exist, yet only the usage line may
  // appear.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a.json", "b.json"}}) {
    const auto outcome = run(args);
    // Status 2 keeps a wrong call apart from the 1 given for a file that fails.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "usage: drawlist_check FILE\n");
  }
}

}  // namespace
