#pragma once
// A child process that cannot outlive its owner: it runs in a process group of its own, and
// when the Process goes away (or kill() is called) the whole group gets SIGKILL and the child is
// reaped. Browsers start helper processes of their own; they share the group, so they go too.
// Should the owner's process die without a word (SIGKILL), the child gets SIGKILL as well; the
// thread that started it may end before it (every child is forked on one thread of the library
// that lives as long as the process).
//
//   SpawnOptions options;
//   options.executable = "chromium";                   // looked up on PATH
//   options.arguments = {"--headless", ...};
//   options.environment = {"FONTCONFIG_FILE=/..."};    // added to (or replacing in) ours
//   options.descriptors = {{commands.get(), 3}, {replies.get(), 4}};
//   options.output = work / "browser.log";             // its standard output and error
//   Result<Process> browser = Process::spawn(options);

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_driver/result.hpp"
#include "browser_driver/unique_fd.hpp"

namespace browser_driver {

// One of our descriptors, to be the child's descriptor `child` (0, 1 and 2 included).
struct DescriptorMapping {
  int parent = -1;
  int child = -1;
};

struct SpawnOptions {
  std::string executable;                      // a path with a '/', or a name looked up on PATH
  std::vector<std::string> arguments;          // after the program name
  std::vector<std::string> environment;        // "NAME=value": replaces NAME or adds it
  std::vector<DescriptorMapping> descriptors;  // child descriptors below 64
  std::filesystem::path output;                // standard output and error; empty: /dev/null
};

// The full path of a program: `name` itself when it holds a '/', else the first executable
// PATH entry; nothing when there is none.
std::optional<std::filesystem::path> find_program(std::string_view name);

// A wait status in words: "exited with status 3", "killed by signal 9".
std::string describe_wait_status(int status);

class Process {
 public:
  // Starts the program. Standard input is /dev/null; every descriptor not mapped is closed in the
  // child as long as ours are opened close-on-exec. The failures: Failure::NoBrowser,
  // "no program `{name}` on PATH" or "cannot start {path}: {reason}" (the exec failed);
  // Failure::System for a fork, pipe or output file that failed, or a child that cannot be
  // watched (a kernel without pidfd_open).
  static Result<Process> spawn(const SpawnOptions& options);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { kill(); }

  pid_t pid() const noexcept { return pid_; }

  // A descriptor that poll() finds readable (POLLIN) once the child has exited, for waiting on
  // it together with other descriptors; -1 once the child is reaped.
  int exit_descriptor() const noexcept { return exit_fd_.get(); }

  // Waits until the child has exited (poll() on its pidfd) or the deadline has passed; its wait
  // status, or nothing at the deadline. What is left of its group gets SIGKILL before the child
  // is reaped (its id stays taken until then, so the group id cannot name anybody else's
  // processes). Once reaped, the status is remembered and returned at once.
  std::optional<int> wait(Deadline deadline);

  // SIGKILL to the child's process group (the child and whatever it started), then reaps the
  // child. Does nothing once the child is reaped.
  void kill() noexcept;

 private:
  Process(pid_t pid, UniqueFd exit_fd) : pid_(pid), exit_fd_(std::move(exit_fd)) {}

  pid_t pid_ = -1;
  UniqueFd exit_fd_;  // the child's pidfd
  std::optional<int> status_;
};

}  // namespace browser_driver
