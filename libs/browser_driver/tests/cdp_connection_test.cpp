#include "browser_driver/unique_fd.hpp"
#include "cdp_connection.hpp"

#include <gtest/gtest.h>

#include "engine_support.hpp"
#include "print_diagnostic.hpp"
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace {

using namespace browser_driver;
using namespace std::chrono_literals;

// The test plays the browser on the other ends of two socket pairs.
struct Link {
  UniqueFd browser_in;   // what the connection sent
  UniqueFd browser_out;  // what the connection will read
  CdpConnection connection;

  // `send_buffer`: the size of the connection's socket buffer towards the browser, 0 for the
  // system's.
  static Link make(int send_buffer = 0) {
    auto commands = *socket_pair();
    auto replies = *socket_pair();
    if (send_buffer > 0) ::setsockopt(commands[0].get(), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    return {std::move(commands[1]), std::move(replies[1]),
            CdpConnection(std::move(commands[0]), std::move(replies[0]))};
  }

  void send(std::string_view messages) {
    std::string framed(messages);
    for (char& c : framed) c = c == '|' ? '\0' : c;  // '|' stands for the NUL after each message
    ASSERT_EQ(::write(browser_out.get(), framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }

  std::string sent() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(browser_in.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
    }
    for (char& c : out) c = c == '\0' ? '|' : c;
    return out;
  }
};

TEST(CdpConnection, SendsABatchAndPairsRepliesByIdWhateverTheirOrder) {
  Link link = Link::make();
  link.send(
      R"({"id":2,"result":{"b":2},"sessionId":"S"}|{"method":"Page.loadEventFired","params":{"t":1},"sessionId":"S"}|)"
      R"({"id":1,"result":{"a":[1,"x"]}}|)");
  const std::vector<CdpCommand> commands = {{"A.one", "{}", ""}, {"B.two", R"({"x":"q\""})", "S"}};
  const Result<std::vector<std::string>> results = link.connection.call_all(commands, deadline_after(5s));
  ASSERT_TRUE(results.ok()) << results.diagnostic().message;
  EXPECT_EQ(*results, (std::vector<std::string>{R"({"a":[1,"x"]})", R"({"b":2})"}));
  EXPECT_EQ(link.sent(),
            R"({"id":1,"method":"A.one","params":{}}|{"id":2,"method":"B.two","params":{"x":"q\""},"sessionId":"S"}|)");
  // The event that came meanwhile waits for whoever asks; one of another session does not count.
  const Result<CdpEvent> event = link.connection.wait_event("Page.loadEventFired", "S", deadline_after(5s));
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(*event, (CdpEvent{"Page.loadEventFired", "S", R"({"t":1})"}));
  const Result<CdpEvent> other = link.connection.wait_event("Page.loadEventFired", "T", deadline_after(50ms));
  EXPECT_EQ(other.diagnostic(), (Diagnostic{Failure::Timeout, "no Page.loadEventFired event in time"}));
}

TEST(CdpConnection, TellsWhatWentWrong) {
  struct Case {
    const char* name;
    std::string browser_says;  // before the call
    Diagnostic expected;
  };
  const std::vector<Case> cases = {
      {"error reply",
       R"({"id":1,"error":{"code":-32000,"message":"Cannot find context","data":"ctx 7"}}|)",
       {Failure::Protocol, "Runtime.evaluate: Cannot find context (ctx 7)"}},
      {"no reply", "", {Failure::Timeout, "Runtime.evaluate: no reply in time"}},
      {"reply to another id only",
       R"({"id":9,"result":{}}|)",
       {Failure::Timeout, "Runtime.evaluate: no reply in time"}},
      {"not JSON",
       "{id:1}|",
       {Failure::Protocol, "malformed message from the browser: expected a string key at line 1 column 2"}},
      {"neither id nor method",
       R"({"result":{}}|)",
       {Failure::Protocol, "malformed message from the browser: neither an id nor a method at line 1 column 13"}},
      {"negative id",
       R"({"id":-1,"result":{}}|)",
       {Failure::Protocol, "malformed message from the browser: expected an unsigned integer at line 1 column 8"}},
  };
  for (const Case& c : cases) {
    Link link = Link::make();
    link.send(c.browser_says);
    const Result<std::string> result = link.connection.call({"Runtime.evaluate", "{}", ""}, deadline_after(100ms));
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.diagnostic(), c.expected) << c.name;
  }
}

