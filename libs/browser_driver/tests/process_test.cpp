#include "browser_driver/process.hpp"

#include <gtest/gtest.h>

#include "print_diagnostic.hpp"
#include "process_state.hpp"
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "browser_driver/temp_dir.hpp"
#include "engine_support.hpp"
#include "browser_driver/unique_fd.hpp"

namespace {

using namespace browser_driver;
using namespace std::chrono_literals;
using browser_driver_test::state_after_death;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

Process spawn_shell(const std::string& script, const std::filesystem::path& output, std::vector<std::string> env = {},
                    std::vector<DescriptorMapping> fds = {}) {
  Result<Process> p = Process::spawn({"sh", {"-c", script}, std::move(env), std::move(fds), output});
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.diagnostic().message);
  return std::move(p).value();
}

TEST(Process, RunsWithOurEnvironmentChangedAndItsOutputInAFile) {
  const TempDir dir = *TempDir::create("process-test-");
  const auto log = dir.path() / "log";
  ::setenv("QF_PROCESS_TEST_KEPT", "kept", 1);
  ::setenv("QF_PROCESS_TEST_CHANGED", "old", 1);
  Process p =
      spawn_shell(R"(echo "$QF_PROCESS_TEST_KEPT $QF_PROCESS_TEST_CHANGED $QF_PROCESS_TEST_NEW"; echo err >&2; exit 3)",
                  log, {"QF_PROCESS_TEST_CHANGED=new", "QF_PROCESS_TEST_NEW=added"});
  const std::optional<int> status = p.wait(deadline_after(10s));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(describe_wait_status(*status), "exited with status 3");
  EXPECT_EQ(read_file(log), "kept new added\nerr\n");
  EXPECT_EQ(p.wait(deadline_after(0ms)), status);  // remembered
}

