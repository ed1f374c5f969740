#pragma once
// Firefox's Marionette protocol over a TCP socket. Every message is its JSON text's length in
// bytes, a colon and the text: `27:[0,1,"WebDriver:Status",{}]`. The browser speaks first with a
// greeting {"applicationType": "gecko", "marionetteProtocol": 3}; then each command
// [0, id, name, params] gets one reply [1, id, error, result], error being null or
// {"error": "no such window", "message": ..., "stacktrace": ...} and result null or an object.
// Commands go one at a time; a reply to an id nobody waits for any more (after a timeout) is
// dropped.
//
//   MarionetteConnection firefox(std::move(socket));
//   Status hello = firefox.hello(deadline);
//   Result<std::string> session = firefox.call("WebDriver:NewSession", R"({"capabilities":{}})", deadline);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "browser_driver/result.hpp"
#include "read_buffer.hpp"
#include "browser_driver/unique_fd.hpp"

namespace browser_driver {

class MarionetteConnection {
 public:
  explicit MarionetteConnection(UniqueFd socket) : socket_(std::move(socket)) {}

  // Reads the greeting. The failures as for call(), with Failure::Timeout, "no greeting in time",
  // and Failure::Protocol, "not a Marionette greeting: {message}" for any other first message.
  Status hello(Deadline deadline);

  // Sends the command (params: a JSON object) and waits for its reply: the raw JSON of its
  // result ("null" when it has none). The failures: an error reply as webdriver_error()
  // (engine_support.hpp) words it, e.g. Failure::Protocol, "WebDriver:Navigate: unknown error:
  // Reached error page: ..."; Failure::Timeout, "{command}: no reply in time";
  // Failure::Exited, "the browser closed the connection"; Failure::Protocol,
  // "malformed message from the browser: {reason}". After one of the last two every call fails
  // the same way.
  Result<std::string> call(std::string_view command, std::string_view params, Deadline deadline);

 private:
  // The next whole message, waiting for it.
  Result<std::string> next_message(Deadline deadline);

  UniqueFd socket_;
  ReadBuffer in_;  // bytes received, not yet taken apart
  std::uint64_t next_id_ = 1;
  std::optional<Diagnostic> error_;  // the connection is unusable
};

}  // namespace browser_driver