// An error reply or a timeout concerns one call; a malformed message or a closed pipe ends the
// connection for good.
TEST(CdpConnection, GoesOnAfterAFailedCallButNotAfterABrokenStream) {
  Link link = Link::make();
  EXPECT_FALSE(link.connection.call({"A", "{}", ""}, deadline_after(50ms)).ok());
  link.send(R"({"id":1,"result":{"late":true}}|{"id":2,"error":{"message":"no"}}|)");
  EXPECT_EQ(link.connection.call({"B", "{}", ""}, deadline_after(1s)).diagnostic(),
            (Diagnostic{Failure::Protocol, "B: no"}));
  link.send(R"({"id":3,"result":{"ok":1}}|)");
  const Result<std::string> third = link.connection.call({"C", "{}", ""}, deadline_after(1s));
  ASSERT_TRUE(third.ok()) << third.diagnostic().message;
  EXPECT_EQ(*third, R"({"ok":1})");

  link.browser_out.reset();
  const Diagnostic closed{Failure::Exited, "the browser closed the connection"};
  EXPECT_EQ(link.connection.call({"D", "{}", ""}, deadline_after(1s)).diagnostic(), closed);
  EXPECT_EQ(link.connection.call({"E", "{}", ""}, deadline_after(1s)).diagnostic(), closed);
}

// A call that timed out leaves nothing behind: the commands it had not begun to send never
// reach the browser (one cut off mid-way is finished, so that the browser reads whole messages),
// and late replies to any of them, results or errors, are not taken for a later call's.
TEST(CdpConnection, ForgetsTheCommandsOfACallThatTimedOut) {
  // Nobody reads yet: the socket, smaller than one command, fills up with the first one's start.
  Link link = Link::make(16 << 10);
  const std::string pad(64 << 10, 'p');
  const std::vector<CdpCommand> batch(64, CdpCommand{"Stale", R"({"pad":")" + pad + "\"}", ""});
  EXPECT_EQ(link.connection.call_all(batch, deadline_after(300ms)).diagnostic(),
            (Diagnostic{Failure::Timeout, "Stale: no reply in time"}));

  std::vector<std::string> received;  // every message the browser read, in order
  std::thread browser([&] {
    std::string in;
    char buffer[65536];
    for (ssize_t n; (n = ::read(link.browser_in.get(), buffer, sizeof buffer)) > 0;) {
      in.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t nul; (nul = in.find('\0')) != std::string::npos; in.erase(0, nul + 1)) {
        received.push_back(in.substr(0, nul));
        if (received.back().find(R"("method":"Fresh")") == std::string::npos) continue;
        link.send(R"({"id":1,"result":{"stale":true}}|{"id":64,"error":{"message":"stale"}}|)"
                  R"({"id":65,"result":{"fresh":true}}|)");
        return;
      }
    }
  });
  const Result<std::string> fresh = link.connection.call({"Fresh", "{}", ""}, deadline_after(10s));
  ::shutdown(link.browser_in.get(), SHUT_RD);  // ends the browser's read should Fresh never come
  browser.join();
  ASSERT_TRUE(fresh.ok()) << fresh.diagnostic().message;
  EXPECT_EQ(*fresh, R"({"fresh":true})");
  ASSERT_FALSE(received.empty());
  for (std::size_t i = 0; i + 1 < received.size(); ++i) {
    EXPECT_TRUE(received[i] == fmt::format(R"({{"id":{},"method":"Stale","params":{{"pad":"{}"}}}})", i + 1, pad))
        << "message " << i << " is not command " << i + 1 << " whole";
  }
  EXPECT_LT(received.size(), batch.size()) << "the commands that timed out went after all";
  EXPECT_EQ(received.back(), R"({"id":65,"method":"Fresh","params":{}})");
}

// Thousands of commands and megabyte replies in both directions at once: neither side may
// block on a full socket while the other waits for it.
TEST(CdpConnection, StreamsLargeBatchesBothWaysWithoutDeadlock) {
  Link link = Link::make();
  const std::string big(1 << 20, 'x');
  std::thread browser([&] {
    std::string in;
    char buffer[65536];
    std::size_t answered = 0;
    while (answered < 3000) {
      const ssize_t n = ::read(link.browser_in.get(), buffer, sizeof buffer);
      if (n <= 0) return;
      in.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t nul; (nul = in.find('\0')) != std::string::npos; in.erase(0, nul + 1)) {
        const std::size_t id_at = in.find("\"id\":") + 5;
        const std::string id = in.substr(id_at, in.find(',', id_at) - id_at);
        const std::string reply = "{\"id\":" + id + ",\"result\":{\"v\":\"" + (id == "7" ? big : id) + "\"}}";
        if (::write(link.browser_out.get(), reply.c_str(), reply.size() + 1) != static_cast<ssize_t>(reply.size() + 1))
          return;
        ++answered;
      }
    }
  });
  std::vector<CdpCommand> commands(
      3000, CdpCommand{"CSS.getPlatformFontsForNode", R"({"pad":")" + std::string(500, 'p') + "\"}", "S"});
  const Result<std::vector<std::string>> results = link.connection.call_all(commands, deadline_after(60s));
  browser.join();
  ASSERT_TRUE(results.ok()) << results.diagnostic().message;
  ASSERT_EQ(results->size(), 3000u);
  EXPECT_EQ((*results)[0], R"({"v":"1"})");
  EXPECT_EQ((*results)[6], R"({"v":")" + big + "\"}");
  EXPECT_EQ((*results)[2999], R"({"v":"3000"})");
}

}  // namespace
