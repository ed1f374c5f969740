/*
 * Matches numbered commands to their replies in one poll loop and queues the events that come in
 * between. call_all writes a batch into out_, then exchange sends and receives until its condition
 * holds; receive cuts the input at NUL bytes, and handle_message files a piece as a reply in
 * results_ or an event in events_. wait_event runs the same loop with a condition on events_, so
 * an event that arrives during a call is still there for it afterwards. An error reply ends the
 * current call, while a failure stored in error_ is permanent and fails later calls too.
 */
#include "cdp_connection.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "descriptor_wait.hpp"
#include "json_reader/reader.hpp"
#include "json_text.hpp"

namespace browser_driver {
namespace {

// One message taken apart; the views point into its text.
struct Message {
  // Tells a reply from an event: handle_message queues a message without an id as an event.
  bool has_id = false;
  std::uint64_t id = 0;
  std::string method;
  std::string session_id;
  // Stays empty when a reply carries no result; handle_message then stores "{}".
  std::string_view result;
  std::string_view params;
  bool has_error = false;
  std::string error_message;
};

// A string "data" is appended in brackets: "Bad input" with data "x" becomes "Bad input (x)". It
// waits in a local until the object ends, because the keys may come in either order.
bool read_error(json_reader::Reader& r, Message& m) {
  m.has_error = true;
  if (!r.begin_object()) return false;
  std::string_view key;
  std::string data;
  while (r.next_key(key)) {
    if (key == "message") {
      if (!read_owned_string(r, m.error_message)) return false;
    } else if (key == "data" && r.peek() == json_reader::Kind::String) {
      if (!read_owned_string(r, data)) return false;
    } else if (!r.skip_value()) {
      return false;
    }
  }
  if (!data.empty()) m.error_message += fmt::format(" ({})", data);
  return !r.failed();
}

// Keys may come in any order and unknown ones are skipped. On false, error holds the reader's
// reason and m may be half filled.
bool parse_message(std::string_view text, Message& m, std::string& error) {
  json_reader::Reader r(text);
  bool ok = r.begin_object();
  std::string_view key;
  while (ok && r.next_key(key)) {
    if (key == "id") {
      m.has_id = true;
      ok = read_unsigned(r, m.id);
    } else if (key == "method") {
      ok = read_owned_string(r, m.method);
    } else if (key == "sessionId") {
      ok = read_owned_string(r, m.session_id);
    } else if (key == "result") {
      ok = read_raw_value(r, text, m.result);
    } else if (key == "params") {
      ok = read_raw_value(r, text, m.params);
    } else if (key == "error") {
      ok = read_error(r, m);
    } else {
      ok = r.skip_value();
    }
  }
  ok = ok && !r.failed() && r.finish();
  if (ok && !m.has_id && m.method.empty()) ok = r.fail("neither an id nor a method");
  if (!ok) error = r.error();
  return ok;
}

}  // namespace

CdpConnection::CdpConnection(UniqueFd to_browser, UniqueFd from_browser)
    : to_browser_(std::move(to_browser)), from_browser_(std::move(from_browser)) {}

Result<std::vector<std::string>> CdpConnection::call_all(std::span<const CdpCommand> commands, Deadline deadline) {
  if (error_) return *error_;
  // Ids are consecutive within a batch, so pending_ needs no map: with first_pending_id_ 7 and
  // three commands, ids 7, 8 and 9 stand at indexes 0, 1 and 2.
  first_pending_id_ = next_id_;
  pending_.clear();
  results_.assign(commands.size(), std::nullopt);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const CdpCommand& c = commands[i];
    fmt::format_to(std::back_inserter(out_), R"({{"id":{},"method":{},"params":{})", next_id_++, json_quoted(c.method),
                   c.params);
    if (!c.session_id.empty())
      fmt::format_to(std::back_inserter(out_), R"(,"sessionId":{})", json_quoted(c.session_id));
    out_ += "}";
    out_.push_back('\0');
    // The method is a view into the caller's command, which is why pending_ must be empty again
    // before this call returns.
    pending_.push_back({i, c.method});
  }
  answered_ = 0;
  command_error_.reset();
  const Result<bool> finished =
      exchange(deadline, [&] { return answered_ == results_.size() || command_error_.has_value(); });
  // From here nobody waits for these ids any more: late replies are dropped.
  pending_.clear();
  if (!finished || !*finished || command_error_) drop_unsent();
  if (!finished) return finished.diagnostic();
  if (command_error_) return *std::exchange(command_error_, std::nullopt);
  if (!*finished) {
    // An empty slot exists here, since exchange tests its condition before the deadline.
    const auto unanswered = std::find_if(results_.begin(), results_.end(), [](const auto& r) { return !r; });
    return Diagnostic{Failure::Timeout,
                      fmt::format("{}: no reply in time", commands[unanswered - results_.begin()].method)};
  }
  std::vector<std::string> results;
  results.reserve(results_.size());
  for (auto& r : results_) results.push_back(std::move(*r));
  return results;
}

