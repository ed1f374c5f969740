#pragma once
// Results and diagnostics of the browser driver. Nothing in the library exits or throws for a
// failure it can foresee: every call returns either its value or a Diagnostic, and the program
// that called it decides what the failure means.
//
//   browser_driver::Result<std::string> name = engine.name_of_something();
//   if (!name) return report(name.diagnostic().message);
//   use(*name);

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace browser_driver {

// What kind of failure a diagnostic reports.
enum class Failure : std::uint8_t {
  NoBrowser,    // the browser program is not there or cannot be started
  System,       // the operating system refused something (temporary files, pipes, processes)
  Timeout,      // a wait ran out of time
  Exited,       // the browser went away while we waited for it
  Protocol,     // the browser's reply was malformed, or it answered a command with an error
  Page,         // the document could not be opened or did not load
  Script,       // a page script threw, or returned something other than its documented result
  Unsupported,  // the engine cannot do this at all
};

// The name of a failure kind, for messages: Failure::Timeout -> "timeout".
std::string_view failure_name(Failure failure);

struct Diagnostic {
  Failure failure = Failure::System;
  std::string message;

  bool operator==(const Diagnostic&) const = default;
};

// Either a value or the diagnostic of why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Diagnostic diagnostic) : state_(std::in_place_index<1>, std::move(diagnostic)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // The value; only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The diagnostic; only when !ok().
  const Diagnostic& diagnostic() const { return std::get<1>(state_); }

 private:
  std::variant<T, Diagnostic> state_;
};

// The result of a call that has no value.
using Status = Result<std::monostate>;
inline Status success() { return Status(std::monostate{}); }

// Every wait of the library ends at a deadline on the monotonic clock.
using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
inline Deadline deadline_after(std::chrono::milliseconds timeout) { return Clock::now() + timeout; }

}  // namespace browser_driver
