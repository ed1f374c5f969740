// t2_explore: which glyphs move when the painter's text is exported as SVG text, by how much and
// why, and which export keeps them in place. The companion of t2_drift, on the same library.
//
//   t2_explore [--drawlist FILE] [--samples] [--font FILE[#N]]... [--embed subset|whole]
//              [--scales 1,4,8] [--modes free,pinned,glyphs] [--browsers chromium,firefox,webkit]
//              [--tolerance PX] [--max-drift PX] [--timings FILE] --out DIR
//
// Writes DIR/drift.json (docs/drift_json.md), DIR/index.html with DIR/detail/ (the report page and
// the detail of its rows, report_page.hpp) and DIR/documents/*.svg and prints the summary. DIR is built in a hidden folder beside it and
// put in place only when the run succeeds; an existing DIR (empty, or an earlier run's: it holds
// drift.json) is replaced then, and left as it was otherwise. A DIR that is a symbolic link to a
// folder: that folder is replaced, the link stays. Hidden folders that killed runs left beside
// DIR are removed by the next run into DIR.
//
// Exit status: 0 done; 1 a draw list or font that cannot be read, or a failure of the run (one
// line on standard error); 2 a bad command line (a message and the usage); 3 with --max-drift PX,
// when no mode keeps every measured character within PX of the painter in every reader (one line
// naming the closest mode, its reader, row and character; DIR is written all the same); killed by
// the signal that interrupted it (SIGINT, SIGTERM, SIGHUP), after removing its hidden folder.

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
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
#include <map>
#include <memory>
#include <mutex>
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
#include "text_export_explorer/explore_json.hpp"
#include "text_export_explorer/explore_run.hpp"
#include "text_export_explorer/explore_text.hpp"
#include "text_export_explorer/explore_verdict.hpp"
#include "text_export_spike/font_data.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/read_text_file.hpp"
#include "text_export_explorer/readers.hpp"
#include "text_export_report_page/report_page.hpp"
#include "text_export_spike/text_forms.hpp"

#ifndef QF_DRAWLIST_PATH
#error "QF_DRAWLIST_PATH must name the draw list that the program reads by default"
#endif

namespace {

namespace tes = text_export_spike;
namespace fs = std::filesystem;

constexpr int FAILURE_STATUS = 1;
constexpr int USAGE_STATUS = 2;
constexpr int DRIFT_STATUS = 3;
constexpr std::string_view USAGE =
    "usage: t2_explore [--drawlist FILE] [--samples] [--font FILE[#N]]... [--embed subset|whole] [--scales 1,4,8] "
    "[--modes free,pinned,glyphs] [--browsers chromium,firefox,webkit] [--tolerance PX] [--max-drift PX] "
    "[--timings FILE] --out DIR";
// The painter makes its faces from 1 to 4096 device pixels and lays text of other sizes out at
// the nearest of these, which is another size than the label's: so its positions stop being
// those of the label below MIN_SCALE for text under 4 pt (4 x 0.25 = 1 px) and above MAX_SCALE for
// text over 64 pt (64 x 64 = 4096 px). Every draw list we know has its text between.
constexpr float MIN_SCALE = 0.25f;
constexpr float MAX_SCALE = 64.0f;
constexpr std::string_view SCALE_RANGE_REASON =
    "the painter makes no face under 1 or over 4096 device pixels, so out of this range text under 4 pt or over 64 "
    "pt would be laid out at another size than its own";
// At most this many scales in one run: each is a whole layout and a document per mode.
constexpr std::size_t MAX_SCALES = 32;
// How many labels that were not exported the terminal names.
constexpr std::size_t NOT_EXPORTED_SHOWN = 10;

volatile std::sig_atomic_t interrupting_signal = 0;

// --timings FILE: every step of the browser readers, with the seconds since the run started.
// Engines may tell their steps from several threads.
class StepLog {
 public:
  StepLog() = default;
  StepLog(const StepLog&) = delete;
  StepLog& operator=(const StepLog&) = delete;
  ~StepLog() {
    if (file_ != nullptr) std::fclose(file_);
  }

