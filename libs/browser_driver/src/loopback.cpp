/*
 * Finds the port a process listens on by reading /proc, and talks HTTP to such a port over
 * non-blocking IPv4 sockets. Sending and receiving try the system call first and wait for the
 * descriptor only when it cannot proceed. http_request joins the steps: connect, send the whole
 * request, then feed each read to an HttpResponseReader until that gives a response or an error.
 * One deadline is handed through all the steps, so it bounds the request as a whole and not each
 * wait.
 */
#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "descriptor_wait.hpp"

namespace browser_driver {
namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

template <class Number>
bool parse_number(std::string_view text, Number& out, int base = 10) {
  // from_chars accepts a numeric prefix, so the check on `end` is what rejects "80x"; `out` may
  // hold 80 by then.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// The inodes of the sockets among the process's descriptors ("socket:[48073]").
std::set<std::uint64_t> socket_inodes(pid_t pid) {
  std::set<std::uint64_t> inodes;
  std::error_code error;
  // Descriptors may close, and the process exit, while we look: errors end the list, never throw.
  std::filesystem::directory_iterator it(fmt::format("/proc/{}/fd", pid), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    // A separate error code, so that a descriptor closed since the listing is skipped instead of
    // ending the loop.
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(it->path(), unreadable).string();
    std::uint64_t inode = 0;
    // The prefix has 8 characters and the closing bracket is one more: "socket:[48073]" has 14, so
    // substr(8, 5) gives 48073.
    if (!unreadable && target.starts_with("socket:[") && target.ends_with(']') &&
        parse_number(std::string_view(target).substr(8, target.size() - 9), inode)) {
      inodes.insert(inode);
    }
  }
  return inodes;
}

}  // namespace

std::optional<std::uint16_t> listening_port(pid_t pid) {
  const std::set<std::uint64_t> sockets = socket_inodes(pid);
  // Also the way out when the descriptor directory cannot be read, as the set is then empty.
  if (sockets.empty()) return std::nullopt;
  // "  0: 0100007F:A1B3 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0  0 48073 1 ...":
  // the local address and port in hex (the address as the kernel stores it, in network order),
  // the state (0A: listening), then the inode is the tenth field.
  std::ifstream table(fmt::format("/proc/{}/net/tcp", pid));
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    std::uint64_t inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    const std::size_t colon = local.find(':');
    // The table lists sockets of other processes as well; the inode is what ties a line to this
    // one.
    if (state != "0A" || !sockets.contains(inode) || colon == std::string::npos ||
        !parse_number(std::string_view(local).substr(0, colon), address, 16) ||
        !parse_number(std::string_view(local).substr(colon + 1), port, 16)) {
      continue;
    }
    if (address == htonl(INADDR_LOOPBACK) || address == htonl(INADDR_ANY)) return port;
  }
  return std::nullopt;
}

Result<UniqueFd> connect_loopback(std::uint16_t port, Deadline deadline) {
  const auto failed = [&](int code) {
    return Diagnostic{Failure::System, fmt::format("cannot connect to 127.0.0.1:{}: {}", port, std::strerror(code))};
  };
  // Non-blocking from the start, so that connect returns at once and the deadline governs the
  // wait.
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return failed(errno);
  const sockaddr_in address = loopback_address(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (errno != EINPROGRESS) return failed(errno);
  const int ready = wait_for(fd.get(), POLLOUT, deadline);
  if (ready < 0) return failed(-ready);
  if (ready == 0) {
    return Diagnostic{Failure::Timeout, fmt::format("cannot connect to 127.0.0.1:{}: no answer in time", port)};
  }
  // Becoming writable only means that the attempt is over. SO_ERROR tells how it ended, for
  // example with ECONNREFUSED.
  int code = 0;
  socklen_t length = sizeof code;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
  if (code != 0) return failed(code);
  return fd;
}

Status send_all(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer show as EPIPE instead of a SIGPIPE that could end the
    // process. A partial send just shortens the view: if 600 of 1000 bytes go out, the next call
    // offers the other 400.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EPIPE || errno == ECONNRESET) return Diagnostic{Failure::Exited, "the browser closed the connection"};
    // A full send buffer and an interrupted call both lead to the wait below and then another try.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      const int code = errno;
      return Diagnostic{Failure::System, fmt::format("sending: {}", std::strerror(code))};
    }
    const int ready = wait_for(fd, POLLOUT, deadline);
    if (ready == 0) return Diagnostic{Failure::Timeout, "sending: not in time"};
    if (ready < 0) return Diagnostic{Failure::System, fmt::format("sending: {}", std::strerror(-ready))};
  }
  return success();
}

Result<bool> receive_some(int fd, ReadBuffer& in, Deadline deadline) {
  while (true) {
    const ssize_t n = in.receive(fd);
    if (n > 0) return true;
    // A reset counts as the end of the stream, which leaves the caller to judge whether the bytes
    // received so far are complete.
    if (n == 0 || errno == ECONNRESET) return false;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      const int code = errno;
      return Diagnostic{Failure::System, fmt::format("receiving: {}", std::strerror(code))};
    }
    const int ready = wait_for(fd, POLLIN, deadline);
    if (ready == 0) return Diagnostic{Failure::Timeout, "receiving: not in time"};
    if (ready < 0) return Diagnostic{Failure::System, fmt::format("receiving: {}", std::strerror(-ready))};
  }
}

Result<HttpResponse> http_request(std::uint16_t port, std::string_view method, std::string_view path,
                                  std::string_view body, Deadline deadline) {
  Result<UniqueFd> fd = connect_loopback(port, deadline);
  if (!fd) return fd.diagnostic();
  std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n", method, path, port);
  // A POST with an empty body still announces Content-Length: 0, so the server does not have to
  // guess.
  if (!body.empty() || method == "POST") {
    request += fmt::format("Content-Type: application/json; charset=utf-8\r\nContent-Length: {}\r\n", body.size());
  }
  request += "\r\n";
  request += body;
  if (Status sent = send_all(fd->get(), request, deadline); !sent) return sent.diagnostic();
  ReadBuffer in;
  HttpResponseReader reader;
  // This ends at the latest with the stream: told that no more will come, the reader gives either
  // a response or a truncation error.
  while (true) {
    Result<bool> more = receive_some(fd->get(), in, deadline);
    if (!more) return more.diagnostic();
    // Each read goes to the reader at once: the buffer never holds more than one.
    HttpParse parsed = reader.read(in.data(), !*more);
    // The reader has copied what it needs into its own strings, so the buffer can be emptied
    // before the result is looked at.
    in.take(in.data().size());
    if (parsed.response) return std::move(*parsed.response);
    if (!parsed.error.empty()) {
      return Diagnostic{Failure::Protocol, fmt::format("a malformed HTTP response: {}", parsed.error)};
    }
  }
}

}  // namespace browser_driver
