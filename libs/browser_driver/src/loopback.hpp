#pragma once
// TCP on 127.0.0.1, every wait ending at a deadline, and a small HTTP/1.1 client on top of it:
// enough to talk to a browser's automation port on the same machine, nothing more (no TLS, no
// redirects, no keep-alive: one connection per request).
//
//   Result<HttpResponse> reply = http_request(port, "POST", "/session", R"({"capabilities":{}})", deadline);
//   if (reply) use(reply->status, reply->body);

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "browser_driver/result.hpp"
#include "http_response.hpp"
#include "read_buffer.hpp"
#include "browser_driver/unique_fd.hpp"

namespace browser_driver {

// The port on which process `pid` listens for TCP on 127.0.0.1 (or on every IPv4 address), as
// /proc tells: its socket descriptors matched against the listening sockets of its network
// namespace. Nothing while it listens on none, or when /proc cannot tell (it has gone, or is not
// ours to look at). A program started with port 0 gets a free port from the kernel at its bind,
// and this reads it back without anybody else being able to take it first.
std::optional<std::uint16_t> listening_port(pid_t pid);

// A connected socket (non-blocking, close-on-exec). The failures: Failure::System,
// "cannot connect to 127.0.0.1:{port}: {reason}" (e.g. "Connection refused": nobody listens
// yet); Failure::Timeout, "cannot connect to 127.0.0.1:{port}: no answer in time".
Result<UniqueFd> connect_loopback(std::uint16_t port, Deadline deadline);

// Sends all of `bytes`. The failures: Failure::Exited, "the browser closed the connection";
// Failure::Timeout, "sending: not in time"; Failure::System, "sending: {reason}".
Status send_all(int fd, std::string_view bytes, Deadline deadline);

// Appends what has arrived (at least one byte) to `in`; false at the end of the stream. The
// failures: Failure::Timeout, "receiving: not in time"; Failure::System, "receiving: {reason}".
Result<bool> receive_some(int fd, ReadBuffer& in, Deadline deadline);

// Sends one request with a JSON body (none when `body` is empty and the method is not POST) and
// reads the whole response. The failures: those of connect_loopback, send_all and receive_some,
// with Failure::Protocol, "a malformed HTTP response: {reason}".
Result<HttpResponse> http_request(std::uint16_t port, std::string_view method, std::string_view path,
                                  std::string_view body, Deadline deadline);

}  // namespace browser_driver