  // Starts the log in `path` (and its clock); the reason when it cannot be written.
  std::string open(const std::string& path) {
    start_ = std::chrono::steady_clock::now();
    file_ = std::fopen(path.c_str(), "we");
    if (file_ == nullptr) return std::strerror(errno);
    return {};
  }

  void step(std::string_view text) {
    if (file_ == nullptr) return;
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    const std::lock_guard lock(mutex_);
    fmt::print(file_, "{:.3f} {}\n", since.count(), text);
    std::fflush(file_);
  }

 private:
  std::chrono::steady_clock::time_point start_;
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

// Before owned_readers, so that it outlives the readers that tell it their steps.
StepLog step_log;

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

// "1,4,8" -> {1, 4, 8}; every scale a number in [MIN_SCALE, MAX_SCALE], none twice, at most
// MAX_SCALES of them.
std::vector<float> parse_scales(const std::string& text) {
  std::vector<float> scales;
  const std::vector<std::string> items = split_list(text);
  if (items.size() > MAX_SCALES) {
    usage_error(fmt::format("--scales: {} scales, at most {} in one run", items.size(), MAX_SCALES));
  }
  for (const std::string& item : items) {
    float value = 0.0f;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || error != std::errc() || end != item.data() + item.size() || !std::isfinite(value)) {
      usage_error(fmt::format("--scales: \"{}\" is not a number", item));
    }
    if (!(value >= MIN_SCALE && value <= MAX_SCALE)) {
      usage_error(fmt::format("--scales: {} is outside {} <= scale <= {}: {}", item, tes::plain_float(MIN_SCALE),
                              tes::plain_float(MAX_SCALE), SCALE_RANGE_REASON));
    }
    if (std::find(scales.begin(), scales.end(), value) != scales.end()) {
      usage_error(fmt::format("--scales: {} is given twice", item));
    }
    scales.push_back(value);
  }
  return scales;
}

// A distance in px: a finite number, 0 or more.
float parse_px(std::string_view option, const std::string& text) {
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0.0f) {
    usage_error(fmt::format("{}: \"{}\" is not a distance in px (a number, 0 or more)", option, text));
  }
  return value;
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
  // The samples follow the world list's labels (the default), as in t2_drift; another draw list's
  // only with --samples.
  tes::Samples samples = tes::Samples::Add;
  std::vector<std::string> fonts;  // as given, in fallback order; none: the embedded Roboto
  tes::Embed embed = tes::Embed::Subset;
  float tolerance = tes::DEFAULT_TOLERANCE;
  std::optional<float> max_drift;
  std::vector<float> scales;
  std::vector<tes::Pin> modes;
  std::vector<browser_driver::EngineKind> browsers;
  std::string timings;  // --timings FILE; empty: none
  fs::path out;          // as given, for messages
  fs::path out_folder;   // the folder replaced: `out`, or the folder a link named `out` points to
};

// The options as given, before they are checked.
struct GivenOptions {
  std::string scales = "1,4,8";
  std::string modes = "free,pinned,glyphs";
  std::string browsers;
  std::string out;
  bool samples = false;
  std::string embed = "subset";
  std::string tolerance = "0.5";
  std::string max_drift;
  CLI::Option* drawlist = nullptr;
  CLI::Option* max_drift_option = nullptr;  // to tell whether --drawlist was given
  CLI::Option* browsers_option = nullptr;
};

