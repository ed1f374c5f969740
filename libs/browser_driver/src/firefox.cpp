// Firefox over Marionette (marionette_connection.hpp). The browser starts headless with a fresh
// profile whose user.js picks the Marionette port (0: its own choice, which it writes to the
// profile's MarionetteActivePort once it listens) and turns off everything that would reach for
// the network at start or later: updates, telemetry, studies, safe browsing, remote settings,
// captive portal and connectivity probes, first-run pages; whatever still tries meets a proxy
// that nobody listens on. Pages share one content process, and none is started ahead for pages
// to come (each holds tens of megabytes). It also keeps Firefox's own emoji font out, so that the private font
// setup stays the only source of glyphs.
//
// evaluate runs the expression through WebDriver:ExecuteAsyncScript (evaluation_script in
// engine_support.hpp). fonts_used runs InspectorUtils.getUsedFontFaces over each element's
// contents: a privileged call that only a script in Marionette's "system" sandbox may make,
// hence --remote-allow-system-access. It names the faces that drew a range, but not how many
// glyphs each drew.
//
// How Firefox 153 ESR lays the text out, with the font setup's font alone:
// - each glyph advance is rounded to 1/60 px, its layout unit, and the rounding adds up along a
//   row. Below 8 px the text is laid out at 8 px and scaled, so at 7 px the steps are 7/480 px.
// - textLength is spread over every character gap, the gaps inside a ligature too (they pile up
//   after it).
// - every character of a ligature gets the whole ligature's extent.
// - a character the font lacks is drawn as Firefox's own box showing the code point in hex,
//   13 px wide (17 px beyond the BMP) at any font size, instead of the font's .notdef; fonts_used
//   still names the font.
// - right-to-left runs are measured right to left, but textLength moves their characters the
//   wrong way (with a font that has the glyphs too): a run meant to shrink grows by as much.
// - hinting slight changes nothing; full puts advances on whole pixels.

#include <array>
#include <fstream>

#include <fmt/format.h>

#include "browser_driver/unique_fd.hpp"
#include "browser_driver/process.hpp"
#include "engine_support.hpp"
#include "engines.hpp"
#include "json_reader/reader.hpp"
#include "json_text.hpp"
#include "loopback.hpp"
#include "marionette_connection.hpp"

namespace browser_driver {
namespace {

constexpr std::string_view DEFAULT_PROGRAM = "firefox-esr";
constexpr std::array<std::string_view, 5> FLAGS = {"--headless", "--marionette", "--remote-allow-system-access",
                                                    "--no-remote", "--no-default-browser-check"};
// Replies beyond the browser's own timeouts come this much later at the most.
constexpr std::chrono::milliseconds GRACE{5'000};

constexpr std::string_view USER_JS = R"(user_pref("marionette.port", 0);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.socks", "127.0.0.1");
user_pref("network.proxy.socks_port", 9);
user_pref("network.proxy.socks_remote_dns", true);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("network.http.speculative-parallel-limit", 0);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("app.update.disabledForTesting", true);
user_pref("app.update.auto", false);
user_pref("app.normandy.enabled", false);
user_pref("app.shield.optoutstudies.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.unified", false);
user_pref("toolkit.telemetry.archive.enabled", false);
user_pref("services.settings.server", "data:,");
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.safebrowsing.blockedURIs.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.blocklist.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.search.update", false);
user_pref("browser.region.update.enabled", false);
user_pref("browser.region.network.url", "");
user_pref("media.gmp-manager.updateEnabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.page", 0);
user_pref("browser.startup.homepage", "about:blank");
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("toolkit.startup.max_resumed_crashes", -1);
user_pref("gfx.bundled-fonts.activate", 0);
user_pref("fission.autostart", false);
user_pref("dom.ipc.processCount", 1);
user_pref("dom.ipc.processPrelaunch.enabled", false);
user_pref("dom.ipc.forkserver.enable", false);
user_pref("network.process.enabled", false);
user_pref("media.rdd-process.enabled", false);
user_pref("media.utility-process.enabled", false);
)";

// Run in the system sandbox with the selector as arguments[0]: per element, [family, name,
// custom] of every face that drew part of its text.
constexpr std::string_view FONTS_USED_SCRIPT = R"JS(const out = [];
for (const element of document.querySelectorAll(arguments[0])) {
  const range = document.createRange();
  range.selectNodeContents(element);
  out.push(InspectorUtils.getUsedFontFaces(range, 0).map(face => [face.CSSFamilyName, face.name, face.rule !== null]));
}
return JSON.stringify(out);)JS";

