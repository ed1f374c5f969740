#pragma once
// What became of a process the tests killed but cannot reap: a grandchild of the test, killed with
// its group. SIGKILL is certain but not instant: for a moment after kill() returns, the process can
// still be running its way out ("R"), so the tests wait for its exit on a pidfd, within a bound.

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace browser_driver_test {

// The process's state letter from /proc ("R", "S", "Z", ...), or "" once it is gone.
inline std::string process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  if (!(stat >> id >> name >> state)) return "";
  return state;
}

// Waits up to `bound` for the process to be gone or a zombie (not ours, so init reaps it); gives the
// state it was last seen in: "" or "Z" when it died, anything else when it outlived the bound.
inline std::string state_after_death(pid_t pid, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  // A pidfd polls readable once the process has exited; pidfd_open fails for one already gone.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd exited{fd, POLLIN, 0};
    ::poll(&exited, 1, static_cast<int>(bound.count()));
    ::close(fd);
  }
  return process_state(pid);
}

}  // namespace browser_driver_test