void add_options(CLI::App& app, CommandLine& line, GivenOptions& given) {
  app.footer(fmt::format(
      "DIR is built in a hidden folder beside it and replaces an existing DIR (empty, or an earlier run's) only "
      "when the run succeeds; when DIR is a symbolic link to a folder, that folder is replaced and the link stays. "
      "Hidden folders left beside DIR by killed runs are removed.\n"
      "Scales: {} to {} pixels per point ({}), at most {}.\n"
      "Exit status: 0 done; 1 a draw list or font that cannot be read, or a failed run; 2 a bad command line; 3 "
      "with --max-drift, no mode keeps every character within it (DIR is written all the same).",
      tes::plain_float(MIN_SCALE), tes::plain_float(MAX_SCALE), SCALE_RANGE_REASON, MAX_SCALES));
  given.drawlist = app.add_option("--drawlist", line.drawlist, "The recorded draw list whose labels are measured")
                       ->type_name("FILE")
                       ->default_str(line.drawlist);
  app.add_flag("--samples", given.samples,
               "Also measure the built-in sample labels and their wrap widths (always with the world list, the "
               "default)");
  app.add_option("--font", line.fonts,
                 "A TrueType or OpenType font (FILE#N: face N of a collection; \"embedded\": the embedded Roboto) for "
                 "the painter, the documents and every reader; given several times, a chain in fallback order "
                 "(default: the embedded Roboto)")
      ->type_name("FILE[#N]");
  app.add_option("--embed", given.embed,
                 "What each document carries of the fonts: subset (what its rows need) or whole")
      ->type_name("HOW")
      ->default_str(given.embed);
  app.add_option("--scales", given.scales, "Display scales in pixels per point, comma-separated")
      ->type_name("LIST")
      ->default_str(given.scales);
  app.add_option("--modes", given.modes, "Export modes (free, pinned, glyphs), comma-separated")
      ->type_name("LIST")
      ->default_str(given.modes);
  given.browsers_option = app.add_option("--browsers", given.browsers,
                                         "Browser engines measured beside the SVG reader (chromium, firefox, webkit), "
                                         "comma-separated, each with the run's fonts as its only fonts")
                              ->type_name("LIST");
  app.add_option("--tolerance", given.tolerance,
                 "The verdict recommends the export with the smallest documents that keeps every measured character "
                 "within PX of the painter in every reader")
      ->type_name("PX")
      ->default_str(given.tolerance);
  given.max_drift_option =
      app.add_option("--max-drift", given.max_drift,
                     "A check: exit status 3 when no mode keeps every measured character within PX in every reader")
          ->type_name("PX");
  app.add_option("--timings", line.timings,
                 "Writes every step of the browser engines to FILE, one line each: the seconds since the run "
                 "started, then the step (\"webkit: loading scale1_free.svg\"); for timing runs")
      ->type_name("FILE");
  app.add_option("--out", given.out, "The folder to write; replaced only by a run that succeeds")
      ->type_name("DIR")
      ->required();
}

// The options checked and turned into the command line's values; a bad one ends the process.
void check_options(CommandLine& line, const GivenOptions& given) {
  line.scales = parse_scales(given.scales);
  line.modes = parse_names<tes::Pin>("--modes", given.modes, tes::mode_from_name, "free, pinned, glyphs");
  const std::optional<tes::Embed> embed = tes::embed_from_name(given.embed);
  if (!embed) usage_error(fmt::format("--embed: unknown \"{}\" (known: subset, whole)", given.embed));
  line.embed = *embed;
  line.tolerance = parse_px("--tolerance", given.tolerance);
  if (given.max_drift_option->count() > 0) line.max_drift = parse_px("--max-drift", given.max_drift);
  if (given.browsers_option->count() > 0) {
    line.browsers = parse_names<browser_driver::EngineKind>("--browsers", given.browsers,
                                                            browser_driver::engine_from_key, "chromium, firefox, webkit");
  }
  // The world list, named or not, keeps t2_drift's labels: its own and the samples.
  std::error_code same_error;
  const bool world = given.drawlist->count() == 0 || fs::equivalent(line.drawlist, QF_DRAWLIST_PATH, same_error);
  line.samples = given.samples || world ? tes::Samples::Add : tes::Samples::Omit;
  if (given.out.empty()) usage_error("--out: the folder name is empty");
  line.out = fs::path(given.out);
  if (!line.out.has_filename()) line.out = line.out.parent_path();  // "out/" -> "out"
  line.out_folder = line.out;
}

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine line;
  GivenOptions given;
  CLI::App app("Which glyphs move when the painter's text is exported as SVG text, by how much and why; "
               "writes DIR/drift.json, DIR/index.html (the report page, with DIR/detail/) and DIR/documents/, and prints a "
               "summary.",
               "t2_explore");
  add_options(app, line, given);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    print_out(app.help());
    std::exit(0);
  } catch (const CLI::ParseError& error) {
    usage_error(error.what());
  }
  check_options(line, given);
  return line;
}

