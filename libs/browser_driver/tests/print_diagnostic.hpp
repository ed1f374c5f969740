#pragma once
// Diagnostics in test failure messages.

#include <ostream>

#include "browser_driver/result.hpp"

namespace browser_driver {

inline void PrintTo(const Diagnostic& d, std::ostream* os) {
  *os << "{" << failure_name(d.failure) << ", \"" << d.message << "\"}";
}

}  // namespace browser_driver
