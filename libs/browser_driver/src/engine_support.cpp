/*
 * Supports an engine around its protocol: the work directory and environment before a launch,
 * wake-ups while waiting for the browser, then the reading of replies and the wording of failures.
 * An evaluation makes a round trip: evaluation_script wraps the expression, reply_value cuts the
 * result out of the reply, and evaluation_result turns it into a string or a diagnostic. The
 * diagnostic helpers extend a message and pass it on, so the order of calls sets the order of its
 * parts. No state is kept between calls.
 */
#include "engine_support.hpp"

#include <sys/inotify.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "descriptor_wait.hpp"
#include "json_text.hpp"

namespace browser_driver {
namespace {

// How much of the browser's own output a diagnostic quotes.
constexpr std::size_t LOG_LINES = 3;

// Without a line break find() gives npos, and substr() then keeps the whole text.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

Result<std::array<UniqueFd, 2>> socket_pair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    const int code = errno;
    return Diagnostic{Failure::System, fmt::format("cannot make a socket pair: {}", std::strerror(code))};
  }
  return std::array<UniqueFd, 2>{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Tells the caller nothing about why it woke: an exit, a change, the time and a failed poll() look
// alike, so the caller has to check its condition and the process again.
void wait_for_change(const Process& process, const Recheck& recheck, Deadline until) {
  // poll() skips a negative descriptor and leaves its revents 0, so a Recheck without one waits
  // for the exit or `until` alone.
  pollfd fds[2] = {{process.exit_descriptor(), POLLIN, 0}, {recheck.fd, POLLIN, 0}};
  if (wait_for_any(fds, until) <= 0 || fds[1].revents == 0) return;
  char events[4096];
  // Drains all queued events, or the next poll() would return at once for old ones. The descriptor
  // must be non-blocking: the loop ends when a read finds nothing more.
  while (::read(recheck.fd, events, sizeof events) > 0) {
  }
}

Result<UniqueFd> watch_directory(const std::filesystem::path& dir) {
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // Watches for a finished write or a move into place, not for creation, which would wake the
  // waiter while the file may still be empty.
  if (!fd || ::inotify_add_watch(fd.get(), dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    // Saved before the message is built, since that work may overwrite errno.
    const int code = errno;
    return Diagnostic{Failure::System, fmt::format("cannot watch {}: {}", dir.string(), std::strerror(code))};
  }
  return fd;
}

// On failure the engine is destroyed with the parameter, and just the diagnostic reaches the
// caller.
Result<std::unique_ptr<Engine>> started(std::unique_ptr<Engine> engine, Status start, std::string_view program) {
  if (start) return engine;
  Diagnostic d = start.diagnostic();
  d.message = fmt::format("{} did not start: {}", program, d.message);
  return d;
}

Diagnostic browser_closed() { return {Failure::Exited, "the browser was closed"}; }

Diagnostic in_context(const std::filesystem::path& file, Diagnostic d) {
  d.message = fmt::format("{}: {}{}", file.string(), d.failure == Failure::Timeout ? "did not load: " : "", d.message);
  return d;
}

std::string navigation_params(const std::filesystem::path& path) {
  return fmt::format(R"({{"url":{}}})", json_quoted(file_url(path)));
}

Diagnostic unexpected_reply(std::string_view command, const json_reader::Reader& r) {
  return {Failure::Protocol, fmt::format("{}: unexpected reply: {}", command, r.error())};
}

// A lost connection can be noticed before the process has ended, hence the short wait for its
// status. The log is read after it, so that output written while going down is included.
Diagnostic gone_during(Diagnostic d, std::string_view what, Process& process, const std::filesystem::path& log) {
  using namespace std::chrono_literals;
  d.message = fmt::format("{} during {}", d.message, what);
  if (const std::optional<int> status = process.wait(deadline_after(2s))) {
    d.message += fmt::format("; it {}", describe_wait_status(*status));
  }
  return with_log_tail(std::move(d), log);
}

Status await_quit(Process& process, std::chrono::milliseconds timeout) {
  // The status is taken before the kill, so a browser that had to be killed counts as a timeout
  // and not as a normal exit.
  const std::optional<int> status = process.wait(deadline_after(timeout));
  process.kill();
  if (!status) return Diagnostic{Failure::Timeout, "the browser did not quit in time and was killed"};
  return success();
}

Result<TempDir> make_work_dir(std::initializer_list<std::string_view> subdirectories) {
  Result<TempDir> work = TempDir::create("browser-driver-");
  if (!work) return work.diagnostic();
  std::error_code error;
  for (const std::string_view sub : subdirectories) {
    const std::filesystem::path path = work->path() / sub;
    // Makes one level at a time, so a nested name needs its parent listed before it.
    if (!std::filesystem::create_directory(path, error)) {
      return Diagnostic{Failure::System, fmt::format("cannot make {}: {}", path.string(), error.message())};
    }
  }
  return work;
}

std::vector<std::string> home_environment(const std::filesystem::path& home) {
  const std::string h = home.string();
  return {"HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config", "XDG_CACHE_HOME=" + h + "/.cache",
          "XDG_DATA_HOME=" + h + "/.local/share"};
}

// Expects an absolute path, as existing_document gives: its leading "/" becomes the third slash.
std::string file_url(const std::filesystem::path& path) {
  std::string url = "file://";
  for (const char c : path.string()) {
    // Unsigned, so that bytes from 0x80 up format as two hex digits: "é" in UTF-8 becomes
    // "%C3%A9". A literal "%" becomes "%25" and is not taken for an escape.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      url.push_back(c);
    } else {
      url += fmt::format("%{:02X}", b);
    }
  }
  return url;
}

Result<std::filesystem::path> existing_document(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(file, error);
  // Follows symbolic links and turns down directories; the message names the file as the caller
  // gave it.
  if (error || !std::filesystem::is_regular_file(path, error)) {
    return Diagnostic{Failure::Page, fmt::format("{}: no such file", file.string())};
  }
  return path;
}

// A log that cannot be opened yields no lines and so an empty tail, which with_log_tail leaves
// out.
std::string log_tail(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.find("dbus") != std::string::npos) continue;
    lines.push_back(std::move(line));
    // Keeps a sliding window, so a long log never sits in memory whole: after lines a, b, c, d it
    // holds b, c, d.
    if (lines.size() > LOG_LINES) lines.erase(lines.begin());
  }
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : " | ") + line;
  return out;
}

