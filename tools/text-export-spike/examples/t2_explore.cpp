// t2_explore: which glyphs move when the painter's text is exported as SVG text, by how much and
// why, and which export keeps them in place. The companion of t2_drift, on the same library.
//
//   t2_explore [--drawlist FILE] [--font FILE] [--scales 1,4,8] [--modes free,pinned,glyphs]
//              [--browsers chromium,firefox,webkit] --out DIR
//
// Writes DIR/drift.json (docs/drift_json.md), DIR/index.html (the report page, report_page.hpp)
// and DIR/documents/*.svg and prints the summary. DIR
// is built in a hidden folder beside it and put in place only when the run succeeds; an existing
// DIR (empty, or an earlier run's: it holds drift.json) is replaced then, and left as it was
// otherwise.
//
// Exit status: 0 done; 1 a draw list or font that cannot be read, or a failure of the run (one
// line on standard error); 2 a bad command line (a message and the usage); killed by the signal
// that interrupted it (SIGINT, SIGTERM, SIGHUP), after removing its hidden folder.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "browser_driver/engine.hpp"
#include "report_output.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/explore_json.hpp"
#include "text_export_spike/explore_run.hpp"
#include "text_export_spike/explore_text.hpp"
#include "text_export_spike/font_data.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/read_text_file.hpp"
#include "text_export_spike/readers.hpp"
#include "text_export_spike/report_page.hpp"
#include "text_export_spike/text_forms.hpp"

#ifndef QF_DRAWLIST_PATH
#error "QF_DRAWLIST_PATH must name the draw list that the program reads by default"
#endif

namespace {

namespace tes = text_export_spike;
namespace fs = std::filesystem;

constexpr int FAILURE_STATUS = 1;
constexpr int USAGE_STATUS = 2;
constexpr std::string_view USAGE =
    "usage: t2_explore [--drawlist FILE] [--font FILE] [--scales 1,4,8] [--modes free,pinned,glyphs] "
    "[--browsers chromium,firefox,webkit] --out DIR";
// Scales above this would size glyphs beyond what the font engine takes (48 pt x 64 = 3072 px).
constexpr float MAX_SCALE = 64.0f;

volatile std::sig_atomic_t interrupting_signal = 0;

// The run's readers. At file scope, so that however the process ends by exit() the browsers are
// closed and their temporary files removed; an interrupted run clears it itself.
std::vector<std::unique_ptr<tes::DocumentReader>> owned_readers;

extern "C" void on_signal(int signal_number) { interrupting_signal = signal_number; }

[[noreturn]] void usage_error(std::string_view message) {
  report_output::fail(fmt::format("t2_explore: {}\n{}\n(t2_explore --help explains every option)", message, USAGE),
                      USAGE_STATUS);
}

[[noreturn]] void failure(std::string_view message) {
  report_output::fail(fmt::format("t2_explore: {}", message), FAILURE_STATUS);
}

// Standard output, flushed at once; a write error (a reader that went away) is a failure.
void print_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    const int error = errno;
    failure(fmt::format("failed printing to stdout: {}", std::strerror(error)));
  }
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// "1,4,8" -> {1, 4, 8}; every scale a number in (0, MAX_SCALE], none twice.
std::vector<float> parse_scales(const std::string& text) {
  std::vector<float> scales;
  for (const std::string& item : split_list(text)) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || error != std::errc() || end != item.data() + item.size() || !std::isfinite(value)) {
      usage_error(fmt::format("--scales: \"{}\" is not a number", item));
    }
    if (!(value > 0.0f && value <= MAX_SCALE)) {
      usage_error(fmt::format("--scales: {} is outside 0 < scale <= {}", item, tes::plain_float(MAX_SCALE)));
    }
    if (std::find(scales.begin(), scales.end(), value) != scales.end()) {
      usage_error(fmt::format("--scales: {} is given twice", item));
    }
    scales.push_back(value);
  }
  return scales;
}