// Whether `folder` is the current folder or one that holds it: a run cannot replace the folder
// it runs in (the exchange fails, and the run's work would be lost at its very end).
bool holds_current_folder(const fs::path& folder) {
  std::error_code error;
  const fs::path target = fs::canonical(folder, error);
  const fs::path here = fs::current_path(error);
  if (target.empty() || here.empty()) return false;
  auto t = target.begin();
  auto h = here.begin();
  for (; t != target.end() && h != here.end(); ++t, ++h) {
    if (*t != *h) return false;
  }
  return t == target.end();
}

// Checks DIR before anything is done and returns the folder the run replaces: an existing DIR
// must be a folder (or a link to one) that is empty or holds an earlier run, and not hold the
// current folder; a new DIR's parent must exist.
fs::path check_out_dir(const fs::path& out) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(out, error);
  if (!fs::exists(status)) {
    const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
    if (!fs::is_directory(parent, error)) {
      usage_error(fmt::format("--out {}: no folder {}", out.string(), parent.string()));
    }
    return out;
  }
  fs::path folder = out;
  if (fs::is_symlink(status)) {
    if (!fs::is_directory(out, error)) {
      usage_error(fmt::format("--out {}: a symbolic link to no folder", out.string()));
    }
    folder = fs::canonical(out, error);
  } else if (!fs::is_directory(status)) {
    usage_error(fmt::format("--out {}: exists and is not a folder", out.string()));
  }
  if (holds_current_folder(folder)) {
    usage_error(fmt::format("--out {}: is the current folder or holds it; run from another folder", out.string()));
  }
  if (!fs::is_empty(folder, error) && !fs::exists(folder / "drift.json", error)) {
    usage_error(fmt::format("--out {}: holds other files than an earlier run's (no drift.json); not replaced",
                            out.string()));
  }
  return folder;
}

// The hidden folder a run is built in, beside DIR: ".DIR.t2_explore-XXXXXX". It is removed when
// it goes out of scope unless it was put in place. While the run lives it holds a lock on its
// folder, so that a later run can tell the folders of killed runs (whose lock went with them)
// from those of runs still at work, and remove only the first.
class BuildFolder {
 public:
  explicit BuildFolder(const fs::path& out) : out_(out) {
    const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
    const std::string prefix = "." + out.filename().string() + ".t2_explore-";
    remove_leftovers(parent, prefix);
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      const int error = errno;
      failure(fmt::format("cannot create a folder beside {}: {}", out.string(), std::strerror(error)));
    }
    path_ = pattern;
    lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
    // mkdtemp makes the folder private; DIR gets the mode any new folder would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0777 & ~mask);
  }
  ~BuildFolder() {
    remove();
    if (lock_ >= 0) ::close(lock_);
  }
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
  // Removes the build folders of earlier runs into DIR that no living run holds.
  static void remove_leftovers(const fs::path& parent, const std::string& prefix) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
      const std::string name = entry.path().filename().string();
      if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
      if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
      const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) fs::remove_all(entry.path(), error);
      ::close(fd);
    }
  }

  fs::path out_;
  fs::path path_;
  int lock_ = -1;
};

// Progress on a terminal: one line, rewritten at most every 50 ms, and at every stage's start and
// end. While a browser reads, the line tells its step; a browser starting meanwhile (on a thread of
// its reader) adds its own.
class ProgressLine {
 public:
  explicit ProgressLine(bool on) : on_(on) {}
  ~ProgressLine() { clear(); }

  bool operator()(const tes::Progress& p) {
    if (interrupting_signal != 0) return false;
    if (!on_) return true;
    const std::lock_guard lock(mutex_);
    read_done_ = p.done;
    read_total_ = p.total;
    reader_ = p.reader;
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
    show(text + other_steps());
    return true;
  }

