#pragma once
// The engines behind launch(), one function each.

#include <memory>

#include "browser_driver/engine.hpp"

namespace browser_driver {

Result<std::unique_ptr<Engine>> launch_chromium(const LaunchOptions& options);
Result<std::unique_ptr<Engine>> launch_firefox(const LaunchOptions& options);
Result<std::unique_ptr<Engine>> launch_webkit(const LaunchOptions& options);

}  // namespace browser_driver