void CdpConnection::drop_unsent() {
  // With "A\0B\0" and one byte sent, the search from offset 0 keeps "A\0", whose NUL still goes
  // out. With two bytes sent, the search from offset 1 finds the NUL already sent, so nothing
  // remains and the buffer is cleared.
  if (out_sent_ > 0) {
    // The message being sent ends at the first NUL from its last byte sent (JSON text holds none).
    out_.resize(out_.find('\0', out_sent_ - 1) + 1);
    if (out_sent_ < out_.size()) return;
  }
  out_.clear();
  out_sent_ = 0;
}

Result<std::string> CdpConnection::call(const CdpCommand& command, Deadline deadline) {
  Result<std::vector<std::string>> results = call_all(std::span(&command, 1), deadline);
  if (!results) return results.diagnostic();
  return std::move(results->front());
}

Result<CdpEvent> CdpConnection::wait_event(std::string_view method, std::string_view session_id, Deadline deadline) {
  const auto find = [&] {
    return std::find_if(events_.begin(), events_.end(),
                        [&](const CdpEvent& e) { return e.method == method && e.session_id == session_id; });
  };
  const Result<bool> found = exchange(deadline, [&] { return find() != events_.end(); });
  if (!found) return found.diagnostic();
  if (!*found) return Diagnostic{Failure::Timeout, fmt::format("no {} event in time", method)};
  // Searched again because receiving may have added to the deque, which invalidates its iterators.
  const auto it = find();
  CdpEvent event = std::move(*it);
  events_.erase(it);
  return event;
}

template <class Done>
Result<bool> CdpConnection::exchange(Deadline deadline, Done&& done) {
  // The order of the tests matters: a broken connection fails even if the condition holds, and a
  // condition already met succeeds even if the deadline has passed.
  while (true) {
    if (error_) return *error_;
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    pollfd fds[2] = {{from_browser_.get(), POLLIN, 0}, {to_browser_.get(), POLLOUT, 0}};
    // The sending side is polled only while bytes wait; otherwise a writable socket would wake the
    // loop at once, again and again.
    const nfds_t count = out_sent_ < out_.size() ? 2 : 1;
    const int ready = wait_for_any(std::span(fds, count), deadline);
    if (ready < 0) {
      error_ = Diagnostic{Failure::System, fmt::format("poll: {}", std::strerror(-ready))};
      continue;
    }
    if (count == 2 && fds[1].revents != 0) {
      const ssize_t sent =
          ::send(to_browser_.get(), out_.data() + out_sent_, out_.size() - out_sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent >= 0) {
        out_sent_ += static_cast<std::size_t>(sent);
        if (out_sent_ == out_.size()) {
          out_.clear();
          out_sent_ = 0;
        }
      } else if (errno == EPIPE || errno == ECONNRESET) {
        error_ = Diagnostic{Failure::Exited, "the browser closed the connection"};
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        const int code = errno;
        error_ = Diagnostic{Failure::System, fmt::format("sending to the browser: {}", std::strerror(code))};
      }
    }
    // Any event counts, not just POLLIN, so that a hangup or an error reaches receive and is
    // reported there.
    if (fds[0].revents != 0) {
      if (Status received = receive(); !received) error_ = received.diagnostic();
    }
  }
}

Status CdpConnection::receive() {
  const ssize_t n = in_.receive(from_browser_.get());
  if (n == 0) return Diagnostic{Failure::Exited, "the browser closed the connection"};
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return success();
    if (errno == ECONNRESET) return Diagnostic{Failure::Exited, "the browser closed the connection"};
    const int code = errno;
    return Diagnostic{Failure::System, fmt::format("reading from the browser: {}", std::strerror(code))};
  }
  const std::string_view data = in_.data();
  std::size_t start = 0;
  // The first search skips the bytes known to hold no NUL, so a large message arriving in pieces
  // is not scanned from its start each time. Later searches begin right after the last NUL.
  for (std::size_t nul = data.find('\0', in_scanned_); nul != std::string_view::npos; nul = data.find('\0', start)) {
    if (Status handled = handle_message(data.substr(start, nul - start)); !handled) return handled;
    start = nul + 1;
  }
  in_.take(start);
  in_scanned_ = data.size() - start;
  return success();
}

Status CdpConnection::handle_message(std::string_view text) {
  Message m;
  std::string error;
  if (!parse_message(text, m, error)) {
    return Diagnostic{Failure::Protocol, fmt::format("malformed message from the browser: {}", error)};
  }
  if (!m.has_id) {
    events_.push_back({std::move(m.method), std::move(m.session_id), std::string(m.params)});
    return success();
  }
  // The first test guards the unsigned subtraction against wrapping. Between calls pending_ is
  // empty, so the second drops any reply.
  if (m.id < first_pending_id_ || m.id - first_pending_id_ >= pending_.size()) return success();
  const Pending& pending = pending_[m.id - first_pending_id_];
  if (m.has_error) {
    if (!command_error_)
      command_error_ = Diagnostic{Failure::Protocol, fmt::format("{}: {}", pending.method, m.error_message)};
    return success();
  }
  std::optional<std::string>& result = results_[pending.slot];
  // A repeated reply to one id replaces the text but is not counted twice, so answered_ cannot
  // reach the total early.
  if (!result) ++answered_;
  result = std::string(m.result.empty() ? "{}" : m.result);
  return success();
}

}  // namespace browser_driver