// The browser protocol runs over descriptors 3 and 4 of the child, whatever numbers ours have:
// here each of ours has the number the other must get in the child, so that a dup2 of one mapping
// overwrites the other's source unless the handing over takes care.
TEST(Process, HandsDescriptorsOverAtTheChildsNumbers) {
  const TempDir dir = *TempDir::create("process-test-");
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, to_child), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, from_child), 0);
  UniqueFd ours_out(to_child[0]), ours_in(from_child[0]);
  // Two free numbers below 10, which the shell's redirections take.
  std::vector<int> numbers;
  for (int fd = 3; fd < 10 && numbers.size() < 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) numbers.push_back(fd);
  }
  ASSERT_EQ(numbers.size(), 2u) << "no two free descriptors below 10";
  const int low = numbers[0];
  const int high = numbers[1];
  // The child reads at `low` what we hand over at `high`, and writes at `high` what we hand over
  // at `low`.
  ASSERT_EQ(::dup3(to_child[1], high, O_CLOEXEC), high);
  ASSERT_EQ(::dup3(from_child[1], low, O_CLOEXEC), low);
  ::close(to_child[1]);
  ::close(from_child[1]);
  UniqueFd theirs_in(high), theirs_out(low);
  Process p = spawn_shell(fmt::format(R"(read line <&{}; echo "got $line" >&{})", low, high), dir.path() / "log", {},
                          {{theirs_in.get(), low}, {theirs_out.get(), high}});
  theirs_in.reset();
  theirs_out.reset();
  ASSERT_EQ(::write(ours_out.get(), "ping\n", 5), 5);
  char buffer[32] = {};
  std::string got;
  for (ssize_t n; (n = ::read(ours_in.get(), buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(got, "got ping\n");
  EXPECT_EQ(describe_wait_status(p.wait(deadline_after(10s)).value()), "exited with status 0");
}

// A wait ends at its deadline; the owner's end kills the child and whatever it started.
TEST(Process, WaitsUntilTheDeadlineAndKillsTheWholeGroupAtTheEnd) {
  const TempDir dir = *TempDir::create("process-test-");
  const auto log = dir.path() / "log";
  pid_t child = -1;
  pid_t grandchild = -1;
  {
    Process p = spawn_shell("sleep 60 & echo $!; wait", log);
    child = p.pid();
    const auto start = Clock::now();
    EXPECT_FALSE(p.wait(deadline_after(200ms)).has_value());
    EXPECT_GE(Clock::now() - start, 200ms);
    for (int i = 0; i < 500 && read_file(log).empty(); ++i) std::this_thread::sleep_for(10ms);
    grandchild = std::stoi(read_file(log));
    EXPECT_TRUE(alive(grandchild));
  }
  EXPECT_FALSE(alive(child));
  // The grandchild is not ours to reap: once killed, it is gone or a zombie of init.
  const std::string state = state_after_death(grandchild);
  EXPECT_TRUE(state.empty() || state == "Z") << state;
}

// poll_until sleeps on descriptors: it asks again once its wake-up descriptor has something to
// read (and drains it), and the process's exit ends it, however long its periodic recheck.
TEST(PollUntil, AsksAgainOnAWakeUpAndEndsWhenTheProcessExits) {
  const TempDir dir = *TempDir::create("process-test-");
  const Recheck hourly{-1, std::chrono::hours(1)};
  int wake[2];
  ASSERT_EQ(::pipe2(wake, O_NONBLOCK | O_CLOEXEC), 0);
  const UniqueFd wake_read(wake[0]), wake_write(wake[1]);
  ASSERT_EQ(::write(wake_write.get(), "xy", 2), 2);
  Process sleeper = spawn_shell("sleep 60", dir.path() / "log");
  int asked = 0;
  const auto the_second_time = [&]() -> std::optional<Result<int>> {
    if (++asked < 2) return std::nullopt;
    return asked;
  };
  const Result<int> woken =
      poll_until<int>(sleeper, "woken", 30s, the_second_time, Recheck{wake_read.get(), hourly.every});
  ASSERT_TRUE(woken.ok()) << woken.diagnostic().message;
  char rest;
  EXPECT_LT(::read(wake_read.get(), &rest, 1), 0) << "the wake-up was not drained";

  Process quitter = spawn_shell("sleep 0.1; exit 3", dir.path() / "log");
  const Result<int> ended =
      poll_until<int>(quitter, "never ready", 30s, [] { return std::optional<Result<int>>(); }, hourly);
  EXPECT_EQ(ended.diagnostic(), (Diagnostic{Failure::Exited, "never ready: it exited with status 3"}));
}

TEST(Process, OutlivesTheThreadThatStartedIt) {
  std::optional<Process> p;
  std::thread([&] { p = spawn_shell("exec sleep 30", {}); }).join();
  ASSERT_TRUE(p.has_value());
  // A child killed with its thread would be gone (or a zombie) by now.
  EXPECT_EQ(state_after_death(p->pid(), 500ms), "S");
  EXPECT_EQ(p->wait(deadline_after(0ms)), std::nullopt);
}

TEST(Process, ReportsAProgramThatCannotStart) {
  const TempDir dir = *TempDir::create("process-test-");
  const auto not_executable = dir.path() / "plain";
  std::ofstream(not_executable) << "x";
  const struct {
    const char* name;
    std::string executable;
    Diagnostic expected;
  } cases[] = {
      {"not on PATH", "qf-no-such-program", {Failure::NoBrowser, "no program `qf-no-such-program` on PATH"}},
      {"no such file",
       "/qf/no/such/program",
       {Failure::NoBrowser, "cannot start /qf/no/such/program: No such file or directory"}},
      {"not executable",
       not_executable.string(),
       {Failure::NoBrowser, "cannot start " + not_executable.string() + ": Permission denied"}},
  };
  for (const auto& c : cases) {
    const Result<Process> p = Process::spawn({c.executable, {}, {}, {}, {}});
    ASSERT_FALSE(p.ok()) << c.name;
    EXPECT_EQ(p.diagnostic(), c.expected) << c.name;
  }
}

TEST(TempDir, IsRemovedWithEverythingInIt) {
  std::filesystem::path path;
  {
    const TempDir dir = *TempDir::create("process-test-");
    path = dir.path();
    std::filesystem::create_directories(path / "a" / "b");
    std::ofstream(path / "a" / "b" / "c") << "x";
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
