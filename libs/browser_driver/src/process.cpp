#include "browser_driver/process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "descriptor_wait.hpp"
#include "browser_driver/unique_fd.hpp"

extern char** environ;

namespace browser_driver {
namespace {

// In the child, mapped descriptors are first moved up here so that no dup2 overwrites a source
// that a later mapping still needs.
constexpr int FIRST_SPARE_DESCRIPTOR = 64;

bool is_executable_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// NAME=value entries of our environment with `changes` applied.
std::vector<std::string> child_environment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) entries.emplace_back(*e);
  for (const std::string& change : changes) {
    const std::size_t equals = change.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view name = std::string_view(change).substr(0, equals + 1);
    std::erase_if(entries, [&](const std::string& entry) { return std::string_view(entry).starts_with(name); });
    entries.push_back(change);
  }
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Only async-signal-safe calls from here until exec.
[[noreturn]] void run_child(const char* path, char* const* argv, char* const* envp,
                            const std::vector<DescriptorMapping>& mappings, int report_fd, pid_t parent) {
  ::setpgid(0, 0);
  // Should we be killed before we can kill it, it goes too (its own helpers then lose it and
  // quit). If we died before this line, nobody is left to wait for.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  std::size_t count = mappings.size();
  int moved[16];
  if (count > 16) count = 16;
  for (std::size_t i = 0; i < count; ++i) {
    moved[i] = ::fcntl(mappings[i].parent, F_DUPFD, FIRST_SPARE_DESCRIPTOR);
    if (moved[i] < 0) break;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (moved[i] < 0 || ::dup2(moved[i], mappings[i].child) < 0) {
      const int code = errno;
      [[maybe_unused]] const auto written = ::write(report_fd, &code, sizeof code);
      ::_exit(127);
    }
  }
  for (std::size_t i = 0; i < count; ++i) ::close(moved[i]);
  ::execve(path, argv, envp);
  const int code = errno;
  [[maybe_unused]] const auto written = ::write(report_fd, &code, sizeof code);
  ::_exit(127);
}

struct StandardDescriptors {
  UniqueFd input;
  UniqueFd output;
};

// The child's standard input, /dev/null, and its output and error: `output`, or /dev/null.
Result<StandardDescriptors> open_standard_descriptors(const std::filesystem::path& output) {
  StandardDescriptors d;
  d.input.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const std::string output_name = output.empty() ? "/dev/null" : output.string();
  d.output.reset(::open(output_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!d.input || !d.output) {
    const int code = errno;
    return Diagnostic{Failure::System,
                      fmt::format("cannot open {}: {}", d.input ? output_name : "/dev/null", std::strerror(code))};
  }
  return d;
}

// A pidfd (close-on-exec) of the child just forked, which is ours and not yet reaped, so that its
// id cannot name another process here. Without one the child is killed and reaped.
Result<UniqueFd> open_exit_descriptor(pid_t pid, const std::filesystem::path& path) {
  UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (fd) return fd;
  const int code = errno;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return Diagnostic{Failure::System, fmt::format("cannot watch {}: pidfd_open: {}", path.string(), std::strerror(code))};
}

// Forks on a thread that lives as long as the process. PR_SET_PDEATHSIG fires when the thread
// that forked the child ends, not the process: a child forked on a short-lived thread (a browser
// started in the background) would be killed with that thread.
class ForkThread {
 public:
  static ForkThread& instance() {
    static ForkThread* const thread = new ForkThread;  // never destroyed: its thread runs until exit
    return *thread;
  }

  // fork() there: the child runs `in_child`, which must not return; the parent gets the child's
  // id, or -1 with the errno in `error`.
  pid_t fork_child(const std::function<void()>& in_child, int& error) {
    const std::lock_guard one_at_a_time(call_mutex_);
    std::unique_lock lock(mutex_);
    task_ = &in_child;
    changed_.notify_all();
    changed_.wait(lock, [&] { return task_ == nullptr; });
    error = error_;
    return pid_;
  }

 private:
  ForkThread() { std::thread([this] { run(); }).detach(); }

  [[noreturn]] void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return task_ != nullptr; });
      pid_ = ::fork();
      if (pid_ == 0) (*task_)();
      error_ = errno;
      task_ = nullptr;
      changed_.notify_all();
    }
  }

  std::mutex call_mutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* task_ = nullptr;
  pid_t pid_ = -1;
  int error_ = 0;
};

