/*
 * Turns an engine kind into its display name, its key or a running engine, and a key back into its
 * kind; an engine that does not override the viewport or screenshot calls answers them here with
 * Failure::Unsupported.
 */
#include "browser_driver/engine.hpp"

#include <array>

#include <fmt/format.h>

#include "engines.hpp"

namespace browser_driver {
namespace {

// Both tables are indexed by EngineKind's numeric value and engine_from_key casts an index back,
// so they must keep the enum's order and grow together.
constexpr std::array<std::string_view, 3> ENGINE_NAMES = {"Chromium", "Firefox", "WebKitGTK"};
constexpr std::array<std::string_view, 3> ENGINE_KEYS = {"chromium", "firefox", "webkit"};

}  // namespace

std::string_view engine_name(EngineKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < ENGINE_NAMES.size() ? ENGINE_NAMES[i] : "unknown";
}

std::string_view engine_key(EngineKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < ENGINE_KEYS.size() ? ENGINE_KEYS[i] : "unknown";
}

std::optional<EngineKind> engine_from_key(std::string_view key) {
  for (std::size_t i = 0; i < ENGINE_KEYS.size(); ++i) {
    if (ENGINE_KEYS[i] == key) return static_cast<EngineKind>(i);
  }
  return std::nullopt;
}

Status Engine::set_viewport(int /*width*/, int /*height*/) {
  return Diagnostic{Failure::Unsupported, fmt::format("{} cannot set its viewport", version())};
}

Result<std::vector<std::uint8_t>> Engine::screenshot_png(const PageArea& /*area*/) {
  return Diagnostic{Failure::Unsupported, fmt::format("{} cannot take screenshots", version())};
}

Result<std::unique_ptr<Engine>> launch(const LaunchOptions& options) {
  switch (options.kind) {
    case EngineKind::Chromium:
      return launch_chromium(options);
    case EngineKind::Firefox:
      return launch_firefox(options);
    case EngineKind::WebKit:
      return launch_webkit(options);
  }
  // Reached when kind holds a number outside the enumerators, which a cast can produce.
  return Diagnostic{Failure::Unsupported, "no such engine"};
}

}  // namespace browser_driver