  // What a browser reader is doing ("firefox: loading scale1_free.svg"): the one that reads, with
  // how far its documents are, and any other that is starting meanwhile.
  void step(std::string_view text) {
    if (!on_) return;
    const std::lock_guard lock(mutex_);
    const std::size_t colon = text.find(": ");
    const std::string engine(text.substr(0, colon));
    const std::string_view what = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 2);
    if (what == "ready" || what == "closed") {
      steps_.erase(engine);
    } else {
      steps_[engine] = std::string(text);
    }
    const auto reading = steps_.find(reader_);
    if (reading == steps_.end()) {
      if (!steps_.empty()) show(other_steps().substr(2));
      return;
    }
    show(fmt::format("{} ({} of {} documents done){}", reading->second, read_done_, read_total_, other_steps()));
  }

  void note(std::string_view text) {
    if (!on_) return;
    const std::lock_guard lock(mutex_);
    show(text);
  }

  void clear() {
    const std::lock_guard lock(mutex_);
    if (!shown_) return;
    fmt::print(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  // "; {step}" for every engine's step but the reading one's.
  std::string other_steps() const {
    std::string text;
    for (const auto& [engine, step] : steps_) {
      if (engine != reader_) text += fmt::format("; {}", step);
    }
    return text;
  }

  void show(std::string_view text) {
    fmt::print(stderr, "\r\033[K{}", text);
    std::fflush(stderr);
    shown_ = true;
  }

  bool on_;
  std::mutex mutex_;
  bool shown_ = false;
  std::size_t read_done_ = 0;
  std::size_t read_total_ = 0;
  std::string reader_;  // the reader whose documents are being read
  std::map<std::string, std::string> steps_;  // per engine still starting or reading, its last step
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

// The labels of the draw list (and the samples, as asked); a failure ends the process.
tes::LabelsResult read_labels(const CommandLine& line) {
  const tes::TextFileResult file = tes::read_file_bytes(line.drawlist);
  if (!file.ok()) failure(fmt::format("{}: {}", line.drawlist, file.error));
  if (file.text.find_first_not_of(" \t\r\n") == std::string::npos) {
    failure(fmt::format("{}: the file is empty; a draw list is a JSON array of operations ([] for none)", line.drawlist));
  }
  tes::LabelsResult labels = tes::labels_from_text(line.drawlist, file.text, line.samples);
  if (!labels.ok()) failure(labels.error);
  return labels;
}

// The name of the embedded Roboto where --font takes a file.
constexpr std::string_view EMBEDDED_FONT = "embedded";

// One --font: "embedded", a file, or FILE#N for face N of a collection (a file whose own name
// holds the "#N" is taken as it is). A failure ends the process.
tes::FontData run_font(const std::string& given) {
  std::error_code error;
  if (given == EMBEDDED_FONT && !fs::exists(given, error)) return tes::FontData::embedded();
  std::string file = given;
  unsigned face = 0;
  const std::size_t hash = given.rfind('#');
  if (hash != std::string::npos && !fs::exists(given, error)) {
    const std::string_view number = std::string_view(given).substr(hash + 1);
    const auto [end, parse_error] = std::from_chars(number.data(), number.data() + number.size(), face);
    if (number.empty() || parse_error != std::errc() || end != number.data() + number.size()) {
      failure(fmt::format("{}: no such file, and \"{}\" after # is no face number", given, number));
    }
    file = given.substr(0, hash);
  }
  tes::FontData::Result loaded = tes::FontData::from_file(file, face);
  if (!loaded.ok()) failure(hash != std::string::npos && file != given ? fmt::format("{}: {}", given, loaded.error.substr(file.size() + 2)) : loaded.error);
  return std::move(*loaded.font);
}

// The run's fonts: the embedded Roboto, or every --font in order; two of one family cannot be
// told apart by a document's font-family list, so they end the process.
tes::FontChain run_fonts(const CommandLine& line) {
  if (line.fonts.empty()) return {tes::FontData::embedded()};
  tes::FontChain chain;
  for (std::size_t i = 0; i < line.fonts.size(); ++i) {
    chain.push_back(run_font(line.fonts[i]));
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (chain[earlier].family() == chain[i].family()) {
        failure(fmt::format("--font {}: its family {} is that of --font {}; a document names its fonts by family and "
                            "cannot tell two of one family apart",
                            line.fonts[i], chain[i].family(), line.fonts[earlier]));
      }
    }
  }
  return chain;
}

// The fonts' files as the reports name them: as given, empty for the embedded Roboto.
std::vector<std::string> font_files(const CommandLine& line, const tes::FontChain& fonts) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    files.push_back(i < line.fonts.size() && fonts[i] != tes::FontData::embedded() ? line.fonts[i] : std::string());
  }
  return files;
}

