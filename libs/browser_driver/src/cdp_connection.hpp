#pragma once
// The DevTools protocol over a pair of descriptors (the browser's --remote-debugging-pipe): each
// message is one JSON object followed by a NUL byte. We send {"id", "method", "params"} (and
// "sessionId" for a page's session); the browser answers {"id", "result"} or
// {"id", "error": {"code", "message"}}, and sends events {"method", "params", "sessionId"} at any
// time. Events are kept until someone waits for them or drops them. A call that ends without all
// its replies (a timeout, an error reply) takes its unsent commands back, and replies to ids
// nobody waits for any more are dropped: ids are never used twice.
//
// Sending and receiving go on together in one poll loop, so a long batch of commands cannot
// deadlock against a browser whose replies fill the other direction.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browser_driver/result.hpp"
#include "read_buffer.hpp"
#include "browser_driver/unique_fd.hpp"

namespace browser_driver {

struct CdpCommand {
  std::string method;
  std::string params = "{}";  // a JSON object
  std::string session_id;     // empty: the browser itself

  bool operator==(const CdpCommand&) const = default;
};

struct CdpEvent {
  std::string method;
  std::string session_id;
  std::string params;  // the raw JSON of its "params"

  bool operator==(const CdpEvent&) const = default;
};

class CdpConnection {
 public:
  // `to_browser` takes our commands, `from_browser` gives the browser's messages.
  CdpConnection(UniqueFd to_browser, UniqueFd from_browser);

  // Sends every command at once and waits for all their replies: the raw JSON of each "result",
  // in the commands' order. The failures: Failure::Protocol, "{method}: {error message}" for the
  // first command answered with an error, or "malformed message from the browser: {reason}";
  // Failure::Timeout, "{method}: no reply in time" for the first command still unanswered;
  // Failure::Exited, "the browser closed the connection".
  Result<std::vector<std::string>> call_all(std::span<const CdpCommand> commands, Deadline deadline);
  Result<std::string> call(const CdpCommand& command, Deadline deadline);

  // The first event `method` of the session, waiting for it if it has not come yet. The failures
  // as above, with Failure::Timeout, "no {method} event in time".
  Result<CdpEvent> wait_event(std::string_view method, std::string_view session_id, Deadline deadline);

  // Forgets every event received so far.
  void drop_events() { events_.clear(); }

 private:
  struct Pending {
    std::size_t slot = 0;
    std::string_view method;
  };

  // Sends what it can and reads what has come until `done()` holds, the deadline passes (false
  // with no diagnostic), or something fails.
  template <class Done>
  Result<bool> exchange(Deadline deadline, Done&& done);
  // Forgets the commands not yet begun, after a call that ended without all its replies. What
  // is left of one cut off mid-way still goes, so that the browser reads whole messages.
  void drop_unsent();
  Status receive();
  Status handle_message(std::string_view text);

  UniqueFd to_browser_;
  UniqueFd from_browser_;
  std::string out_;  // bytes still to send
  std::size_t out_sent_ = 0;
  ReadBuffer in_;                // bytes received, not yet taken apart
  std::size_t in_scanned_ = 0;  // no NUL before this offset of in_.data()
  std::uint64_t next_id_ = 1;
  std::uint64_t first_pending_id_ = 0;
  std::vector<Pending> pending_;  // for ids first_pending_id_, first_pending_id_ + 1, ...
  std::vector<std::optional<std::string>> results_;
  std::size_t answered_ = 0;
  std::optional<Diagnostic> command_error_;  // the first error reply to the commands of a call
  std::optional<Diagnostic> error_;          // the connection is unusable: every call fails so
  std::deque<CdpEvent> events_;
};

}  // namespace browser_driver
