#include "browser_driver/engine.hpp"

#include <fmt/format.h>

#include "engines.hpp"

namespace browser_driver {

std::string_view engine_name(EngineKind kind) {
  switch (kind) {
    case EngineKind::Chromium:
      return "Chromium";
  }
  return "unknown";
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
  }
  return Diagnostic{Failure::Unsupported, "no such engine"};
}

}  // namespace browser_driver
