#pragma once
// How the tool's programs end a failed run and print their report lines.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace report_output {

inline constexpr int FAILURE_STATUS = 101;

// The message on standard error, then the process ends with `status`.
[[noreturn]] inline void fail(std::string_view message, int status = FAILURE_STATUS) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(status);
}

// Every line is flushed at once, so that the lines before a failure reach a pipe or a file. With
// the broken-pipe signal ignored, a reader that went away is a write error like any other.
inline void print_line(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    const int error = errno;
    std::clearerr(stdout);
    fail(fmt::format("failed printing to stdout: {}", std::strerror(error)));
  }
}

}  // namespace report_output