// "3796 labels, 3561 from FILE and 235 samples" or "4 labels from FILE".
std::string labels_said(const tes::LabelsResult& labels, const std::string& drawlist) {
  const std::size_t samples = labels.labels.size() - labels.from_drawlist;
  if (samples == 0) return fmt::format("{} labels from {}", labels.labels.size(), drawlist);
  return fmt::format("{} labels, {} from {} and {} samples", labels.labels.size(), labels.from_drawlist, drawlist,
                     samples);
}

// Ends a failed run: the hidden folder goes, DIR stays as it was.
[[noreturn]] void fail_run(BuildFolder& folder, ProgressLine& progress, std::string_view message) {
  folder.remove();
  progress.clear();
  failure(message);
}

// The run's readers: the SVG reader first, then the browser engines asked for (started at their
// first document, telling the progress line what they do: a browser's first page load can be
// slow). Owned at file scope (owned_readers).
std::vector<tes::DocumentReader*> start_readers(const CommandLine& line, const tes::FontChain& fonts,
                                                ProgressLine& progress, StepLog& log) {
  owned_readers.push_back(std::make_unique<tes::SvgDocumentReader>(fonts));
  for (const browser_driver::EngineKind engine : line.browsers) {
    owned_readers.push_back(tes::browser_reader(engine, fonts, [&progress, &log](std::string_view step) {
      log.step(step);
      progress.step(step);
    }));
  }
  std::vector<tes::DocumentReader*> readers;
  for (const auto& reader : owned_readers) readers.push_back(reader.get());
  return readers;
}

// What a run wrote beside its documents.
struct WrittenFiles {
  std::size_t json_bytes = 0;
  tes::WrittenPage page;
};

// Writes drift.json and the report page (index.html, detail/) into the build folder, drift.json to
// its file as it is made (a large run's text is never held whole); the page is made while
// drift.json is. A failure ends the process with DIR as it was.
WrittenFiles write_reports(const tes::RunDescription& run, const tes::Exploration& exploration, BuildFolder& folder,
                           ProgressLine& progress) {
  progress.note("writing drift.json and index.html");
  std::future<tes::WrittenPage> page_made = std::async(
      std::launch::async, [&] { return tes::write_report_page(exploration, run, folder.path().string()); });
  WrittenFiles written;
  const fs::path json_path = folder.path() / "drift.json";
  tes::FileWriter json_file(json_path.string());
  tes::write_drift_json(exploration, run, [&](std::string_view piece) {
    written.json_bytes += piece.size();
    return json_file.write(piece);
  });
  const std::string json_error = json_file.close();
  // The page's thread reads the run: it ends before anything else does.
  written.page = page_made.get();
  if (!json_error.empty()) fail_run(folder, progress, fmt::format("cannot write {}: {}", json_path.string(), json_error));
  if (!written.page.ok()) fail_run(folder, progress, written.page.error);
  return written;
}

// With --max-drift: when no mode keeps every measured character within it in every reader, one
// line naming the closest mode's worst character, and status 3.
void check_max_drift(const tes::Exploration& exploration, float max_drift) {
  const tes::Verdict check = tes::verdict(exploration, max_drift);
  if (check.recommended || !check.closest) return;
  const tes::ModeVerdict& mode = check.modes[*check.closest];
  const tes::ReaderVerdict* worst = nullptr;  // the reader that puts a character furthest
  for (const tes::ReaderVerdict& reader : mode.readers) {
    if (reader.worst && (worst == nullptr || reader.worst->px > worst->worst->px)) worst = &reader;
  }
  std::string where;
  if (worst != nullptr) {
    const tes::WorstCharacter& w = *worst->worst;
    const tes::ExploreRow& row = exploration.scales[w.scale].rows[w.row];
    where = fmt::format(": closest {}, where {} puts char {} of {} at {} px (scale {}) {} px from the painter",
                        tes::mode_name(mode.mode), worst->reader, w.character, tes::quoted(row.text),
                        tes::plain_float(row.size), tes::plain_float(exploration.scales[w.scale].scale),
                        tes::fixed_float(w.px, 3));
  }
  report_output::fail(fmt::format("t2_explore: no mode keeps every measured character within {} px in every reader{}",
                                  tes::plain_float(max_drift), where),
                      DRIFT_STATUS);
}

}  // namespace

