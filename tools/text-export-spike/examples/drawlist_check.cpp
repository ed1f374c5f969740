// drawlist_check FILE: reads a draw-list file and prints how many operations it holds.
//   exit 0: "{path}: {N} operations" on standard output
//   exit 1: "{path}: {reason}" on standard error (unreadable file or malformed draw list)
//   exit 2: usage line on standard error (no argument, or more than one)

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "quillfern_paint/record.hpp"
#include "text_export_spike/read_text_file.hpp"

namespace {

// The three outcomes of a run, as exit statuses (see the top of this file).
enum class Exit : int { Counted = 0, Failed = 1, Usage = 2 };

int status(Exit outcome) { return static_cast<int>(outcome); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: drawlist_check FILE\n");
    return status(Exit::Usage);
  }
  const std::string path = argv[1];
  const auto file = text_export_spike::read_text_file(path);
  if (!file.ok()) {
    fmt::print(stderr, "{}: {}\n", path, file.error);
    return status(Exit::Failed);
  }
  const auto list = quillfern_paint::read_draw_list(file.text);
  if (!list.ok()) {
    fmt::print(stderr, "{}: {}\n", path, list.error);
    return status(Exit::Failed);
  }
  fmt::print("{}: {} operations\n", path, list.ops.size());
  return status(std::fflush(stdout) == 0 ? Exit::Counted : Exit::Failed);
}
