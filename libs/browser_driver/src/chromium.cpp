// Chromium over the DevTools protocol on --remote-debugging-pipe: descriptor 3 of the browser
// reads our commands, descriptor 4 carries its replies and events, each message a JSON object
// followed by NUL (cdp_connection.hpp). We attach to one page target with a flat session and
// drive everything through it.
//
// The browser runs headless in one process (the page, its drawing and its network service in the
// browser's own, rather than a process each that maps the whole browser again), without a
// sandbox or GPU; with no QUIC, first-run work, background networking, component updates or sync
// (offline, those only try connections that are refused); and with a fresh empty profile. HOME,
// TMPDIR and the XDG directories point into the same temporary directory, so that nothing the
// browser writes outlives it.

#include <array>

#include <fmt/format.h>

#include "browser_driver/unique_fd.hpp"
#include "base64/base64.hpp"
#include "browser_driver/process.hpp"
#include "browser_driver/temp_dir.hpp"
#include "cdp_connection.hpp"
#include "engine_support.hpp"
#include "engines.hpp"
#include "json_reader/reader.hpp"
#include "json_text.hpp"

namespace browser_driver {
namespace {

// Used when LaunchOptions names no executable.
constexpr std::string_view DEFAULT_PROGRAM = "chromium";
constexpr std::array<std::string_view, 10> FLAGS = {
    "--headless",
    "--single-process",
    "--no-zygote",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
};
// The numbers the descriptors have inside the browser; launch_chromium maps its own descriptors
// onto them when it spawns.
constexpr int COMMAND_FD = 3;
constexpr int REPLY_FD = 4;

// The string field `key` of a reply object (empty when it is absent).
Result<std::string> string_field(std::string_view method, std::string_view json, std::string_view key) {
  // The whole reply is read even after the key is found, so malformed text behind it still fails.
  // An absent key is no failure, which open relies on for "errorText".
  json_reader::Reader r(json);
  std::string value;
  const bool ok = read_object(r,
                              [&](std::string_view k) {
                                if (k == key) return read_owned_string(r, value);
                                return r.skip_value();
                              }) &&
                  r.finish();
  if (!ok) return unexpected_reply(method, r);
  return value;
}

// What one Runtime.evaluate reply says, gathered from its "result" and "exceptionDetails" by the
// readers below and judged by evaluate.
struct Evaluation {
  std::string type;
  std::string value;  // when type is "string"
  bool threw = false;
  // The text for a thrown exception: the exception's own description if it has one, then the one
  // of the result object, then the general "text" of the details.
  std::string description;
};

// Reads both the result and a thrown exception, which have the same shape. With `exception` set,
// type and value are skipped so that they cannot overwrite the result's, while the description
// takes precedence whichever object comes first.
bool read_remote_object(json_reader::Reader& r, Evaluation& e, bool exception) {
  return read_object(r, [&](std::string_view key) {
    if (key == "type" && !exception) return read_owned_string(r, e.type);
    // A value that is not a string is skipped here; evaluate rejects it by its type.
    if (key == "value" && !exception && r.peek() == json_reader::Kind::String) return read_owned_string(r, e.value);
    if (key == "description" && (exception || e.description.empty()) && r.peek() == json_reader::Kind::String) {
      return read_owned_string(r, e.description);
    }
    return r.skip_value();
  });
}

bool read_evaluation(json_reader::Reader& r, Evaluation& e) {
  return read_object(r, [&](std::string_view key) {
    if (key == "result") return read_remote_object(r, e, false);
    if (key == "exceptionDetails") {
      e.threw = true;
      std::string text;
      const bool ok = read_object(r, [&](std::string_view k) {
        if (k == "exception") return read_remote_object(r, e, true);
        if (k == "text") return read_owned_string(r, text);
        return r.skip_value();
      });
      // Used for a thrown value without a description, such as a plain string. It waits until the
      // object is read, since "text" may come before "exception".
      if (e.description.empty()) e.description = text;
      return ok;
    }
    return r.skip_value();
  });
}

// Fields missing from the reply keep the values that UsedFont starts with.
bool read_used_font(json_reader::Reader& r, UsedFont& font) {
  return read_object(r, [&](std::string_view key) {
    if (key == "familyName") return read_owned_string(r, font.family);
    if (key == "postScriptName") return read_owned_string(r, font.postscript_name);
    if (key == "isCustomFont") return r.read_bool(font.custom);
    if (key == "glyphCount") return read_unsigned(r, font.glyph_count);
    return r.skip_value();
  });
}

// DOM.getDocument's reply: {"root": {"nodeId": 1, ...}}.
Result<std::uint64_t> read_root_node_id(std::string_view reply) {
  json_reader::Reader r(reply);
  std::uint64_t root = 0;
  const bool ok = read_object(r,
                              [&](std::string_view key) {
                                if (key != "root") return r.skip_value();
                                return read_object(r, [&](std::string_view k) {
                                  return k == "nodeId" ? read_unsigned(r, root) : r.skip_value();
                                });
                              }) &&
                  r.finish();
  if (!ok) return unexpected_reply("DOM.getDocument", r);
  return root;
}

// DOM.querySelectorAll's reply: {"nodeIds": [5, 6, ...]}.
Result<std::vector<std::uint64_t>> read_node_ids(std::string_view reply) {
  json_reader::Reader r(reply);
  std::vector<std::uint64_t> nodes;
  const bool ok = read_object(r,
                              [&](std::string_view key) {
                                if (key != "nodeIds") return r.skip_value();
                                if (!r.begin_array()) return false;
                                while (r.next_element()) {
                                  // The id is read straight into a new last element; if that
                                  // fails, the half-filled list is discarded with the error.
                                  if (!read_unsigned(r, nodes.emplace_back())) return false;
                                }
                                return !r.failed();
                              }) &&
                  r.finish();
  if (!ok) return unexpected_reply("DOM.querySelectorAll", r);
  return nodes;
}

// CSS.getPlatformFontsForNode's reply: {"fonts": [{"familyName": ..., ...}, ...]}.
Result<ElementFonts> read_platform_fonts(std::string_view reply) {
  json_reader::Reader r(reply);
  ElementFonts fonts;
  const bool ok = read_object(r,
                              [&](std::string_view key) {
                                if (key != "fonts") return r.skip_value();
                                if (!r.begin_array()) return false;
                                while (r.next_element()) {
                                  if (!read_used_font(r, fonts.emplace_back())) return false;
                                }
                                // next_element also ends the loop on malformed input, so the
                                // reader's state decides whether the list is complete.
                                return !r.failed();
                              }) &&
                  r.finish();
  if (!ok) return unexpected_reply("CSS.getPlatformFontsForNode", r);
  return fonts;
}

// Owns the browser and everything it needs. start() has to succeed before the page methods are
// used, because it fills session_. Page commands then pass through wait(), which adds context to
// failures and refuses work once closed_ is set.
class ChromiumEngine final : public Engine {
 public:
  ChromiumEngine(TempDir work, Process process, CdpConnection connection, Timeouts timeouts)
      : work_(std::move(work)), process_(std::move(process)), connection_(std::move(connection)), timeouts_(timeouts) {}
  // A failure to quit cannot be reported from here; a caller who wants to know calls close()
  // first.
  ~ChromiumEngine() override { static_cast<void>(close()); }

