/*
 * Frames commands to Firefox as length-prefixed JSON, sends them over a socket and matches replies
 * by id. A caller runs hello() first, because the greeting precedes any reply in the stream, then
 * call() for each command. Both get whole messages from next_message(), which cuts them from the
 * front of a buffer that keeps partial ones between calls. A broken stream is recorded in error_,
 * which later calls return without touching the socket; a timeout is not recorded.
 */
#include "marionette_connection.hpp"

#include <charconv>

#include <fmt/format.h>

#include "engine_support.hpp"
#include "json_reader/reader.hpp"
#include "json_text.hpp"
#include "loopback.hpp"

namespace browser_driver {
namespace {

// Longer length prefixes than this (a gigabyte) are taken for garbage.
constexpr std::size_t MAX_LENGTH_DIGITS = 10;

// result is a view into the message text, so a Reply must not outlive that string.
struct Reply {
  std::uint64_t id = 0;
  std::optional<Diagnostic> error;
  std::string_view result;
};

// [1, id, error, result]
bool parse_reply(std::string_view text, std::string_view command, Reply& out, std::string& error) {
  json_reader::Reader r(text);
  std::uint64_t type = 0;
  bool ok = r.begin_array() && r.next_element() && read_unsigned(r, type) && (type == 1 || r.fail("not a reply")) &&
            r.next_element() && read_unsigned(r, out.id) && r.next_element();
  if (ok && r.peek() == json_reader::Kind::Null) {
    ok = r.read_null();
  } else if (ok) {
    ok = read_webdriver_error(r, out.error.emplace(), command);
  }
  ok = ok && r.next_element() && read_raw_value(r, text, out.result) && r.end_array() && r.finish();
  // An array that ends early, such as [1,5], makes next_element() return false without failing the
  // reader, so the generic text stands in for a missing reader error.
  if (!ok) error = r.failed() ? r.error() : "expected [1, id, error, result]";
  return ok;
}

}  // namespace

Status MarionetteConnection::hello(Deadline deadline) {
  Result<std::string> message = next_message(deadline);
  if (!message) {
    if (message.diagnostic().failure == Failure::Timeout) return Diagnostic{Failure::Timeout, "no greeting in time"};
    return message.diagnostic();
  }
  json_reader::Reader r(*message);
  std::string application;
  const bool ok = read_object(r,
                              [&](std::string_view key) {
                                if (key == "applicationType") return read_owned_string(r, application);
                                return r.skip_value();
                              }) &&
                  r.finish();
  if (!ok || application != "gecko") {
    return Diagnostic{Failure::Protocol, fmt::format("not a Marionette greeting: {}", *message)};
  }
  return success();
}

Result<std::string> MarionetteConnection::call(std::string_view command, std::string_view params, Deadline deadline) {
  if (error_) return *error_;
  // The id is used up even if sending fails, so no later command can match a late reply to this
  // one.
  const std::uint64_t id = next_id_++;
  const std::string text = fmt::format("[0,{},{},{}]", id, json_quoted(command), params);
  if (Status sent = send_all(socket_.get(), fmt::format("{}:{}", text.size(), text), deadline); !sent) {
    if (sent.diagnostic().failure != Failure::Timeout) error_ = sent.diagnostic();
    return sent.diagnostic();
  }
  while (true) {
    Result<std::string> message = next_message(deadline);
    if (!message) {
      if (message.diagnostic().failure == Failure::Timeout) {
        return Diagnostic{Failure::Timeout, fmt::format("{}: no reply in time", command)};
      }
      return message.diagnostic();
    }
    Reply reply;
    std::string error;
    if (!parse_reply(*message, command, reply, error)) {
      error_ = Diagnostic{Failure::Protocol, fmt::format("malformed message from the browser: {}", error)};
      return *error_;
    }
    if (reply.id != id) continue;  // a late reply to a command given up on
    if (reply.error) return *reply.error;
    return std::string(reply.result);
  }
}

Result<std::string> MarionetteConnection::next_message(Deadline deadline) {
  if (error_) return *error_;
  while (true) {
    // "{length}:{text}"
    const std::string_view in = in_.data();
    const std::string_view prefix = in.substr(0, MAX_LENGTH_DIGITS + 1);
    const std::size_t colon = prefix.find(':');
    const std::size_t digits = colon == std::string_view::npos ? prefix.size() : colon;
    // An empty buffer or bare digits such as "12" pass as a prefix still arriving. A non-digit
    // before the colon, a leading colon or an eleventh digit can never become a valid length, so
    // it fails at once.
    if (prefix.substr(0, digits).find_first_not_of("0123456789") != std::string_view::npos ||
        digits > MAX_LENGTH_DIGITS || colon == 0) {
      error_ = Diagnostic{Failure::Protocol, "malformed message from the browser: no length before the message"};
      return *error_;
    }
    if (colon != std::string_view::npos) {
      std::size_t length = 0;
      std::from_chars(in.data(), in.data() + colon, length);
      // With "27:" in front the colon is at 2, so 30 bytes must be buffered before the message is
      // cut out; bytes after them stay for the next call.
      if (in.size() - colon - 1 >= length) {
        std::string message(in.substr(colon + 1, length));
        in_.take(colon + 1 + length);
        return message;
      }
    }
    Result<bool> more = receive_some(socket_.get(), in_, deadline);
    if (!more) {
      // After a timeout the bytes already received stay in in_, so a later call goes on from the
      // middle of the message.
      if (more.diagnostic().failure != Failure::Timeout) error_ = more.diagnostic();
      return more.diagnostic();
    }
    if (!*more) {
      error_ = Diagnostic{Failure::Exited, "the browser closed the connection"};
      return *error_;
    }
  }
}

}  // namespace browser_driver
