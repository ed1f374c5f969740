/*
 * Checks the loopback HTTP client and the search for a process's listening port. Framing cases go
 * to the parser as plain strings, first whole and then byte by byte through one reader that keeps
 * its state, and both ways must give the same outcome. The request tests use real sockets: a
 * Server's thread takes one connection, records the request and writes its scripted pieces while
 * http_request runs on the test's own thread. That thread fills `request`, so a test reads it only
 * after joining the thread.
 */
#include "browser_driver/unique_fd.hpp"
#include "loopback.hpp"

#include <gtest/gtest.h>

#include "print_diagnostic.hpp"
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace browser_driver;
using namespace std::chrono_literals;

// Bytes of a response, and what reading them gives.
struct FramingCase {
  const char* name;
  std::string bytes;
  // Whether the connection closed after these bytes. It can decide the outcome alone: a head
  // without a length followed by `{"value":null}` is unfinished while this is false and a complete
  // response once it is true.
  bool ended;
  std::variant<std::monostate, HttpResponse, std::string> expected;  // more to come, a response, an error
};

// In "chunks" the sizes are hexadecimal: 3 bytes `{"a`, then A, so 10 bytes `":[1,2,3]}`, which
// join to a body of 13 with the `;x=1` dropped. The next case has a 7-byte chunk whose data, 0 CR
// LF CR LF ab, looks like the last chunk, so a parser that searched for that pattern instead of
// counting bytes would stop too early.
std::vector<FramingCase> framing_cases() {
  return {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}xy", false, HttpResponse{200, "{}xy"}},
      {"length, any case, more bytes ignored", "HTTP/1.1 404 Not Found\r\ncontent-LENGTH:  2 \r\n\r\n{}\r\n", false,
       HttpResponse{404, "{}"}},
      {"length not reached yet", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", false, std::monostate{}},
      {"length not reached at the end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", true,
       std::string("a truncated body")},
      {"an empty body by length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, HttpResponse{200, ""}},
      {"head not complete", "HTTP/1.1 200 OK\r\nContent-Le", false, std::monostate{}},
      {"head cut off", "HTTP/1.1 200 OK\r\n", true, std::string("a truncated head")},
      {"chunks", "HTTP/1.1 500 Internal\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\nA;x=1\r\n\":[1,2,3]}\r\n0\r\n\r\n",
       false, HttpResponse{500, "{\"a\":[1,2,3]}"}},
      {"chunks that hold line ends and a last chunk of their own",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n0\r\n\r\nab\r\n2\r\n\r\n\r\n0\r\n\r\n", false,
       HttpResponse{200, "0\r\n\r\nab\r\n"}},
      {"chunks to come", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\n", false, std::monostate{}},
      {"chunks cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"", true,
       std::string("a truncated body")},
      {"a chunk of an absurd size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nab\r\n",
       true, std::string("a truncated body")},
      {"a chunk size line without its CR", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\n{\"a\r\n", false,
       std::string("a malformed chunk size")},
      {"a bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       std::string("a malformed chunk size")},
      {"until the end", "HTTP/1.0 200 OK\r\n\r\n{\"value\":null}", false, std::monostate{}},
      {"at the end", "HTTP/1.0 200 OK\r\n\r\n{\"value\":null}", true, HttpResponse{200, "{\"value\":null}"}},
      {"nothing after the head at the end", "HTTP/1.0 200 OK\r\n\r\n", true, HttpResponse{200, ""}},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, HttpResponse{204, ""}},
      {"status line without reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, HttpResponse{200, ""}},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, std::string("a malformed status line")},
      {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", false, std::string("a malformed status line")},
      {"header without colon", "HTTP/1.1 200 OK\r\nContent-Length 2\r\n\r\n{}", false,
       std::string("a malformed header line")},
      {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\n{}", false, std::string("a malformed Content-Length")},
  };
}

// `how` follows the case's name in a failure message and tells the whole parse from the bytewise
// one. An unfinished response must show neither a response nor an error.
void expect_parse(const FramingCase& c, const HttpParse& parsed, std::string_view how) {
  if (std::holds_alternative<std::monostate>(c.expected)) {
    EXPECT_FALSE(parsed.response.has_value()) << c.name << how;
    EXPECT_EQ(parsed.error, "") << c.name << how;
  } else if (const auto* response = std::get_if<HttpResponse>(&c.expected)) {
    // Compares an optional with a value, so a missing response fails as unequal and needs no check
    // beforehand.
    EXPECT_EQ(parsed.response, *response) << c.name << how;
    EXPECT_EQ(parsed.error, "") << c.name << how;
  } else {
    EXPECT_FALSE(parsed.response.has_value()) << c.name << how;
    EXPECT_EQ(parsed.error, std::get<std::string>(c.expected)) << c.name << how;
  }
}

TEST(HttpResponse, IsFramedByLengthByChunksOrByTheEnd) {
  for (const FramingCase& c : framing_cases()) {
    expect_parse(c, parse_http_response(c.bytes, c.ended), "");
    // One reader given the bytes one at a time comes to the same, at the first byte that tells.
    HttpResponseReader reader;
    HttpParse parsed;
    // Stops at the first outcome, so bytes after a complete body, such as the `xy` behind a length
    // of 4, are never fed. The reader must therefore answer on the last byte it needs.
    for (std::size_t i = 0; i < c.bytes.size() && !parsed.response && parsed.error.empty(); ++i) {
      // The end is announced together with the last byte only; given earlier, it would turn a body
      // still on its way into a truncated one.
      parsed = reader.read(std::string_view(c.bytes).substr(i, 1), c.ended && i + 1 == c.bytes.size());
    }
    expect_parse(c, parsed, ", byte by byte");
  }
}

// A socket bound to a port of 127.0.0.1 that the kernel picked.
struct BoundSocket {
  UniqueFd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::uint16_t port = 0;

  BoundSocket() {
    // Zeroed, so the port is 0, which asks the kernel to choose a free one; getsockname then fills
    // in the number.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
  }
};

// A one-connection server on a loopback port: it reads the request, answers in
// pieces and keeps the connection open for `hold` before it closes it.
struct Server {
  UniqueFd listener;
  std::uint16_t port = 0;
  std::string request;
  std::thread thread;

  // Once this returns, `port` is set and a client may connect. Exactly one should: accept blocks
  // until then, and the destructor's join would wait with it.
  explicit Server(std::vector<std::string> answer, std::chrono::milliseconds hold = 0ms) {
    listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the thread does, so a connection made before accept runs waits in
    // the queue and is not refused.
    EXPECT_EQ(::listen(listener.get(), 1), 0);
    EXPECT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
    // The thread uses this object's listener and request through `this`, so the object has to stay
    // alive and in place until the join.
    thread = std::thread([this, hold, answer = std::move(answer)] {
      const UniqueFd client(::accept(listener.get(), nullptr, nullptr));
      char buffer[4096];
      // Up to the end of the head, and of the JSON body where there is one.
      while (request.find("\r\n\r\n") == std::string::npos ||
             (request.find("Content-Length") != std::string::npos && !request.ends_with("}"))) {
        const ssize_t n = ::read(client.get(), buffer, sizeof buffer);
        // The client closed early or the read failed; the answer is still tried with whatever was
        // received.
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      for (const std::string& piece : answer) {
        if (::write(client.get(), piece.data(), piece.size()) < 0) return;
        // A pause after each piece makes it likely that the client receives the pieces separately,
        // so that the cuts between them reach its reader.
        std::this_thread::sleep_for(10ms);
      }
      // `client` closes when the lambda ends, so this delay is also how long the other side waits
      // for the end of the stream.
      std::this_thread::sleep_for(hold);
    });
  }
  ~Server() {
    // A test may have joined already to read `request`, and joining a second time would throw. The
    // members are destroyed after this, so the listener outlasts the thread.
    if (thread.joinable()) thread.join();
  }
};

TEST(Http, SendsARequestAndReadsTheAnswerThatComesInPieces) {
  const std::string body(100'000, 'b');
  // The length counts 10 bytes of `{"value":"`, 100000 of body and 2 of `"}`, 100012 in all. The
  // first cut falls inside the header's name.
  Server server({"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 100012\r\n\r\n{\"value\":\"", body + "\"}"});
  const Result<HttpResponse> response =
      http_request(server.port, "POST", "/session/1/url", R"({"url":"file:///a"})", deadline_after(10s));
  server.thread.join();
  ASSERT_TRUE(response.ok()) << response.diagnostic().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "{\"value\":\"" + body + "\"}");

  // Chunks cut anywhere: inside a size line, between a chunk and its line end, inside the data.
  Server chunked({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1", "86a0\r\n" + body.substr(0, 50'000),
                  body.substr(50'000) + "\r", "\n5\r\n12345\r\n0\r", "\n\r\n"});
  // The size arrives as `1` and `86a0`: hexadecimal 186a0 is 100000, the length of `body`. The
  // second chunk adds the five digits.
  const Result<HttpResponse> put_together = http_request(chunked.port, "GET", "/status", "", deadline_after(10s));
  ASSERT_TRUE(put_together.ok()) << put_together.diagnostic().message;
  EXPECT_EQ(put_together->body, body + "12345");
  EXPECT_EQ(server.request, "POST /session/1/url HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                                "\r\nConnection: close\r\nContent-Type: application/json; charset=utf-8\r\n"
                                "Content-Length: 19\r\n\r\n{\"url\":\"file:///a\"}");
}

TEST(Http, TellsWhatWentWrong) {
  {
    // Ten bytes are promised and two sent. With no hold the server closes at once, so the end of
    // the stream is seen long before the deadline.
    Server server({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"});
    EXPECT_EQ(http_request(server.port, "POST", "/session", "{}", deadline_after(10s)).diagnostic(),
              (Diagnostic{Failure::Protocol, "a malformed HTTP response: a truncated body"}));
  }
  {
    // The rest of the body may still come until the server closes the connection.
    Server server({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"}, 1s);
    // The deadline has to be shorter than the server's hold of 1 s, or the close would come first
    // and give the truncated body of the block above.
    EXPECT_EQ(http_request(server.port, "POST", "/session", "{}", deadline_after(200ms)).diagnostic(),
              (Diagnostic{Failure::Timeout, "receiving: not in time"}));
  }
  // A port bound but not listening: nobody else can take it, and nobody answers there.
  const BoundSocket nobody;
  EXPECT_EQ(http_request(nobody.port, "DELETE", "/session/1", "", deadline_after(10s)).diagnostic(),
            (Diagnostic{Failure::System, "cannot connect to 127.0.0.1:" + std::to_string(nobody.port) +
                                             ": Connection refused"}));
}

// The port is read back from /proc once the socket listens, not before; sockets that do not
// listen (a connection to it, another bound socket) do not count.
TEST(ListeningPort, IsReadBackFromTheProcessOnceItListens) {
  const BoundSocket server;
  const BoundSocket idle;
  // The test asks about its own process, so this holds only while no other socket in it is
  // listening.
  EXPECT_EQ(listening_port(::getpid()), std::nullopt);
  ASSERT_EQ(::listen(server.fd.get(), 1), 0);
  // The connection completes without an accept because the kernel queues it. `client` stays open
  // over the next lookup, which must skip this connected socket.
  Result<UniqueFd> client = connect_loopback(server.port, deadline_after(10s));
  ASSERT_TRUE(client.ok()) << client.diagnostic().message;
  EXPECT_EQ(listening_port(::getpid()), server.port);
  EXPECT_EQ(listening_port(-1), std::nullopt);
}

}  // namespace