// Names from a fixed set, none twice, in the order given.
template <class T, class FromName>
std::vector<T> parse_names(std::string_view option, const std::string& text, FromName from_name,
                           std::string_view known) {
  std::vector<T> out;
  for (const std::string& item : split_list(text)) {
    const std::optional<T> value = from_name(item);
    if (!value) usage_error(fmt::format("{}: unknown \"{}\" (known: {})", option, item, known));
    if (std::find(out.begin(), out.end(), *value) != out.end()) {
      usage_error(fmt::format("{}: {} is given twice", option, item));
    }
    out.push_back(*value);
  }
  return out;
}

struct CommandLine {
  std::string drawlist = QF_DRAWLIST_PATH;
  std::string font;
  std::vector<float> scales;
  std::vector<tes::Pin> modes;
  std::vector<browser_driver::EngineKind> browsers;
  fs::path out;
};

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  std::string scales = "1,4,8";
  std::string modes = "free,pinned,glyphs";
  std::string browsers;
  std::string out;
  CLI::App app("Which glyphs move when the painter's text is exported as SVG text, by how much and why; "
               "writes DIR/drift.json and DIR/documents/, and prints a summary.",
               "t2_explore");
  app.footer(
      "DIR is built in a hidden folder beside it and replaces an existing DIR (empty, or an earlier run's) only "
      "when the run succeeds.\nExit status: 0 done; 1 a draw list or font that cannot be read, or a failed run; 2 a "
      "bad command line.");
  app.add_option("--drawlist", line.drawlist, "The recorded draw list whose labels are measured")
      ->type_name("FILE")
      ->default_str(line.drawlist);
  app.add_option("--font", line.font,
                 "A TrueType or OpenType font for the painter, the documents and the reader (default: the embedded "
                 "Roboto)")
      ->type_name("FILE");
  app.add_option("--scales", scales, "Display scales in pixels per point, comma-separated")
      ->type_name("LIST")
      ->default_str(scales);
  app.add_option("--modes", modes, "Export modes (free, pinned, glyphs), comma-separated")
      ->type_name("LIST")
      ->default_str(modes);
  app.add_option("--browsers", browsers,
                 "Browser engines measured beside the SVG reader (chromium, firefox, webkit), comma-separated, each "
                 "with the font as its only font")
      ->type_name("LIST");
  app.add_option("--out", out, "The folder to write; replaced only by a run that succeeds")
      ->type_name("DIR")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    print_out(app.help());
    std::exit(0);
  } catch (const CLI::ParseError& error) {
    usage_error(error.what());
  }

  line.scales = parse_scales(scales);
  line.modes = parse_names<tes::Pin>("--modes", modes, tes::mode_from_name, "free, pinned, glyphs");
  if (!browsers.empty()) {
    line.browsers = parse_names<browser_driver::EngineKind>("--browsers", browsers, browser_driver::engine_from_key,
                                                            "chromium, firefox, webkit");
  }
  if (out.empty()) usage_error("--out: the folder name is empty");
  line.out = fs::path(out);
  if (!line.out.has_filename()) line.out = line.out.parent_path();  // "out/" -> "out"
  return line;
}

// An existing DIR must be a folder that is empty or holds an earlier run, and its parent must
// exist, before anything is done.
void check_out_dir(const fs::path& out) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(out, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) usage_error(fmt::format("--out {}: exists and is not a folder", out.string()));
    if (!fs::is_empty(out, error) && !fs::exists(out / "drift.json", error)) {
      usage_error(fmt::format("--out {}: holds other files than an earlier run's (no drift.json); not replaced",
                              out.string()));
    }
    return;
  }
  const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
  if (!fs::is_directory(parent, error)) usage_error(fmt::format("--out {}: no folder {}", out.string(), parent.string()));
}