  // The steps build on each other: the new target's id is needed to attach, and attaching gives
  // the session id that page commands carry. The commands before that have an empty session id and
  // so address the browser itself.
  Status start() {
    Result<std::string> version = call({"Browser.getVersion", "{}", ""}, timeouts_.start);
    if (!version) return version.diagnostic();
    Result<std::string> product = string_field("Browser.getVersion", *version, "product");
    if (!product) return product.diagnostic();
    version_ = std::move(*product);

    Result<std::string> target = call({"Target.createTarget", R"({"url":"about:blank"})", ""}, timeouts_.start);
    if (!target) return target.diagnostic();
    Result<std::string> target_id = string_field("Target.createTarget", *target, "targetId");
    if (!target_id) return target_id.diagnostic();
    Result<std::string> attached =
        call({"Target.attachToTarget", fmt::format(R"({{"targetId":{},"flatten":true}})", json_quoted(*target_id)), ""},
             timeouts_.start);
    if (!attached) return attached.diagnostic();
    Result<std::string> session = string_field("Target.attachToTarget", *attached, "sessionId");
    if (!session) return session.diagnostic();
    session_ = std::move(*session);
    // Without this the page sends no load event, and open would wait for Page.loadEventFired until
    // its timeout.
    Result<std::string> enabled = call({"Page.enable", "{}", session_}, timeouts_.start);
    if (!enabled) return enabled.diagnostic();
    return success();
  }