Diagnostic with_log_tail(Diagnostic d, const std::filesystem::path& log) {
  if (const std::string tail = log_tail(log); !tail.empty()) d.message += fmt::format("; it said: {}", tail);
  return d;
}

Diagnostic waited(Diagnostic d, std::chrono::milliseconds timeout) {
  d.message += fmt::format(" (waited {} s)", std::chrono::duration<double>(timeout).count());
  return d;
}

Diagnostic webdriver_error(std::string_view command, std::string_view error, std::string_view message) {
  const Failure failure = error == "timeout" || error == "script timeout" ? Failure::Timeout : Failure::Protocol;
  if (message.empty()) return {failure, fmt::format("{}: {}", command, error)};
  return {failure, fmt::format("{}: {}: {}", command, error, first_line(message))};
}

// A missing browserVersion is no error here and leaves `version` as it was.
bool read_capabilities(json_reader::Reader& r, std::string& version) {
  return read_object(r, [&](std::string_view key) {
    return key == "browserVersion" ? read_owned_string(r, version) : r.skip_value();
  });
}

Status opened_after_navigation(Engine& engine, const std::filesystem::path& file,
                               const Result<std::string>& navigated) {
  if (!navigated) {
    Diagnostic d = navigated.diagnostic();
    // Just the browser's own refusal is blamed on the page; a timeout or an exit keeps its kind.
    if (d.failure == Failure::Protocol) d.failure = Failure::Page;
    return in_context(file, std::move(d));
  }
  // The promise resolves to a FontFaceSet, which evaluation_result would reject as "object, not a
  // string"; mapping it to '' makes success a string.
  Result<std::string> fonts = engine.evaluate("document.fonts.ready.then(() => '')");
  if (!fonts) return in_context(file, fonts.diagnostic());
  return success();
}

bool read_webdriver_error(json_reader::Reader& r, Diagnostic& out, std::string_view command) {
  std::string error;
  std::string message;
  const bool ok = read_object(r, [&](std::string_view key) {
    if (key == "error") return read_owned_string(r, error);
    if (key == "message") return read_owned_string(r, message);
    return r.skip_value();
  });
  // `out` is written on success alone, so a malformed error object leaves the caller's diagnostic
  // untouched.
  if (ok && error.empty()) return r.fail("an error without its name");
  if (ok) out = webdriver_error(command, error, message);
  return ok;
}

// WebDriver passes the callback as the last argument. Evaluating inside then() turns a synchronous
// throw into a rejection and awaits a promise, so both end in one of the two handlers. The text
// must be a single expression, since it lands between parentheses. For 1+1 the callback gets
// {type: 'number'}, which evaluation_result reports as "the script gave number, not a string".
std::string evaluation_script(std::string_view expression) {
  // The line break ends a comment that the expression may close with.
  return fmt::format(R"JS(const done = arguments[arguments.length - 1];
Promise.resolve().then(() => ({}
)).then(value => done(typeof value === 'string' ? {{type: 'string', value}} : {{type: typeof value}}),
        error => done({{threw: String(error)}}));)JS",
                     expression);
}

Result<std::string> evaluation_result(std::string_view command, std::string_view value_json) {
  json_reader::Reader r(value_json);
  std::string type;
  std::string value;
  // Optional, so that an exception whose text is empty still counts as thrown.
  std::optional<std::string> threw;
  const bool ok = read_object(r,
                              [&](std::string_view key) {
                                if (key == "type") return read_owned_string(r, type);
                                if (key == "value") return read_owned_string(r, value);
                                if (key == "threw") return read_owned_string(r, threw.emplace());
                                return r.skip_value();
                              }) &&
                  r.finish();
  if (!ok) return unexpected_reply(command, r);
  // Checked before the type, because a thrown result carries none.
  if (threw) return Diagnostic{Failure::Script, fmt::format("the script threw: {}", first_line(*threw))};
  if (type != "string") return Diagnostic{Failure::Script, fmt::format("the script gave {}, not a string", type)};
  return value;
}

// The view returned is cut from `reply`, whose text must outlive it.
Result<std::string_view> reply_value(std::string_view command, std::string_view reply) {
  json_reader::Reader r(reply);
  std::string_view value;
  bool found = false;
  const bool ok = read_object(r,
                              [&](std::string_view key) {
                                if (key != "value") return r.skip_value();
                                // Tracks the key and not its content: {"value":null} succeeds with
                                // the text null, while {} is a protocol failure.
                                found = true;
                                return read_raw_value(r, reply, value);
                              }) &&
                  r.finish();
  if (ok && !found) {
    // Gives the reader an error to quote, as it parsed the reply without one.
    r.fail("no value");
    return unexpected_reply(command, r);
  }
  if (!ok) return unexpected_reply(command, r);
  return value;
}

}  // namespace browser_driver