// The hidden folder a run is built in, beside DIR; removed when it goes out of scope unless it
// was put in place.
class BuildFolder {
 public:
  explicit BuildFolder(const fs::path& out) : out_(out) {
    const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::string pattern = (parent / ("." + out.filename().string() + ".t2_explore-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      const int error = errno;
      failure(fmt::format("cannot create a folder beside {}: {}", out.string(), std::strerror(error)));
    }
    path_ = pattern;
    // mkdtemp makes the folder private; DIR gets the mode any new folder would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0777 & ~mask);
  }
  ~BuildFolder() { remove(); }
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;

  const fs::path& path() const { return path_; }

  void remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    path_.clear();
  }

  // Puts the folder in DIR's place; an earlier DIR is swapped out in one step and then removed.
  // Returns the system's reason on failure, with DIR as it was.
  std::string put_in_place() {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, out_.c_str(), RENAME_EXCHANGE) == 0) {
      remove();  // the earlier run, now at the hidden path
      return {};
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) return std::strerror(errno);
    // No DIR yet (or no exchange on this file system): a plain rename, which replaces only an
    // empty folder.
    if (std::rename(path_.c_str(), out_.c_str()) != 0) return std::strerror(errno);
    path_.clear();
    return {};
  }

 private:
  fs::path out_;
  fs::path path_;
};

// Progress on a terminal: one line, rewritten at most every 50 ms, and at every stage's start and
// end.
class ProgressLine {
 public:
  explicit ProgressLine(bool on) : on_(on) {}
  ~ProgressLine() { clear(); }

  bool operator()(const tes::Progress& p) {
    if (interrupting_signal != 0) return false;
    if (!on_) return true;
    read_done_ = p.done;
    read_total_ = p.total;
    const auto now = std::chrono::steady_clock::now();
    if (p.stage == last_stage_ && p.done != p.total && now - last_ < std::chrono::milliseconds(50)) return true;
    last_ = now;
    last_stage_ = p.stage;
    std::string text;
    switch (p.stage) {
      case tes::Progress::Stage::Layout: text = "laying out the labels, writing the documents"; break;
      case tes::Progress::Stage::Read: text = fmt::format("{} reading the documents", p.reader); break;
      case tes::Progress::Stage::Measure: text = "measuring"; break;
    }
    text += fmt::format(": {} of {} {}", p.done, p.total, p.stage == tes::Progress::Stage::Read ? "documents" : "scales");
    if (!p.item.empty()) text += fmt::format(" ({} done)", p.item);
    note(text);
    return true;
  }

  // What a browser reader is doing, with how far its documents are.
  void step(std::string_view text) {
    if (on_) note(fmt::format("{} ({} of {} documents done)", text, read_done_, read_total_));
  }

  void note(std::string_view text) {
    if (!on_) return;
    fmt::print(stderr, "\r\033[K{}", text);
    std::fflush(stderr);
    shown_ = true;
  }

