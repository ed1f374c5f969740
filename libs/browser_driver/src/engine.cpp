#include "browser_driver/engine.hpp"

#include "engines.hpp"

namespace browser_driver {

std::string_view engine_name(EngineKind kind) {
  switch (kind) {
    case EngineKind::Chromium:
      return "Chromium";
  }
  return "unknown";
}

Result<std::unique_ptr<Engine>> launch(const LaunchOptions& options) {
  switch (options.kind) {
    case EngineKind::Chromium:
      return launch_chromium(options);
  }
  return Diagnostic{Failure::Unsupported, "no such engine"};
}

}  // namespace browser_driver
