#pragma once
// Launches that must fail cleanly, for the engine tests: a browser that is not installed, exits at
// once or never answers gives its diagnostic, and nothing is left behind, neither the browser's
// temporary files nor its processes.
//
//   const auto silent = write_silent_browser(dir);
//   expect_failed_launches(EngineKind::Firefox, dir, {{"never answers", silent.string(), 300ms, {...}}});

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser_driver/engine.hpp"
#include "print_diagnostic.hpp"
#include "process_state.hpp"
#include "test_document.hpp"

namespace browser_driver_test {

struct FailedLaunch {
  const char* name;
  std::string executable;
  std::chrono::milliseconds start;  // Timeouts::start: long where the outcome must not depend on the load
  browser_driver::Diagnostic expected;
};

// A browser that starts a child and then never answers: dir/silent-browser, which writes its own
// process id and its child's to $QF_PIDS.
inline std::filesystem::path write_silent_browser(const std::filesystem::path& dir) {
  const std::filesystem::path silent = dir / "silent-browser";
  write_file(silent, "#!/bin/sh\nsleep 60 &\necho $$ $! > \"$QF_PIDS\"\nwait\n");
  ::chmod(silent.c_str(), 0755);
  return silent;
}

// Launches an engine of `kind` with each case's program, TMPDIR pointing at the empty dir/tmp for
// the time: the launch fails with the expected diagnostic and dir/tmp stays empty. Afterwards the
// silent browser (one of the cases) and its child are gone.
inline void expect_failed_launches(browser_driver::EngineKind kind, const std::filesystem::path& dir,
                                   const std::vector<FailedLaunch>& cases) {
  using namespace std::chrono_literals;
  const auto pids = dir / "pids";
  const auto work = dir / "tmp";
  std::filesystem::create_directory(work);
  const std::string old_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", work.c_str(), 1);
  for (const FailedLaunch& c : cases) {
    browser_driver::LaunchOptions options;
    options.kind = kind;
    options.executable = c.executable;
    options.environment = {"QF_PIDS=" + pids.string()};
    options.timeouts.start = c.start;
    options.timeouts.close = 100ms;
    const browser_driver::Result<std::unique_ptr<browser_driver::Engine>> engine = browser_driver::launch(options);
    if (engine.ok()) {
      ADD_FAILURE() << c.name << ": launched";
    } else {
      EXPECT_EQ(engine.diagnostic(), c.expected) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(work)) << c.name << ": the browser's temporary files are left";
  }
  if (old_tmpdir.empty()) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
  }
  std::ifstream in(pids);
  pid_t shell = 0;
  pid_t sleeper = 0;
  ASSERT_TRUE(in >> shell >> sleeper);
  EXPECT_TRUE(::kill(shell, 0) != 0 && errno == ESRCH);
  // Killed with its group; not our child, so at most a zombie until init reaps it.
  const std::string state = state_after_death(sleeper);
  EXPECT_TRUE(state.empty() || state == "Z") << state;
}

}  // namespace browser_driver_test