  const std::string& version() const override { return version_; }

  Status open(const std::filesystem::path& file) override {
    Result<std::filesystem::path> path = existing_document(file);
    if (!path) return path.diagnostic();
    // A load event left from an earlier document would otherwise end the wait below before the new
    // one has loaded. This must come before the navigation, since the new event may arrive while
    // the reply to Page.navigate is still awaited and has to stay queued.
    connection_.drop_events();
    Result<std::string> navigated =
        call({"Page.navigate", navigation_params(*path), session_}, timeouts_.load);
    if (!navigated) return in_context(file, navigated.diagnostic());
    // A navigation that fails still gets a regular reply, with the reason in "errorText"; an
    // absent field reads as empty and means success.
    Result<std::string> error_text = string_field("Page.navigate", *navigated, "errorText");
    if (!error_text) return error_text.diagnostic();
    if (!error_text->empty()) return Diagnostic{Failure::Page, fmt::format("{}: {}", file.string(), *error_text)};
    // This wait has a time limit of its own, so with a load timeout of 10 s the two steps together
    // may take up to 20 s.
    Result<CdpEvent> loaded = wait(
        {"Page.loadEventFired"}, [&](Deadline d) { return connection_.wait_event("Page.loadEventFired", session_, d); },
        timeouts_.load);
    if (!loaded) return in_context(file, loaded.diagnostic());
    return success();
  }

  Result<std::string> evaluate(std::string_view script) override {
    // awaitPromise makes the browser reply when the script's Promise settles, so the script
    // timeout covers that work too; a rejected Promise comes back as an exception.
    Result<std::string> reply = call(
        {"Runtime.evaluate",
         fmt::format(R"({{"expression":{},"awaitPromise":true,"returnByValue":true}})", json_quoted(script)), session_},
        timeouts_.script);
    if (!reply) return reply.diagnostic();
    json_reader::Reader r(*reply);
    Evaluation e;
    if (!read_evaluation(r, e) || !r.finish()) return unexpected_reply("Runtime.evaluate", r);
    if (e.threw) {
      // The first line: the exception without its stack.
      return Diagnostic{Failure::Script,
                        fmt::format("the script threw: {}", e.description.substr(0, e.description.find('\n')))};
    }
    // For a script that gives 42 the message reads "the script gave number, not a string".
    if (e.type != "string") return Diagnostic{Failure::Script, fmt::format("the script gave {}, not a string", e.type)};
    return std::move(e.value);
  }

  // Finds the matching elements, then asks for all their fonts in one batch rather than one round
  // trip per element. Replies keep the order of the commands, so entry i belongs to the i-th
  // match, and an element without text keeps its place with an empty list.
  Result<std::vector<ElementFonts>> fonts_used(std::string_view selector) override {
    Result<std::uint64_t> root = document_root();
    if (!root) return root.diagnostic();
    Result<std::string> found =
        call({"DOM.querySelectorAll", fmt::format(R"({{"nodeId":{},"selector":{}}})", *root, json_quoted(selector)),
              session_},
             timeouts_.query);
    if (!found) return found.diagnostic();
    Result<std::vector<std::uint64_t>> nodes = read_node_ids(*found);
    if (!nodes) return nodes.diagnostic();
    std::vector<CdpCommand> queries;
    queries.reserve(nodes->size());
    for (const std::uint64_t node : *nodes) {
      queries.push_back({"CSS.getPlatformFontsForNode", fmt::format(R"({{"nodeId":{}}})", node), session_});
    }
    // With no match the batch is empty, nothing is sent and the result is an empty list.
    Result<std::vector<std::string>> replies = call_all(queries, timeouts_.query);
    if (!replies) return replies.diagnostic();
    std::vector<ElementFonts> out;
    out.reserve(replies->size());
    for (const std::string& reply : *replies) {
      Result<ElementFonts> fonts = read_platform_fonts(reply);
      if (!fonts) return fonts.diagnostic();
      out.push_back(std::move(*fonts));
    }
    return out;
  }

