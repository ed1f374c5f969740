#pragma once
// What the tests of the built programs share: running a program with its arguments and collecting
// its standard output, standard error and exit status; a fresh folder per test; whole files.
//
//   const browser_driver::TempDir dir = test_support::temp_dir("t2_explore_test.");
//   const Outcome r = run_program(T2_EXPLORE, {"--out", (dir.path() / "out").string()});
//   EXPECT_EQ(r.status, 0) << r.err;
//
//   RunningProgram world(T2_EXPLORE, {"--out", out});   // to do something while it runs
//   world.signal(SIGTERM);
//   const Outcome interrupted = world.finish();           // interrupted.status == 128 + SIGTERM

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "browser_driver/temp_dir.hpp"

extern char** environ;

namespace test_support {

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> environment{};  // "NAME=value": replaces NAME in ours, or is added
  std::filesystem::path directory{};        // where it runs; empty: where the test runs
  // The read end of its standard output closed at once, as when the reader of a pipe goes away.
  bool close_stdout = false;
};

// A started program whose standard output and error go to pipes. finish() reads both to their
// end and waits for it; a program not finished is killed and reaped when its owner goes away.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const RunOptions& options = {}) {
    if (::pipe2(out_, O_CLOEXEC) != 0 || ::pipe2(err_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copies open across exec; every other descriptor of ours closes there.
    posix_spawn_file_actions_adddup2(&actions, out_[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_[1], 2);
    if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = merged_environment(options.environment);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close_fd(out_[1]);
    close_fd(err_[1]);
    if (spawned != 0) {
      pid_ = -1;
      close_fd(out_[0]);
      close_fd(err_[0]);
      throw std::runtime_error("cannot start " + program);
    }
    if (options.close_stdout) close_fd(out_[0]);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    close_fd(out_[0]);
    close_fd(err_[0]);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void signal(int signal_number) const { ::kill(pid_, signal_number); }

  Outcome finish() {
    Outcome result;
    std::vector<pollfd> fds = {{err_[0], POLLIN, 0}};
    if (out_[0] >= 0) fds.push_back({out_[0], POLLIN, 0});
    char buffer[65536];
    while (!fds.empty()) {
      ::poll(fds.data(), fds.size(), -1);
      for (std::size_t i = 0; i < fds.size();) {
        if (fds[i].revents == 0) {
          ++i;
          continue;
        }
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        (fds[i].fd == err_[0] ? result.err : result.out).append(buffer, static_cast<std::size_t>(n));
        ++i;
      }
    }
    close_fd(out_[0]);
    close_fd(err_[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Ours, each NAME of `changes` replaced by its "NAME=value" or added.
  static std::vector<std::string> merged_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> out;
    auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e != nullptr; ++e) {
      bool changed = false;
      for (const std::string& change : changes) changed = changed || name_of(change) == name_of(*e);
      if (!changed) out.emplace_back(*e);
    }
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
  }

  int out_[2] = {-1, -1};
  int err_[2] = {-1, -1};
  pid_t pid_ = -1;
};

inline Outcome run_program(const std::string& program, const std::vector<std::string>& arguments = {},
                           const RunOptions& options = {}) {
  return RunningProgram(program, arguments, options).finish();
}

// A fresh folder "{TMPDIR or /tmp}/{prefix}XXXXXX", removed with everything in it at its end.
inline browser_driver::TempDir temp_dir(std::string_view prefix) {
  browser_driver::Result<browser_driver::TempDir> dir = browser_driver::TempDir::create(prefix);
  if (!dir) throw std::runtime_error(dir.diagnostic().message);
  return std::move(*dir);
}

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A draw list of Text operations, one per text (JSON string contents: "a\\u0000b" stands for
// a, U+0000, b), all at `size` points.
inline std::string drawlist_of(const std::vector<std::string>& texts, const std::string& size = "16") {
  std::string out = "[";
  for (const std::string& text : texts) {
    if (out.size() > 1) out += ",";
    out += R"({"Text": {"rect": {"min": [0, 0], "max": [200, 20]}, "anchor": ["Min", "Center"], "text": ")" + text +
           R"(", "font": {"size": )" + size + R"(, "family": "Proportional"}, "color": [0, 0, 0, 255]}})";
  }
  return out + "]";
}

// Creates or truncates the file with the bytes.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace test_support
