#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with no arguments and collects its output. With `close_stdout`, the read end of
// its standard output is closed at once, as when the reader of a pipe goes away.
Outcome run(const char* program, bool close_stdout = false) {
  int out[2];
  int err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (close_stdout) {
    close(out[0]);
    out[0] = -1;
  }
  Outcome result;
  std::vector<pollfd> fds = {{err[0], POLLIN, 0}};
  if (out[0] >= 0) fds.push_back({out[0], POLLIN, 0});
  char buffer[65536];
  while (!fds.empty()) {
    poll(fds.data(), fds.size(), -1);
    for (std::size_t i = 0; i < fds.size();) {
      if (fds[i].revents == 0) {
        ++i;
        continue;
      }
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      (fds[i].fd == err[0] ? result.err : result.out).append(buffer, static_cast<std::size_t>(n));
      ++i;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void write_drawlist(const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(UNDER_TEST_DRAWLIST).parent_path());
  std::ofstream(UNDER_TEST_DRAWLIST, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string DRAWLIST = UNDER_TEST_DRAWLIST;
const std::string FIRST_HEADER = "world laid out at 1 pixels per point\n";

TEST(T2DriftProcess, DrawListFailuresEndTheRunAfterTheFirstHeader) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, DRAWLIST + ": No such file or directory\n"},
      {"invalid UTF-8", std::string("[\"\xff\"]"), DRAWLIST + ": stream did not contain valid UTF-8\n"},
      {"malformed draw list", std::string("[{\"Text\": 5}]"),
       DRAWLIST + ": invalid type: integer `5`, expected struct variant DrawOp::Text at line 1 column 11\n"},
      {"not an array", std::string("{}"), DRAWLIST + ": invalid type: map, expected a sequence at line 1 column 1\n"},
  };
  for (const auto& c : cases) {
    std::remove(UNDER_TEST_DRAWLIST);
    if (c.bytes) write_drawlist(*c.bytes);
    const Outcome r = run(T2_DRIFT_UNDER_TEST);
    EXPECT_EQ(r.status, 101) << c.name;
    EXPECT_EQ(r.out, FIRST_HEADER) << c.name;
    EXPECT_EQ(r.err, c.message) << c.name;
  }
}

TEST(T2DriftProcess, EmptyDrawListMeasuresTheSamples) {
  write_drawlist(" [ ]\n");
  const Outcome r = run(T2_DRIFT_UNDER_TEST);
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
  EXPECT_EQ(lines[1].find(" 0 ligature clusters"), std::string::npos) << lines[1];
}

TEST(T2DriftProcess, ClosedStandardOutputIsAWriteFailure) {
  write_drawlist("[]");
  const Outcome r = run(T2_DRIFT_UNDER_TEST, /*close_stdout=*/true);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "failed printing to stdout: Broken pipe\n");
}

TEST(T2DriftProcess, WorldReportMatchesTheReviewedCopy) {
  const std::string path = QF_GOLDEN_DIR "/world_report.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing " << path << " (scripts/regen_golden.sh --report writes it)";
  std::stringstream golden;
  golden << in.rdbuf();
  const Outcome r = run(T2_DRIFT);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, golden.str()) << "the drift report changed: review, then run scripts/regen_golden.sh --report";
}

}  // namespace
