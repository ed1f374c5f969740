// What reading a browser's answers costs: large HTTP responses (WebKit's WebDriver), many small
// DevTools replies (Chromium's pipe) and large Marionette replies (Firefox), each arriving over
// a local socket from a thread that plays the browser.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "browser_driver/unique_fd.hpp"
#include "cdp_connection.hpp"
#include "engine_support.hpp"
#include "loopback.hpp"
#include "marionette_connection.hpp"

namespace {

using namespace browser_driver;
using namespace std::chrono_literals;

// Answers every connection on a loopback port with the same response, read up to the end of its
// request's head.
class HttpServer {
 public:
  // The address leaves the port at 0, so the system picks a free one and getsockname reads it
  // back. The thread starts last, when the listener and the port are ready.
  explicit HttpServer(std::string response) : response_(std::move(response)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_.get(), 16);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag has to be set before the connection is made. In the other order the thread could
  // accept that connection, still see false, and go back to an accept that nothing wakes, so the
  // join would never return.
  ~HttpServer() {
    stop_ = true;
    // Wakes the accept with one last connection.
    static_cast<void>(connect_loopback(port_, deadline_after(1s)));
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    while (true) {
      const UniqueFd client(::accept(listener_.get(), nullptr, nullptr));
      // Checked after the accept, because that is where the thread waits; the destructor's own
      // connection ends here unanswered.
      if (stop_ || !client) return;
      std::string request;
      char buffer[4096];
      // The head may come in several reads, so the search covers all that has arrived. A request
      // body is not waited for, which suits the GET with an empty body sent below.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // A write may take only part of a large response, so the loop goes on from the first unsent
      // byte.
      for (std::size_t at = 0; at < response_.size();) {
        const ssize_t n = ::write(client.get(), response_.data() + at, response_.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    }
  }

  UniqueFd listener_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::uint16_t port_ = 0;
  std::string response_;
  // Atomic because the destroying thread writes it while the serving thread reads it.
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// A body of `size` bytes sent as chunks of `chunk` bytes, or with a Content-Length (chunk 0).
std::string http_response(std::size_t size, std::size_t chunk) {
  const std::string body(size, 'b');
  if (chunk == 0) return fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", size, body);
  std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The last chunk may be shorter, and sizes are written in hexadecimal: 2500 bytes in chunks of
  // 1024 become chunks headed 400, 400 and 1c4. The zero-size chunk after the loop ends the body.
  for (std::size_t at = 0; at < size; at += chunk) {
    const std::size_t n = std::min(chunk, size - at);
    out += fmt::format("{:x}\r\n", n);
    out.append(body, at, n);
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

void http_response_of(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // Built once outside the timed loop. The server answers once per accepted connection, so each
  // iteration needs a new one and its cost is part of the figure.
  HttpServer server(http_response(size, static_cast<std::size_t>(state.range(1))));
  for (auto _ : state) {
    Result<HttpResponse> response = http_request(server.port(), "GET", "/status", "", deadline_after(60s));
    if (!response || response->body.size() != size) state.SkipWithError("no whole response");
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
// Bytes, and chunks of how many bytes (0: Content-Length).
BENCHMARK(http_response_of)->ArgNames({"bytes", "chunk"})->Args({1 << 20, 0})->Args({16 << 20, 0})
    ->Args({1 << 20, 1024})->Args({16 << 20, 1024})->Unit(benchmark::kMillisecond);

// The parsing alone: a response of `range(0)` bytes in `range(1)`-byte chunks (0: with a
// Content-Length) handed to one reader in steps of 64 KiB, as reads would bring it.
void http_response_in_steps(benchmark::State& state) {
  const std::string bytes =
      http_response(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    HttpResponseReader reader;
    HttpParse parsed;
    // Stops at a response or an error. The reader has to give one of them by the last step, since
    // substr throws when its start lies past the end.
    for (std::size_t at = 0; !parsed.response && parsed.error.empty(); at += 64 << 10) {
      // The second argument tells the reader that no bytes follow this step. 16 MiB with a
      // Content-Length is 256 full steps and a last one with the 45 bytes that the head adds.
      parsed = reader.read(std::string_view(bytes).substr(at, 64 << 10), at + (64 << 10) >= bytes.size());
    }
    if (!parsed.response) state.SkipWithError(parsed.error.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  // Counts the whole response with head and chunk framing, whereas http_response_of counts the
  // body only.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(http_response_in_steps)->ArgNames({"bytes", "chunk"})->Args({16 << 20, 0})->Args({16 << 20, 1024})
    ->Unit(benchmark::kMillisecond);

// One batch of `range(0)` commands whose replies are small, answered as fast as they come.
void devtools_replies(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<CdpCommand> commands(count, CdpCommand{"CSS.getPlatformFontsForNode", R"({"nodeId":1})", "S"});
  for (auto _ : state) {
    // The sockets, the connection and the browser thread are made anew for each batch, outside the
    // timing.
    state.PauseTiming();
    auto to_browser = *socket_pair();
    auto from_browser = *socket_pair();
    CdpConnection connection(std::move(to_browser[0]), std::move(from_browser[0]));
    // The thread owns its socket ends but refers to the count in this scope, so it has to be
    // joined before the iteration ends.
    std::thread browser([&, in = std::move(to_browser[1]), out = std::move(from_browser[1])] {
      std::string pending;
      char buffer[65536];
      for (std::size_t answered = 0; answered < count;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::string replies;
        std::size_t start = 0;
        // Each command ends with a NUL. A read may stop inside a command, whose beginning then
        // stays in pending for the next read; whole commands are erased together after the loop,
        // not one by one.
        for (std::size_t nul; (nul = pending.find('\0', start)) != std::string::npos; start = nul + 1) {
          // The 5 skips the characters of "id": and the number runs up to the next comma, so the
          // id must not be the last member of the command.
          const std::size_t id_at = pending.find("\"id\":", start) + 5;
          const std::string_view id(pending.data() + id_at, pending.find(',', id_at) - id_at);
          replies += fmt::format(R"({{"id":{},"result":{{"fonts":[{{"familyName":"Roboto","glyphCount":4}}]}}}})", id);
          replies.push_back('\0');
          ++answered;
        }
        pending.erase(0, start);
        // All replies to one read leave in a single write, so the connection can find many of them
        // in one read of its own.
        if (::write(out.get(), replies.data(), replies.size()) != static_cast<ssize_t>(replies.size())) return;
      }
    });
    state.ResumeTiming();
    Result<std::vector<std::string>> results = connection.call_all(commands, deadline_after(60s));
    state.PauseTiming();
    browser.join();
    if (!results) state.SkipWithError(results.diagnostic().message.c_str());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(devtools_replies)->Arg(1'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// `range(0)` commands one after the other, each answered at once with a small reply, as a page
// is driven step by step: one read for each reply.
void devtools_calls_one_by_one(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  auto to_browser = *socket_pair();
  auto from_browser = *socket_pair();
  CdpConnection connection(std::move(to_browser[0]), std::move(from_browser[0]));
  // One thread and one connection serve all iterations, so the timing holds the round trips and no
  // set-up.
  std::thread browser([in = std::move(to_browser[1]), out = std::move(from_browser[1])] {
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = ::read(in.get(), buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t nul; (nul = pending.find('\0')) != std::string::npos; pending.erase(0, nul + 1)) {
        const std::size_t id_at = pending.find("\"id\":") + 5;
        const std::string reply = fmt::format(R"({{"id":{},"result":{{"result":{{"type":"string","value":"ok"}}}}}})",
                                              pending.substr(id_at, pending.find(',', id_at) - id_at));
        // The extra byte is the string's terminating NUL, which ends the message.
        if (::write(out.get(), reply.c_str(), reply.size() + 1) != static_cast<ssize_t>(reply.size() + 1)) return;
      }
    }
  });
  const CdpCommand command{"Runtime.evaluate", R"({"expression":"'ok'"})", "S"};
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!connection.call(command, deadline_after(10s))) state.SkipWithError("no reply");
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
  // The thread leaves its loop when read returns 0 or fails, so the join below would wait forever
  // if the old connection stayed open.
  connection = CdpConnection(UniqueFd(), UniqueFd());  // the browser reads the end
  browser.join();
}
BENCHMARK(devtools_calls_one_by_one)->Arg(1'000)->Unit(benchmark::kMillisecond);

// Marionette commands whose replies carry `range(0)` bytes each.
void marionette_replies(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  auto fds = *socket_pair();
  MarionetteConnection connection(std::move(fds[0]));
  const UniqueFd browser = std::move(fds[1]);
  const std::string greeting = R"({"applicationType":"gecko"})";
  // A message is its length in bytes, a colon and the JSON text; this greeting begins with 27:.
  const std::string hello = fmt::format("{}:{}", greeting.size(), greeting);
  // The greeting is written and read on the same thread, which works because it is small enough
  // for the socket's buffer.
  if (::write(browser.get(), hello.data(), hello.size()) < 0 || !connection.hello(deadline_after(10s))) {
    state.SkipWithError("no greeting");
    return;
  }
  // The replies are made without reading the commands, so this counter has to keep step with the
  // ids that the connection gives its calls.
  std::uint64_t id = 1;
  const std::string value(size, 'v');
  std::string reply;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = fmt::format(R"([1,{},null,{{"value":"{}"}}])", id++, value);
    reply = fmt::format("{}:{}", text.size(), text);
    // A reply of megabytes does not fit the socket's buffer, so writing it on this thread before
    // the call would block with nobody reading.
    std::thread writer([&] {
      for (std::size_t at = 0; at < reply.size();) {
        const ssize_t n = ::write(browser.get(), reply.data() + at, reply.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
      }
    });
    state.ResumeTiming();
    Result<std::string> result = connection.call("WebDriver:ExecuteScript", "{}", deadline_after(60s));
    state.PauseTiming();
    // Joined before the next iteration, because the writer refers to the reply string that is then
    // replaced.
    writer.join();
    char sink[4096];
    // Discards the commands that the connection sent, which nobody else reads and which would
    // otherwise pile up in the socket's buffer. MSG_DONTWAIT ends the loop once it is empty
    // instead of waiting.
    while (::recv(browser.get(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    if (!result) state.SkipWithError(result.diagnostic().message.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(marionette_replies)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
