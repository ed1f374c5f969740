#pragma once
// What became of a process the tests killed but cannot reap: a grandchild of the test, killed with
// its group. SIGKILL is certain but not instant: for a moment after kill() returns, the process can
// still be running its way out ("R"), so the tests wait for it, within a bound.

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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
  const auto end = std::chrono::steady_clock::now() + bound;
  std::string state = process_state(pid);
  while (!state.empty() && state != "Z" && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = process_state(pid);
  }
  return state;
}

}  // namespace browser_driver_test
