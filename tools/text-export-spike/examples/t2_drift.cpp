// t2_drift: how far glyphs move when the painter's text is exported as SVG text and laid out again
// by an independent SVG reader. Takes no arguments; prints a fifteen-line report, or ends with a
// failure message on standard error and exit status 101.

#include <csignal>
#include <string_view>

#include "report_output.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/labels.hpp"

#ifndef QF_DRAWLIST_PATH
#error "QF_DRAWLIST_PATH must name the draw list that the program reads"
#endif

std::string_view text_export_spike::drawlist_path() { return QF_DRAWLIST_PATH; }

int main() {
  text_export_spike::keep_freed_memory();
  // A reader that goes away surfaces as a write error, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string failure = text_export_spike::run_drift(text_export_spike::labels, report_output::print_line);
  if (!failure.empty()) report_output::fail(failure);
  return 0;
}