  Status set_viewport(int width, int height) override {
    // A scale factor of 1 makes one CSS pixel one device pixel, so screenshots come out in the
    // page's own units.
    Result<std::string> set = call({"Emulation.setDeviceMetricsOverride",
                                    fmt::format(R"({{"width":{},"height":{},"deviceScaleFactor":1,"mobile":false}})",
                                                width, height),
                                    session_},
                                   timeouts_.query);
    if (!set) return set.diagnostic();
    return success();
  }

  // Chromium draws a page beyond its viewport up to 16384 px from its top; below that an area
  // comes out shifted.
  Result<std::vector<std::uint8_t>> screenshot_png(const PageArea& area) override {
    // The clip is in CSS pixels at scale 1: under set_viewport's scale factor, an area 200 wide
    // and 100 high gives a picture of 200 by 100 pixels.
    Result<std::string> shot = call(
        {"Page.captureScreenshot",
         fmt::format(R"({{"format":"png","captureBeyondViewport":true,)"
                     R"("clip":{{"x":{},"y":{},"width":{},"height":{},"scale":1}}}})",
                     area.x, area.y, area.width, area.height),
         session_},
        timeouts_.script);
    if (!shot) return shot.diagnostic();
    Result<std::string> data = string_field("Page.captureScreenshot", *shot, "data");
    if (!data) return data.diagnostic();
    // The picture travels as base64 inside the JSON reply; text that does not decode is reported
    // as a protocol failure.
    base64::DecodeResult png = base64::decode(*data);
    if (!png.ok()) return Diagnostic{Failure::Protocol, fmt::format("Page.captureScreenshot: the picture's data: {}", png.error)};
    return std::move(png.bytes);
  }

  // Repeated calls succeed without doing anything, and so does a call after wait() has seen the
  // browser exit.
  Status close() override {
    if (closed_) return success();
    // Set before the command is sent, so a failed attempt is not repeated by the destructor. The
    // command therefore goes to connection_ directly, as the private call() would now refuse it.
    closed_ = true;
    // The browser may quit before it answers: only its going away counts.
    static_cast<void>(connection_.call({"Browser.close", "{}", ""}, deadline_after(timeouts_.close)));
    // The time limit starts anew here, apart from the one given to the command above.
    return await_quit(process_, timeouts_.close);
  }

 private:
  // A command, with the browser's state and last words added to a failure.
  Result<std::string> call(const CdpCommand& command, std::chrono::milliseconds timeout) {
    return wait(
        command.method, [&](Deadline d) { return connection_.call(command, d); }, timeout);
  }
  Result<std::vector<std::string>> call_all(std::span<const CdpCommand> commands, std::chrono::milliseconds timeout) {
    // One deadline covers the whole batch, and a failure of the browser is reported under the
    // first command's method.
    return wait(
        commands.empty() ? "" : commands.front().method, [&](Deadline d) { return connection_.call_all(commands, d); },
        timeout);
  }

  template <class Wait>
  auto wait(std::string_view what, Wait&& run, std::chrono::milliseconds timeout) -> decltype(run(Deadline{})) {
    // Checked before a deadline is made, so nothing is sent to a browser already closed or known
    // to be gone.
    if (closed_) return browser_closed();
    auto result = run(deadline_after(timeout));
    if (result) return result;
    Diagnostic d = result.diagnostic();
    // A timeout leaves the engine usable: the connection drops late replies, so another command
    // may follow. An exit is final. Other failures pass through unchanged.
    if (d.failure == Failure::Timeout) {
      d = waited(std::move(d), timeout);
    } else if (d.failure == Failure::Exited) {
      d = gone_during(std::move(d), what, process_, log_path());
      // Later calls then fail at once, and close() has nothing left to ask for.
      closed_ = true;
    }
    return d;
  }