// What the child wrote to the report pipe before its exec: the errno of a failed exec, or nothing
// once a successful exec closed the pipe.
std::optional<int> exec_failure(int report) {
  int code = 0;
  ssize_t n;
  do {
    n = ::read(report, &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof code)) return code;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) return std::filesystem::path(name);
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return fmt::format("exited with status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("killed by signal {}", WTERMSIG(status));
  return fmt::format("stopped (wait status {})", status);
}

Result<Process> Process::spawn(const SpawnOptions& options) {
  const std::optional<std::filesystem::path> path = find_program(options.executable);
  if (!path) return Diagnostic{Failure::NoBrowser, fmt::format("no program `{}` on PATH", options.executable)};

  std::vector<std::string> argv_texts{path->string()};
  argv_texts.insert(argv_texts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> env_texts = child_environment(options.environment);
  const std::vector<char*> argv = pointers(argv_texts);
  const std::vector<char*> envp = pointers(env_texts);

  Result<StandardDescriptors> standard = open_standard_descriptors(options.output);
  if (!standard) return standard.diagnostic();
  std::vector<DescriptorMapping> mappings{
      {standard->input.get(), 0}, {standard->output.get(), 1}, {standard->output.get(), 2}};
  mappings.insert(mappings.end(), options.descriptors.begin(), options.descriptors.end());
  if (mappings.size() > 16) return Diagnostic{Failure::System, "more than 13 descriptors for a child"};

  // The exec failure (an errno) comes back through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int code = errno;
    return Diagnostic{Failure::System, fmt::format("cannot make a pipe: {}", std::strerror(code))};
  }
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);

  const pid_t parent = ::getpid();
  const std::function<void()> in_child = [&] {
    run_child(argv_texts.front().c_str(), argv.data(), envp.data(), mappings, report_write.get(), parent);
  };
  int fork_error = 0;
  const pid_t pid = ForkThread::instance().fork_child(in_child, fork_error);
  if (pid < 0) {
    return Diagnostic{Failure::System, fmt::format("cannot start a process: {}", std::strerror(fork_error))};
  }

  // Also from here, so that the group exists before we could signal it.
  ::setpgid(pid, pid);
  Result<UniqueFd> exit_fd = open_exit_descriptor(pid, *path);
  if (!exit_fd) return exit_fd.diagnostic();
  Process process(pid, std::move(*exit_fd));
  report_write.reset();
  if (const std::optional<int> code = exec_failure(report_read.get())) {
    process.wait(Deadline::max());
    return Diagnostic{Failure::NoBrowser, fmt::format("cannot start {}: {}", path->string(), std::strerror(*code))};
  }
  return process;
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exit_fd_(std::move(other.exit_fd_)),
      status_(std::exchange(other.status_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = std::exchange(other.pid_, -1);
    exit_fd_ = std::move(other.exit_fd_);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

std::optional<int> Process::wait(Deadline deadline) {
  if (status_ || pid_ < 0) return status_;
  // A failed poll leaves the question to waitpid below, which then reports why.
  if (wait_for(exit_fd_.get(), POLLIN, deadline) == 0) return std::nullopt;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  status_ = reaped == pid_ ? status : (W_EXITCODE(127, 0));
  exit_fd_.reset();
  return status_;
}

void Process::kill() noexcept {
  if (pid_ < 0 || status_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  wait(Deadline::max());
}

}  // namespace browser_driver