int main(int argc, char** argv) {
  tes::keep_freed_memory();
  std::signal(SIGPIPE, SIG_IGN);
  CommandLine line = parse_command_line(argc, argv);
  line.out_folder = check_out_dir(line.out);

  ProgressLine progress(::isatty(STDERR_FILENO) == 1);
  if (!line.timings.empty()) {
    if (const std::string error = step_log.open(line.timings); !error.empty()) {
      failure(fmt::format("--timings {}: {}", line.timings, error));
    }
  }
  const tes::FontChain fonts = run_fonts(line);
  const std::vector<tes::DocumentReader*> readers = start_readers(line, fonts, progress, step_log);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, on_signal);

  progress.note(fmt::format("reading {}", line.drawlist));
  const tes::LabelsResult labels = read_labels(line);

  // Every failure from here on leaves DIR as it was.
  BuildFolder folder(line.out_folder);
  const auto stop_if_interrupted = [&] {
    if (interrupting_signal != 0) die_of_signal(folder, progress, line.out);
  };
  const fs::path documents = folder.path() / "documents";
  if (std::error_code error; !fs::create_directory(documents, error)) {
    fail_run(folder, progress, fmt::format("cannot create {}: {}", documents.string(), error.message()));
  }
  tes::ExploreSettings settings;
  settings.scales = line.scales;
  settings.modes = line.modes;
  settings.fonts = fonts;
  settings.embed = line.embed;
  settings.documents_dir = documents.string();
  settings.label_operations = labels.operations;
  settings.keep_clusters = false;
  const tes::ExploreResult run =
      tes::explore(labels.labels, settings, readers, [&](const tes::Progress& p) { return progress(p); });
  stop_if_interrupted();
  if (!run.ok()) fail_run(folder, progress, run.error);
  const tes::RunDescription description{line.drawlist, labels.labels.size(), labels.from_drawlist,
                                        font_files(line, fonts), &settings, utc_now(), line.tolerance};
  const WrittenFiles written = write_reports(description, run.exploration, folder, progress);
  stop_if_interrupted();
  if (const std::string put_error = folder.put_in_place(); !put_error.empty()) {
    fail_run(folder, progress, fmt::format("cannot put the run in place as {}: {}", line.out.string(), put_error));
  }
  progress.clear();

  print_out(tes::verdict_text(tes::verdict(run.exploration, line.tolerance)));
  print_out(fmt::format("t2_explore: {}, readers {}\n", labels_said(labels, line.drawlist),
                        fmt::join(run.exploration.readers, ", ")));
  print_out(tes::fonts_text(run.exploration, description));
  print_out(tes::not_exported_text(run.exploration, NOT_EXPORTED_SHOWN));
  print_out(tes::explore_text(run.exploration));
  const std::string detail = written.page.detail_files == 0
                                 ? std::string()
                                 : fmt::format(", detail/ ({} files, {:.2f} MB)", written.page.detail_files,
                                               static_cast<double>(written.page.detail_bytes) / 1e6);
  print_out(fmt::format("wrote {}: drift.json ({:.2f} MB), index.html ({:.2f} MB){}, documents/ ({} files)\n",
                        line.out.string(), static_cast<double>(written.json_bytes) / 1e6,
                        static_cast<double>(written.page.page_bytes) / 1e6, detail,
                        run.exploration.scales.size() * line.modes.size()));
  if (line.max_drift) check_max_drift(run.exploration, *line.max_drift);
  // The process ends here: returning would free the run's hundreds of thousands of small blocks
  // one by one first, for nothing.
  std::exit(0);
}
