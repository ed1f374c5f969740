#pragma once
// What the engines share: the browser's private directory and environment, file URLs, the last
// words of a browser's log, the diagnostics of a start, a page, a reply or a browser gone, and the
// WebDriver side of Firefox and WebKit (their error replies, the new session's reply, opening a
// document and the wrapper that runs Engine::evaluate's expression).

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_driver/engine.hpp"
#include "browser_driver/process.hpp"
#include "browser_driver/result.hpp"
#include "browser_driver/temp_dir.hpp"
#include "json_reader/reader.hpp"
#include "browser_driver/unique_fd.hpp"

namespace browser_driver {

// A fresh "{TMPDIR}/browser-driver-XXXXXX" with the named subdirectories made in it.
Result<TempDir> make_work_dir(std::initializer_list<std::string_view> subdirectories);

// HOME and the XDG directories under `home`, so that nothing the browser writes outlives it.
std::vector<std::string> home_environment(const std::filesystem::path& home);

// "file://" and the path, every byte but the unreserved ones and "/" percent-encoded:
// "/data/a b.svg" -> "file:///data/a%20b.svg".
std::string file_url(const std::filesystem::path& path);

// The document to open: `file` made absolute, or Failure::Page, "{file}: no such file".
Result<std::filesystem::path> existing_document(const std::filesystem::path& file);

// The last lines of a browser's log joined by " | ", without empty lines and the complaints
// about a missing session bus.
std::string log_tail(const std::filesystem::path& log);

// "{d.message}; it said: {the log's tail}", or d as it is when the log says nothing.
Diagnostic with_log_tail(Diagnostic d, const std::filesystem::path& log);

// "{d.message} (waited 1.5 s)".
Diagnostic waited(Diagnostic d, std::chrono::milliseconds timeout);

// A connected pair of local stream sockets, close-on-exec: one end for us, one for a browser.
// The failure: Failure::System, "cannot make a socket pair: {reason}".
Result<std::array<UniqueFd, 2>> socket_pair();

// The engine once its start succeeded; else the start's diagnostic as "{program} did not start:
// {message}".
Result<std::unique_ptr<Engine>> started(std::unique_ptr<Engine> engine, Status start, std::string_view program);

// Failure::Exited, "the browser was closed": every call after close().
Diagnostic browser_closed();

// A failure while opening a document: "{file}: {message}", and "{file}: did not load: {message}"
// for a timeout.
Diagnostic in_context(const std::filesystem::path& file, Diagnostic d);

// The parameters of a navigation to the document at `path`: {"url":"file:///..."}.
std::string navigation_params(const std::filesystem::path& path);

// A reply that cannot be read: Failure::Protocol, "{command}: unexpected reply: {reader's error}".
Diagnostic unexpected_reply(std::string_view command, const json_reader::Reader& r);

// The browser went away (Failure::Exited) during `what`: "{message} during {what}", "; it {wait
// status}" once it has ended (within 2 s), then what its log said last.
Diagnostic gone_during(Diagnostic d, std::string_view what, Process& process, const std::filesystem::path& log);

// The end of close(), once the browser has been asked to quit: waits for it, then kills what is
// left of its group. The failure: Failure::Timeout, "the browser did not quit in time and was
// killed".
Status await_quit(Process& process, std::chrono::milliseconds timeout);

// When poll_until asks again: as soon as `fd` (non-blocking: an inotify descriptor, say) has
// something to read, which is read and dropped, and whenever `every` has passed without that.
struct Recheck {
  int fd = -1;
  std::chrono::milliseconds every{20};
};

// Waits until `ready()` gives a value or a Diagnostic, asking it again as `recheck` says, while
// the process lives: its exit ends the wait at once. The failures: Failure::Exited, "{what}: it
// {wait status}" when the process ended first; Failure::Timeout, "{what}: not in time (waited
// {s} s)".
template <class T, class Ready>
Result<T> poll_until(Process& process, std::string_view what, std::chrono::milliseconds timeout, Ready&& ready,
                     Recheck recheck = {});

// Sleeps until the process exits, `recheck.fd` has something to read (then drained), or `until`.
void wait_for_change(const Process& process, const Recheck& recheck, Deadline until);

// A non-blocking inotify descriptor that becomes readable whenever a file in `dir` has been
// written and closed, or moved there. The failure: Failure::System, "cannot watch {dir}: {reason}"
// (e.g. the user's limit of inotify instances).
Result<UniqueFd> watch_directory(const std::filesystem::path& dir);

// WebDriver (Firefox over Marionette, WebKit over HTTP).

// An error reply, {"error": "no such window", "message": "...", "stacktrace": "..."}, as a
// diagnostic of `command`: a "timeout" or "script timeout" is Failure::Timeout, everything else
// Failure::Protocol, "{command}: {error}: {the message's first line}" (or "{command}: {error}"
// without a message).
Diagnostic webdriver_error(std::string_view command, std::string_view error, std::string_view message);

// Reads an error object as above into `out`; false on a malformed one.
bool read_webdriver_error(json_reader::Reader& r, Diagnostic& out, std::string_view command);

// The new session's "capabilities" value: reads its browserVersion into `version` and skips the
// rest; false on anything but an object.
bool read_capabilities(json_reader::Reader& r, std::string& version);

// The end of open() after the navigation to `file` (its reply): waits until the document's fonts
// are ready through engine.evaluate. A navigation the browser answered with an error
// (Failure::Protocol, e.g. "Reached error page: ...") is Failure::Page; every failure is put
// in_context of the file.
Status opened_after_navigation(Engine& engine, const std::filesystem::path& file, const Result<std::string>& navigated);

// The body of an asynchronous WebDriver script that evaluates `expression` (a value or a
// Promise of one) and calls back with {"type": typeof value, "value": the value if a string} or
// {"threw": String(exception)}; the page's own exceptions never become WebDriver errors.
std::string evaluation_script(std::string_view expression);

// The callback's value read back: the string, or Failure::Script, "the script threw: {first
// line}" or "the script gave {type}, not a string"; Failure::Protocol,
// "{command}: unexpected reply: {reason}" for anything else.
Result<std::string> evaluation_result(std::string_view command, std::string_view value_json);

// The command's reply value `{"value": ...}` (both protocols wrap results so): its raw JSON.
Result<std::string_view> reply_value(std::string_view command, std::string_view reply);

}  // namespace browser_driver

namespace browser_driver {

template <class T, class Ready>
Result<T> poll_until(Process& process, std::string_view what, std::chrono::milliseconds timeout, Ready&& ready,
                     Recheck recheck) {
  const Deadline deadline = deadline_after(timeout);
  while (true) {
    std::optional<Result<T>> result = ready();
    if (result) return std::move(*result);
    if (const std::optional<int> status = process.wait(Clock::now())) {
      return Diagnostic{Failure::Exited, std::string(what) + ": it " + describe_wait_status(*status)};
    }
    const auto now = Clock::now();
    if (now >= deadline) return waited({Failure::Timeout, std::string(what) + ": not in time"}, timeout);
    wait_for_change(process, recheck, std::min(deadline, now + recheck.every));
  }
}

}  // namespace browser_driver
