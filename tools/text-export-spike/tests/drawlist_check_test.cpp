// Runs the built drawlist_check on small files and checks its output and exit status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DrawlistCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("drawlist_check_test." + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string fixture(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  Outcome run(const std::vector<std::string>& args) {
    const auto out_path = (dir_ / "stdout").string();
    const auto err_path = (dir_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {DRAWLIST_CHECK};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome outcome;
    const int spawned = posix_spawn(&pid, DRAWLIST_CHECK, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return outcome;
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    outcome.out = slurp(out_path);
    outcome.err = slurp(err_path);
    return outcome;
  }

  fs::path dir_;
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
    if (c.status == 0) {
      EXPECT_EQ(outcome.out, path + ": " + c.message + "\n") << c.name;
      EXPECT_EQ(outcome.err, "") << c.name;
    } else {
      EXPECT_EQ(outcome.out, "") << c.name;
      EXPECT_EQ(outcome.err, path + ": " + c.message + "\n") << c.name;
    }
  }
}

TEST_F(DrawlistCheck, UnreadablePaths) {
  const auto missing = (dir_ / "absent.json").string();
  auto outcome = run({missing});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, missing + ": No such file or directory\n");

  outcome = run({dir_.string()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, dir_.string() + ": Is a directory\n");
}

TEST_F(DrawlistCheck, WrongArgumentCountPrintsUsage) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a.json", "b.json"}}) {
    const auto outcome = run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "usage: drawlist_check FILE\n");
  }
}

}  // namespace