Status write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return Diagnostic{Failure::System, fmt::format("cannot write {}", path.string())};
  return success();
}

// The port in MarionetteActivePort, once the browser has written all of it.
std::optional<std::uint16_t> active_port(const std::filesystem::path& file) {
  std::ifstream in(file);
  unsigned port = 0;
  if (!(in >> port) || port == 0 || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

Result<std::vector<ElementFonts>> parse_fonts_used(std::string_view json) {
  json_reader::Reader r(json);
  std::vector<ElementFonts> out;
  bool ok = r.begin_array();
  while (ok && r.next_element()) {
    ElementFonts& element = out.emplace_back();
    ok = r.begin_array();
    while (ok && r.next_element()) {
      UsedFont& font = element.emplace_back();
      ok = r.begin_array() && r.next_element() && read_owned_string(r, font.family) && r.next_element() &&
           read_owned_string(r, font.postscript_name) && r.next_element() && r.read_bool(font.custom) &&
           r.end_array();
    }
    ok = ok && !r.failed();
  }
  ok = ok && !r.failed() && r.finish();
  if (!ok) return Diagnostic{Failure::Protocol, fmt::format("the fonts script gave {}", r.error())};
  return out;
}

class FirefoxEngine final : public Engine {
 public:
  FirefoxEngine(TempDir work, Process process, Timeouts timeouts)
      : work_(std::move(work)), process_(std::move(process)), timeouts_(timeouts) {}
  ~FirefoxEngine() override { static_cast<void>(close()); }

  Status start() {
    const Deadline deadline = deadline_after(timeouts_.start);
    Result<std::uint16_t> port = marionette_port();
    if (!port) return with_log_tail(port.diagnostic(), log_path());
    Result<UniqueFd> socket = connect_loopback(*port, deadline);
    if (!socket) return socket.diagnostic();
    connection_.emplace(std::move(*socket));
    if (Status hello = connection_->hello(deadline); !hello) return failed(hello.diagnostic(), "the greeting", timeouts_.start);

    // The browser's own limits; ours wait a little longer, so that its word on a timeout comes.
    Result<std::string> session = call(
        "WebDriver:NewSession",
        fmt::format(R"({{"capabilities":{{"alwaysMatch":{{"timeouts":{{"script":{},"pageLoad":{}}}}}}}}})",
                    timeouts_.script.count(), timeouts_.load.count()),
        timeouts_.start);
    if (!session) return session.diagnostic();
    json_reader::Reader r(*session);
    std::string browser_version;
    const bool ok = read_object(r,
                                [&](std::string_view key) {
                                  return key == "capabilities" ? read_capabilities(r, browser_version)
                                                               : r.skip_value();
                                }) &&
                    r.finish();
    if (!ok) return unexpected_reply("WebDriver:NewSession", r);
    version_ = "Firefox/" + browser_version;
    return success();
  }

  const std::string& version() const override { return version_; }

  Status open(const std::filesystem::path& file) override {
    Result<std::filesystem::path> path = existing_document(file);
    if (!path) return path.diagnostic();
    return opened_after_navigation(*this, file, call("WebDriver:Navigate", navigation_params(*path), timeouts_.load));
  }

  Result<std::string> evaluate(std::string_view script) override {
    Result<std::string> reply =
        call("WebDriver:ExecuteAsyncScript",
             fmt::format(R"({{"script":{},"args":[]}})", json_quoted(evaluation_script(script))), timeouts_.script);
    if (!reply) return reply.diagnostic();
    Result<std::string_view> value = reply_value("WebDriver:ExecuteAsyncScript", *reply);
    if (!value) return value.diagnostic();
    return evaluation_result("WebDriver:ExecuteAsyncScript", *value);
  }

  Result<std::vector<ElementFonts>> fonts_used(std::string_view selector) override {
    Result<std::string> reply =
        call("WebDriver:ExecuteScript",
             fmt::format(R"({{"script":{},"args":[{}],"sandbox":"system"}})", json_quoted(FONTS_USED_SCRIPT),
                         json_quoted(selector)),
             timeouts_.query);
    if (!reply) return reply.diagnostic();
    Result<std::string_view> value = reply_value("WebDriver:ExecuteScript", *reply);
    if (!value) return value.diagnostic();
    json_reader::Reader r(*value);
    std::string json;
    if (!read_owned_string(r, json) || !r.finish()) {
      return unexpected_reply("WebDriver:ExecuteScript", r);
    }
    return parse_fonts_used(json);
  }

  Status close() override {
    if (closed_) return success();
    closed_ = true;
    // The browser may quit before it answers: only its going away counts.
    if (connection_) {
      static_cast<void>(connection_->call("Marionette:Quit", "{}", deadline_after(timeouts_.close)));
    }
    return await_quit(process_, timeouts_.close);
  }

 private:
  // A command, with the browser's state and last words added to a failure.
  Result<std::string> call(std::string_view command, std::string_view params, std::chrono::milliseconds timeout) {
    if (closed_) return browser_closed();
    Result<std::string> result = connection_->call(command, params, deadline_after(timeout + GRACE));
    if (result) return result;
    return failed(result.diagnostic(), command, timeout);
  }

  // How long a timeout waited; for a browser gone, when and how it ended and what it said last.
  Diagnostic failed(Diagnostic d, std::string_view during, std::chrono::milliseconds timeout) {
    if (d.failure == Failure::Timeout) return waited(std::move(d), timeout);
    if (d.failure != Failure::Exited) return d;
    closed_ = true;
    return gone_during(std::move(d), during, process_, log_path());
  }

  // The port the browser names in its profile once it listens. The file is looked at again
  // whenever one in the profile has been written; where the directory cannot be watched, every
  // 20 ms.
  Result<std::uint16_t> marionette_port() {
    using namespace std::chrono_literals;
    const std::filesystem::path profile = work_.path() / "profile";
    const Result<UniqueFd> watch = watch_directory(profile);
    const Recheck recheck = watch ? Recheck{watch->get(), timeouts_.start} : Recheck{-1, 20ms};
    return poll_until<std::uint16_t>(
        process_, "no Marionette port", timeouts_.start,
        [&]() -> std::optional<Result<std::uint16_t>> {
          if (std::optional<std::uint16_t> p = active_port(profile / "MarionetteActivePort")) return *p;
          return std::nullopt;
        },
        recheck);
  }

  std::filesystem::path log_path() const { return work_.path() / "browser.log"; }

  // Destroyed last to first: the connection closes, the browser is killed, then its files go.
  TempDir work_;
  Process process_;
  std::optional<MarionetteConnection> connection_;
  Timeouts timeouts_;
  std::string version_;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<Engine>> launch_firefox(const LaunchOptions& options) {
  Result<TempDir> work = make_work_dir({"profile", "home"});
  if (!work) return work.diagnostic();
  const std::filesystem::path root = work->path();
  if (Status written = write_text(root / "profile" / "user.js", USER_JS); !written) return written.diagnostic();

  SpawnOptions spawn;
  spawn.executable = options.executable.empty() ? std::string(DEFAULT_PROGRAM) : options.executable;
  spawn.arguments.assign(FLAGS.begin(), FLAGS.end());
  spawn.arguments.push_back("--profile");
  spawn.arguments.push_back((root / "profile").string());
  spawn.environment = home_environment(root / "home");
  spawn.environment.push_back("MOZ_CRASHREPORTER_DISABLE=1");
  spawn.environment.insert(spawn.environment.end(), options.environment.begin(), options.environment.end());
  spawn.output = root / "browser.log";
  Result<Process> process = Process::spawn(spawn);
  if (!process) return process.diagnostic();

  auto engine = std::make_unique<FirefoxEngine>(std::move(*work), std::move(*process), options.timeouts);
  Status start = engine->start();
  return started(std::move(engine), std::move(start), spawn.executable);
}

}  // namespace browser_driver
