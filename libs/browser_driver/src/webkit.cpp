// WebKitGTK over its WebDriver: WebKitWebDriver listens for HTTP on a loopback port that the
// kernel picks for it (--port=0; we read it back from /proc, loopback.hpp) and starts
// MiniBrowser --automation for the session. MiniBrowser cannot run without a display, so each
// engine starts a virtual X server of its own: Xvfb picks a free display number and writes it to
// a descriptor (-displayfd) once clients may connect. It listens on the abstract local socket
// alone and takes no lock file, so that nothing of it is left in the file system when it is
// killed.
//
// The browser's processes inherit the driver's environment: the private font setup, HOME and
// XDG directories in the engine's temporary directory, the display, and no accessibility bus.
// evaluate runs the expression through POST /execute/async (evaluation_script in
// engine_support.hpp). The engine cannot tell which fonts drew the text.
//
// How WebKitGTK 2.50 lays the text out, with the font setup's font alone:
// - every advance is a whole pixel, whatever the setup's hinting (none, slight and full give the
//   same positions).
// - the characters of a ligature get the widths of their own glyphs at spread positions, and
//   textLength moves them apart like separate characters.
// - right-to-left text is drawn and measured left to right, whether the font has its glyphs or
//   not, and under unicode-bidi: bidi-override too.
// - textLength on a row that mixes directions stretches each direction's run over the whole
//   length on its own, so that such a row ends far beyond it.
// - a character the font lacks is the font's .notdef, its advance rounded to whole pixels.
//
// Loading a document with thousands of text elements while its web font is still loading is
// slow: the web process looks up fallback fonts in fontconfig for character after character
// until the face has come. Once the face is in the memory cache (any document with the same
// @font-face opened before), such a document opens without those look-ups.

#include <array>

#include <fmt/format.h>

#include "browser_driver/unique_fd.hpp"
#include "browser_driver/process.hpp"
#include "engine_support.hpp"
#include "engines.hpp"
#include "json_reader/reader.hpp"
#include "json_text.hpp"
#include "loopback.hpp"

