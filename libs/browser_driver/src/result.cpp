/*
 * Maps each handled failure kind to a short fixed English name.
 */
#include "browser_driver/result.hpp"

namespace browser_driver {

std::string_view failure_name(Failure failure) {
  switch (failure) {
    case Failure::NoBrowser:
      return "no browser";
    case Failure::System:
      return "system";
    case Failure::Timeout:
      return "timeout";
    case Failure::Exited:
      return "browser exited";
    case Failure::Protocol:
      return "protocol";
    case Failure::Page:
      return "page";
    case Failure::Script:
      return "script";
    case Failure::Unsupported:
      return "unsupported";
  }
  // Reached only by a value with no case above; without a default label, compilers can warn of a
  // missing enumerator.
  return "unknown";
}

}  // namespace browser_driver