  // The node id of the document, with the DOM and CSS domains that fonts_used needs enabled.
  Result<std::uint64_t> document_root() {
    // The order counts: the CSS domain needs the DOM domain enabled first. The document is asked
    // for on each call because node ids do not outlive a navigation, and depth 0 leaves its
    // children out of the reply.
    const std::array<CdpCommand, 3> setup = {CdpCommand{"DOM.enable", "{}", session_},
                                             CdpCommand{"CSS.enable", "{}", session_},
                                             CdpCommand{"DOM.getDocument", R"({"depth":0})", session_}};
    Result<std::vector<std::string>> ready = call_all(setup, timeouts_.query);
    if (!ready) return ready.diagnostic();
    // Index 2 is the reply to DOM.getDocument, the third command; the other two replies carry
    // nothing needed here.
    return read_root_node_id((*ready)[2]);
  }

  // The same file that launch_chromium names as the browser's output, read for a message when the
  // browser exits.
  std::filesystem::path log_path() const { return work_.path() / "browser.log"; }

  // Destroyed last to first: the connection closes, the browser is killed, then its files go.
  TempDir work_;
  // Has to stay declared after work_ and before connection_, since members are destroyed in
  // reverse order.
  Process process_;
  CdpConnection connection_;
  Timeouts timeouts_;
  std::string version_;
  // Empty until start() has attached to the page.
  std::string session_;
  bool closed_ = false;
};

}  // namespace

// Until the engine is built, the directory, sockets and process belong to locals, so an early
// return releases what has been made so far.
Result<std::unique_ptr<Engine>> launch_chromium(const LaunchOptions& options) {
  Result<TempDir> work = make_work_dir({"profile", "home", "tmp"});
  if (!work) return work.diagnostic();
  // A copy, because the directory object itself is moved into the engine below while the paths are
  // still being used before that.
  const std::filesystem::path root = work->path();
  // In both pairs, end 0 is ours and end 1 the browser's. They are sockets rather than pipes
  // because CdpConnection writes with send(), which works on sockets alone.
  Result<std::array<UniqueFd, 2>> commands = socket_pair();
  if (!commands) return commands.diagnostic();
  Result<std::array<UniqueFd, 2>> replies = socket_pair();
  if (!replies) return replies.diagnostic();

  SpawnOptions spawn;
  spawn.executable = options.executable.empty() ? std::string(DEFAULT_PROGRAM) : options.executable;
  spawn.arguments.assign(FLAGS.begin(), FLAGS.end());
  spawn.arguments.push_back("--remote-debugging-pipe");
  spawn.arguments.push_back("--user-data-dir=" + (root / "profile").string());
  // Just a start page; start() creates the target that the engine works with.
  spawn.arguments.push_back("about:blank");
  spawn.environment = home_environment(root / "home");
  // In one process it also makes temporary folders of its own (shared memory, the sound
  // server's), which it does not remove when it quits.
  spawn.environment.push_back("TMPDIR=" + (root / "tmp").string());
  spawn.environment.insert(spawn.environment.end(), options.environment.begin(), options.environment.end());
  spawn.descriptors = {{(*commands)[1].get(), COMMAND_FD}, {(*replies)[1].get(), REPLY_FD}};
  spawn.output = root / "browser.log";
  Result<Process> process = Process::spawn(spawn);
  if (!process) return process.diagnostic();
  // The browser holds its ends now; with ours closed, its going away reads as end of file.
  (*commands)[1].reset();
  (*replies)[1].reset();

  auto engine = std::make_unique<ChromiumEngine>(std::move(*work), std::move(*process),
                                                 CdpConnection(std::move((*commands)[0]), std::move((*replies)[0])),
                                                 options.timeouts);
  // Runs before the engine is handed over, so the status passed to started() already tells whether
  // the browser answered and the page session is ready.
  Status start = engine->start();
  return started(std::move(engine), std::move(start), spawn.executable);
}

}  // namespace browser_driver