namespace browser_driver {
namespace {

constexpr std::string_view DEFAULT_PROGRAM = "WebKitWebDriver";
constexpr std::string_view DISPLAY_PROGRAM = "Xvfb";
constexpr std::array<std::string_view, 10> DISPLAY_FLAGS = {
    "-displayfd", "3", "-nolisten", "tcp", "-nolisten", "unix", "-nolock", "-screen", "0", "1280x1024x24"};
constexpr int DISPLAY_FD = 3;
// The display is ours, not the browser's: its start does not count against Timeouts::start.
constexpr std::chrono::milliseconds DISPLAY_TIMEOUT{10'000};
// Where Debian and others install the browser that the driver starts, per architecture.
constexpr std::array<std::string_view, 2> LIBRARY_DIRS = {"/usr/lib", "/usr/libexec"};
constexpr std::array<std::string_view, 3> API_DIRS = {"webkit2gtk-4.1", "webkit2gtk-4.0", "webkitgtk-6.0"};
// Replies beyond the browser's own timeouts come this much later at the most.
constexpr std::chrono::milliseconds GRACE{5'000};

// The first MiniBrowser under {library dir}/{api dir} or {library dir}/{triplet}/{api dir}.
std::optional<std::filesystem::path> find_mini_browser() {
  std::error_code error;
  for (const std::string_view base : LIBRARY_DIRS) {
    std::vector<std::filesystem::path> dirs{base};
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
      if (entry.is_directory(error)) dirs.push_back(entry.path());
    }
    for (const auto& dir : dirs) {
      for (const std::string_view api : API_DIRS) {
        const std::filesystem::path candidate = dir / api / "MiniBrowser";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      }
    }
  }
  return std::nullopt;
}

struct Display {
  Process server;
  std::string name;  // ":3"
};

// A virtual X server, once it takes clients.
Result<Display> start_display(const std::filesystem::path& log, std::chrono::milliseconds timeout) {
  Result<std::array<UniqueFd, 2>> pair = socket_pair();
  if (!pair) return pair.diagnostic();
  const UniqueFd ours = std::move((*pair)[0]);
  UniqueFd theirs = std::move((*pair)[1]);
  SpawnOptions spawn;
  spawn.executable = DISPLAY_PROGRAM;
  spawn.arguments.assign(DISPLAY_FLAGS.begin(), DISPLAY_FLAGS.end());
  spawn.descriptors = {{theirs.get(), DISPLAY_FD}};
  spawn.output = log;
  Result<Process> server = Process::spawn(spawn);
  if (!server) return server.diagnostic();
  theirs.reset();
  // "3\n"
  const Deadline deadline = deadline_after(timeout);
  ReadBuffer number;
  while (number.data().find('\n') == std::string_view::npos) {
    Result<bool> more = receive_some(ours.get(), number, deadline);
    if (more && *more) continue;
    // The end of the stream: it quit (or closed the descriptor) before it named a display.
    const bool ended = more.ok();
    Diagnostic d = ended ? Diagnostic{Failure::Exited, "Xvfb did not start"} : more.diagnostic();
    if (d.failure == Failure::Timeout) d = waited({Failure::Timeout, "Xvfb did not start: no display number"}, timeout);
    if (const std::optional<int> status = ended ? server->wait(deadline_after(std::chrono::seconds(2))) : std::nullopt) {
      d.message = fmt::format("Xvfb did not start: it {}", describe_wait_status(*status));
    }
    return with_log_tail(std::move(d), log);
  }
  return Display{std::move(*server), fmt::format(":{}", number.data().substr(0, number.data().find('\n')))};
}

class WebKitEngine final : public Engine {
 public:
  WebKitEngine(TempDir work, Display display, Process driver, Timeouts timeouts)
      : work_(std::move(work)), display_(std::move(display)), driver_(std::move(driver)), timeouts_(timeouts) {}
  ~WebKitEngine() override { static_cast<void>(close()); }

  Status start(const std::filesystem::path& browser) {
    using namespace std::chrono_literals;
    const auto start = Clock::now();
    Result<std::uint16_t> port = driver_port();
    if (!port) return with_log_tail(port.diagnostic(), log_path());
    port_ = *port;
    const auto left = timeouts_.start - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return new_session(browser, std::max(left, 1000ms));
  }

  const std::string& version() const override { return version_; }

  Status open(const std::filesystem::path& file) override {
    Result<std::filesystem::path> path = existing_document(file);
    if (!path) return path.diagnostic();
    return opened_after_navigation(*this, file, command("POST", "/url", navigation_params(*path), timeouts_.load));
  }

  Result<std::string> evaluate(std::string_view script) override {
    Result<std::string> value =
        command("POST", "/execute/async",
                fmt::format(R"({{"script":{},"args":[]}})", json_quoted(evaluation_script(script))), timeouts_.script);
    if (!value) return value.diagnostic();
    return evaluation_result("POST /execute/async", *value);
  }

  Result<std::vector<ElementFonts>> fonts_used(std::string_view) override {
    if (closed_) return browser_closed();
    return Diagnostic{Failure::Unsupported, "WebKitGTK cannot tell which fonts drew the text"};
  }

  Status close() override {
    if (closed_) return success();
    Status status = success();
    if (!session_.empty()) {
      Result<std::string> deleted = command("DELETE", "", "", timeouts_.close);
      if (!deleted) status = deleted.diagnostic();
    }
    closed_ = true;
    driver_.kill();
    display_.server.kill();
    return status;
  }

 private:
  // One request to the session ("" is the session itself, "/url" one of its parts; before there
  // is one, "/session"): the raw JSON of the reply's value, or what went wrong, with the
  // driver's state and last words added.
  Result<std::string> command(std::string_view method, std::string_view part, std::string_view body,
                              std::chrono::milliseconds timeout) {
    if (closed_) return browser_closed();
    const std::string path = session_.empty() ? std::string(part) : fmt::format("/session/{}{}", session_, part);
    const std::string name = fmt::format("{} {}", method, session_.empty() ? part : (part.empty() ? "/session" : part));
    Result<HttpResponse> response = http_request(port_, method, path, body, deadline_after(timeout + GRACE));
    if (!response) {
      Diagnostic d = response.diagnostic();
      d.message = fmt::format("{}: {}", name, d.message);
      if (d.failure == Failure::Timeout) return waited(std::move(d), timeout);
      return with_last_words(std::move(d));
    }
    Result<std::string_view> value = reply_value(name, response->body);
    if (response->status != 200) {
      Diagnostic d{Failure::Protocol, fmt::format("{}: HTTP status {}", name, response->status)};
      if (value) {
        json_reader::Reader r(*value);
        Diagnostic error;
        if (read_webdriver_error(r, error, name)) d = std::move(error);
      }
      if (d.failure == Failure::Timeout) return waited(std::move(d), timeout);
      return d;
    }
    if (!value) return value.diagnostic();
    return std::string(*value);
  }

  // The port the driver was given by the kernel (it was started with port 0), once it listens.
  // Nothing tells when that is: its sockets are looked at every 10 ms, and its exit ends the wait
  // at once.
  Result<std::uint16_t> driver_port() {
    using namespace std::chrono_literals;
    return poll_until<std::uint16_t>(
        driver_, "no WebDriver port", timeouts_.start,
        [&]() -> std::optional<Result<std::uint16_t>> {
          if (std::optional<std::uint16_t> port = listening_port(driver_.pid())) return *port;
          return std::nullopt;
        },
        Recheck{-1, 10ms});
  }

  // A session of MiniBrowser, with the page timeouts of ours: its id and the browser's version.
  Status new_session(const std::filesystem::path& browser, std::chrono::milliseconds timeout) {
    const std::string capabilities = fmt::format(
        R"({{"capabilities":{{"alwaysMatch":{{"webkitgtk:browserOptions":{{"binary":{},"args":["--automation"]}},)"
        R"("timeouts":{{"script":{},"pageLoad":{}}}}}}}}})",
        json_quoted(browser.string()), timeouts_.script.count(), timeouts_.load.count());
    Result<std::string> session = command("POST", "/session", capabilities, timeout);
    if (!session) return session.diagnostic();
    json_reader::Reader r(*session);
    std::string browser_version;
    const bool ok = read_object(r,
                                [&](std::string_view key) {
                                  if (key == "sessionId") return read_owned_string(r, session_);
                                  if (key == "capabilities") return read_capabilities(r, browser_version);
                                  return r.skip_value();
                                }) &&
                    r.finish();
    if (!ok) return unexpected_reply("POST /session", r);
    if (session_.empty()) return Diagnostic{Failure::Protocol, "POST /session: unexpected reply: no sessionId"};
    version_ = "WebKitGTK/" + browser_version;
    return success();
  }

  // A connection that failed because the driver is gone reads Failure::Exited, with how it ended;
  // that and a timeout get what it said last.
  Diagnostic with_last_words(Diagnostic d) {
    using namespace std::chrono_literals;
    if (d.failure == Failure::System || d.failure == Failure::Exited) {
      if (const std::optional<int> status = driver_.wait(deadline_after(d.failure == Failure::Exited ? 2s : 0s))) {
        d.failure = Failure::Exited;
        d.message += fmt::format("; it {}", describe_wait_status(*status));
        closed_ = true;
      }
    }
    if (d.failure != Failure::Exited && d.failure != Failure::Timeout) return d;
    return with_log_tail(std::move(d), log_path());
  }

  std::filesystem::path log_path() const { return work_.path() / "browser.log"; }

  // Destroyed last to first: the browser and its driver are killed, then the display, then
  // the files go.
  TempDir work_;
  Display display_;
  Process driver_;
  std::uint16_t port_ = 0;
  Timeouts timeouts_;
  std::string version_;
  std::string session_;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<Engine>> launch_webkit(const LaunchOptions& options) {
  const std::string program = options.executable.empty() ? std::string(DEFAULT_PROGRAM) : options.executable;
  if (!find_program(program)) return Diagnostic{Failure::NoBrowser, fmt::format("no program `{}` on PATH", program)};
  const std::optional<std::filesystem::path> browser = find_mini_browser();
  if (!browser) {
    return Diagnostic{Failure::NoBrowser, "no MiniBrowser of WebKitGTK under /usr/lib or /usr/libexec"};
  }
  Result<TempDir> work = make_work_dir({"home"});
  if (!work) return work.diagnostic();
  const std::filesystem::path root = work->path();
  Result<Display> display = start_display(root / "display.log", DISPLAY_TIMEOUT);
  if (!display) return display.diagnostic();
  SpawnOptions spawn;
  spawn.executable = program;
  // The kernel picks a free port at the driver's own bind, and start() reads it back: no other
  // program can take it in between.
  spawn.arguments = {"--port=0"};
  spawn.environment = home_environment(root / "home");
  spawn.environment.insert(spawn.environment.end(),
                           {"DISPLAY=" + display->name, "NO_AT_BRIDGE=1", "GTK_A11Y=none", "GDK_BACKEND=x11"});
  spawn.environment.insert(spawn.environment.end(), options.environment.begin(), options.environment.end());
  spawn.output = root / "browser.log";
  Result<Process> driver = Process::spawn(spawn);
  if (!driver) return driver.diagnostic();

  auto engine =
      std::make_unique<WebKitEngine>(std::move(*work), std::move(*display), std::move(*driver), options.timeouts);
  Status start = engine->start(*browser);
  return started(std::move(engine), std::move(start), program);
}

}  // namespace browser_driver
