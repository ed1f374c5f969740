// t2_drift: how far glyphs move when the painter's text is exported as SVG text and laid out again
// by an independent SVG reader. Takes no arguments; prints a fifteen-line report, or ends with a
// failure message on standard error and exit status 101.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/labels.hpp"

#ifndef QF_DRAWLIST_PATH
#error "QF_DRAWLIST_PATH must name the draw list that the program reads"
#endif

std::string_view text_export_spike::drawlist_path() { return QF_DRAWLIST_PATH; }

namespace {

constexpr int FAILURE_STATUS = 101;

[[noreturn]] void fail(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(FAILURE_STATUS);
}

// Every line is flushed at once, so that the lines before a failure reach a pipe or a file.
void print_line(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    const int error = errno;
    std::clearerr(stdout);
    fail(fmt::format("failed printing to stdout: {}", std::strerror(error)));
  }
}

}  // namespace

int main() {
  text_export_spike::keep_freed_memory();
  // A reader that goes away surfaces as a write error, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string failure = text_export_spike::run_drift(text_export_spike::labels, print_line);
  if (!failure.empty()) fail(failure);
  return 0;
}