  void clear() {
    if (!shown_) return;
    fmt::print(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  bool on_;
  bool shown_ = false;
  std::size_t read_done_ = 0;
  std::size_t read_total_ = 0;
  std::chrono::steady_clock::time_point last_{};
  std::optional<tes::Progress::Stage> last_stage_;
};

// Now, as the report page states it: "2025-05-04 14:03 UTC".
std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

// Ends the process by the signal that interrupted it, once the hidden folder is gone.
[[noreturn]] void die_of_signal(BuildFolder& folder, ProgressLine& progress, const fs::path& out) {
  const int signal_number = interrupting_signal;
  owned_readers.clear();
  folder.remove();
  progress.clear();
  fmt::print(stderr, "t2_explore: interrupted; {} is as it was\n", out.string());
  std::fflush(stderr);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  tes::keep_freed_memory();
  std::signal(SIGPIPE, SIG_IGN);
  const CommandLine line = parse_command_line(argc, argv);
  check_out_dir(line.out);

  // Readers: the SVG reader first, then the browser engines asked for (started at their first
  // document, telling the progress line what they do: a browser's first page load can be slow).
  ProgressLine progress(::isatty(STDERR_FILENO) == 1);
  tes::FontData font = tes::FontData::embedded();
  if (!line.font.empty()) {
    tes::FontData::Result loaded = tes::FontData::from_file(line.font);
    if (!loaded.ok()) failure(loaded.error);
    font = std::move(*loaded.font);
  }
  owned_readers.push_back(std::make_unique<tes::SvgDocumentReader>(font));
  for (const browser_driver::EngineKind engine : line.browsers) {
    owned_readers.push_back(
        tes::browser_reader(engine, font, [&progress](std::string_view step) { progress.step(step); }));
  }
  std::vector<tes::DocumentReader*> readers;
  for (const auto& reader : owned_readers) readers.push_back(reader.get());

  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, on_signal);

  progress.note(fmt::format("reading {}", line.drawlist));
  const tes::LabelsResult labels = tes::labels_from(line.drawlist);
  if (!labels.ok()) {
    progress.clear();
    failure(labels.error);
  }

  BuildFolder folder(line.out);
  const fs::path documents = folder.path() / "documents";
  std::error_code error;
  if (!fs::create_directory(documents, error)) {
    failure(fmt::format("cannot create {}: {}", documents.string(), error.message()));
  }
  tes::ExploreSettings settings;
  settings.scales = line.scales;
  settings.modes = line.modes;
  settings.font = font;
  settings.documents_dir = documents.string();
  const tes::ExploreResult run =
      tes::explore(labels.labels, settings, readers, [&](const tes::Progress& p) { return progress(p); });
  if (interrupting_signal != 0) die_of_signal(folder, progress, line.out);
  if (!run.ok()) {
    folder.remove();
    progress.clear();
    failure(run.error);
  }

  progress.note("writing drift.json and index.html");
  // The page is made while drift.json is.
  std::future<tes::ReportPage> page_made = std::async(std::launch::async, [&] {
    return tes::report_page(run.exploration, {line.drawlist, labels.labels.size(), line.font, &font, utc_now()});
  });
  const std::vector<std::string> json =
      tes::drift_json_pieces(run.exploration, {line.drawlist, labels.labels.size(), line.font, &font, &settings});
  std::size_t json_bytes = 0;
  for (const std::string& piece : json) json_bytes += piece.size();
  const fs::path json_path = folder.path() / "drift.json";
  const std::string json_error = tes::write_whole_file(json_path.string(), json);
  // The page's thread reads the run: it ends before anything else does.
  const tes::ReportPage page = page_made.get();
  if (!json_error.empty()) {
    folder.remove();
    progress.clear();
    failure(fmt::format("cannot write {}: {}", json_path.string(), json_error));
  }
  if (interrupting_signal != 0) die_of_signal(folder, progress, line.out);

  const fs::path page_path = folder.path() / "index.html";
  if (!page.ok()) {
    folder.remove();
    progress.clear();
    failure(page.error);
  }
  if (const std::string write_error = tes::write_whole_file(page_path.string(), page.html); !write_error.empty()) {
    folder.remove();
    progress.clear();
    failure(fmt::format("cannot write {}: {}", page_path.string(), write_error));
  }
  if (interrupting_signal != 0) die_of_signal(folder, progress, line.out);
  if (const std::string put_error = folder.put_in_place(); !put_error.empty()) {
    folder.remove();
    progress.clear();
    failure(fmt::format("cannot put the run in place as {}: {}", line.out.string(), put_error));
  }
  progress.clear();

  print_out(fmt::format("t2_explore: {} labels from {}, font {}{}, readers {}\n", labels.labels.size(), line.drawlist,
                        font.family(), line.font.empty() ? " (embedded)" : "", fmt::join(run.exploration.readers, ", ")));
  print_out(tes::explore_text(run.exploration));
  print_out(fmt::format("wrote {}: drift.json ({:.2f} MB), index.html ({:.2f} MB), documents/ ({} files)\n",
                        line.out.string(), static_cast<double>(json_bytes) / 1e6,
                        static_cast<double>(page.html.size()) / 1e6, run.exploration.scales.size() * line.modes.size()));
  // The process ends here: returning would free the run's hundreds of thousands of small blocks
  // one by one first, for nothing.
  std::exit(0);
}
