// t2_export OUT_DIR: the documents of the drift run and, beside each, every kept row with the
// glyphs the built-in SVG reader placed, for checking the reader against other renderers.
//
// For every scale and export mode it writes, into OUT_DIR (which must exist):
//   scale{S}_{mode}.svg   the document exactly as the drift run builds it;
//   scale{S}_{mode}.json  every kept row with the reader's glyphs for it (export_json.hpp).
// It prints the same report as t2_drift. A bad command line or output directory, or a file that
// cannot be written: a message and status 1; the drift run's own failures: their message and 101.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "report_output.hpp"
#include "text_export_spike/drift.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/export_json.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/read_back.hpp"
#include "text_export_spike/read_text_file.hpp"
#include "text_export_spike/svg_writer.hpp"
#include "text_export_spike/text_forms.hpp"

#ifndef QF_DRAWLIST_PATH
#error "QF_DRAWLIST_PATH must name the draw list that the program reads"
#endif

std::string_view text_export_spike::drawlist_path() { return QF_DRAWLIST_PATH; }

namespace {

namespace tes = text_export_spike;
namespace fs = std::filesystem;
using report_output::fail;
using report_output::FAILURE_STATUS;
using report_output::print_line;

constexpr int USAGE_STATUS = 1;

void write_file(const fs::path& path, std::string_view text) {
  if (const std::string error = tes::write_whole_file(path.string(), text); !error.empty()) {
    fail(fmt::format("t2_export: cannot write {}: {}", path.string(), error), USAGE_STATUS);
  }
}

// "scale4_pinned" for scale 4, mode Pinned.
std::string base_name(float scale, tes::Pin pin) {
  std::string mode(tes::pin_name(pin));
  for (char& c : mode) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return fmt::format("scale{}_{}", tes::plain_float(scale), mode);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc != 2) fail("usage: t2_export OUT_DIR", USAGE_STATUS);
  const fs::path out_dir = argv[1];
  std::error_code error;
  if (!fs::is_directory(out_dir, error)) {
    fail(fmt::format("t2_export: output directory {}: {}", out_dir.string(),
                     error ? error.message() : std::string(fs::exists(out_dir) ? "not a directory" : "no such directory")),
         USAGE_STATUS);
  }

  const tes::FontCoverage coverage;
  for (const float scale : tes::SCALES) {
    print_line(fmt::format("world laid out at {} pixels per point\n", tes::plain_float(scale)));
    tes::Layouter layouter(true);
    const tes::LabelsResult labels = tes::labels();
    if (!labels.ok()) fail(labels.error, FAILURE_STATUS);
    const std::vector<tes::KeptRow> kept = tes::kept_rows(labels.labels, layouter, scale);

    for (const tes::Pin pin : tes::MODES) {
      const std::string document = tes::export_document(kept, pin);
      const tes::ReadBackResult read = tes::read_back(document, kept.size());
      if (!read.ok()) fail(read.error, FAILURE_STATUS);
      const std::string name = base_name(scale, pin);
      write_file(out_dir / (name + ".svg"), document);
      write_file(out_dir / (name + ".json"), tes::export_json(scale, pin, name + ".svg", kept, read.rows, coverage));
      print_line(tes::summary_lines(pin, tes::measure(kept, read.rows)));
    }
  }
  return 0;
}
