// The WebDriver side of Firefox and WebKit without a browser: Marionette's framing and replies,
// and reading back what the evaluation wrapper calls back with.

#include <gtest/gtest.h>

#include "browser_driver/unique_fd.hpp"
#include "print_diagnostic.hpp"
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "engine_support.hpp"
#include "marionette_connection.hpp"

namespace {

using namespace browser_driver;
using namespace std::chrono_literals;

// The test plays the browser on the other end of a socket pair.
struct Link {
  UniqueFd browser;
  MarionetteConnection connection;

  static Link make() {
    auto fds = *socket_pair();
    return {std::move(fds[1]), MarionetteConnection(std::move(fds[0]))};
  }

  // Each message framed as "{bytes}:{text}".
  void send(const std::vector<std::string>& messages) {
    // One write carries all the frames, so several messages can be waiting at once and the
    // connection has to cut them apart by length. An empty list writes 0 bytes and passes.
    std::string framed;
    for (const std::string& m : messages) framed += std::to_string(m.size()) + ":" + m;
    ASSERT_EQ(::write(browser.get(), framed.data(), framed.size()), static_cast<ssize_t>(framed.size()));
  }
  void send_raw(std::string_view bytes) {
    ASSERT_EQ(::write(browser.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Drains what the connection has written so far: on an empty socket recv gives -1 instead of
  // waiting, which ends the loop. Bytes read here are gone for the next call.
  std::string sent() {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(browser.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
};

TEST(Marionette, GreetsThenPairsEachCommandWithItsReply) {
  Link link = Link::make();
  // Lengths count bytes: the Hebrew letters take two each.
  link.send({R"({"applicationType":"gecko","marionetteProtocol":3})", R"([1,7,null,{"value":"late"}])",
             R"([1,1,null,{"value":"אב"}])"});
  // All three messages are already waiting, so hello must take the greeting alone and leave the
  // rest to call, which passes over id 7. The last is 25 characters but 27 bytes: a reader
  // counting characters would wait for two more.
  ASSERT_TRUE(link.connection.hello(deadline_after(5s)).ok());
  const Result<std::string> first = link.connection.call("WebDriver:GetTitle", "{}", deadline_after(5s));
  ASSERT_TRUE(first.ok()) << first.diagnostic().message;
  EXPECT_EQ(*first, R"({"value":"אב"})");
  // A command starts with 0 where a reply starts with 1, and ids count from 1. Anything sent in
  // answer to the greeting would show up here too.
  EXPECT_EQ(link.sent(), R"(29:[0,1,"WebDriver:GetTitle",{}])");

  // A reply split anywhere, even inside its length, is put together again.
  const std::string reply = R"([1,2,null,{"value":"x"}])";
  // call blocks until its reply is complete, so the pieces come from a second thread. The pauses
  // let each piece be read by itself; pieces that run together give the same result.
  std::thread browser([&] {
    std::this_thread::sleep_for(20ms);
    // The reply is 24 bytes: this is the "2" of "24:", and "4:[1,2," follows. A changed reply must
    // stay within 20 to 29 bytes to fit this literal.
    link.send_raw("2");
    std::this_thread::sleep_for(20ms);
    link.send_raw(std::to_string(reply.size()).substr(1) + ":" + reply.substr(0, 5));
    std::this_thread::sleep_for(20ms);
    link.send_raw(reply.substr(5));
  });
  const Result<std::string> second =
      link.connection.call("WebDriver:ExecuteScript", R"({"script":"return 1"})", deadline_after(5s));
  // Joined before the assertion, which leaves the test on failure: destroying a thread that is
  // still joinable terminates the program.
  browser.join();
  ASSERT_TRUE(second.ok()) << second.diagnostic().message;
  EXPECT_EQ(*second, R"({"value":"x"})");
}

TEST(Marionette, TellsWhatWentWrong) {
  struct Case {
    const char* name;
    std::vector<std::string> browser_says;  // after the greeting
    Diagnostic expected;
  };
  // A browser's error message is kept up to its first line break. Columns count from 1: in
  // [1,1,null,{] the stray bracket is character 12.
  const std::vector<Case> cases = {
      {"error reply",
       {R"([1,1,{"error":"unknown error","message":"Reached error page: about:neterror\nmore","stacktrace":"@x"},null])"},
       {Failure::Protocol, "WebDriver:Navigate: unknown error: Reached error page: about:neterror"}},
      {"its own timeout",
       {R"([1,1,{"error":"timeout","message":"Timed out after 5 ms"},null])"},
       {Failure::Timeout, "WebDriver:Navigate: timeout: Timed out after 5 ms"}},
      {"no reply", {}, {Failure::Timeout, "WebDriver:Navigate: no reply in time"}},
      {"a reply to another id only", {R"([1,9,null,{}])"}, {Failure::Timeout, "WebDriver:Navigate: no reply in time"}},
      {"not a reply", {R"([0,1,"WebDriver:Status",{}])"},
       {Failure::Protocol, "malformed message from the browser: not a reply at line 1 column 2"}},
      {"an error without a name", {R"([1,1,{"message":"?"},null])"},
       {Failure::Protocol, "malformed message from the browser: an error without its name at line 1 column 20"}},
      {"not JSON", {"[1,1,null,{]"},
       {Failure::Protocol, "malformed message from the browser: expected a string key at line 1 column 12"}},
  };
  for (const Case& c : cases) {
    // With a fresh link the command has id 1, which the prepared replies answer, and a stream
    // garbled by one case cannot fail the next.
    Link link = Link::make();
    link.send({R"({"applicationType":"gecko"})"});
    link.send(c.browser_says);
    ASSERT_TRUE(link.connection.hello(deadline_after(5s)).ok()) << c.name;
    // Replies are sent beforehand, so only the two cases that expect no reply in time wait out
    // this deadline.
    const Result<std::string> result =
        link.connection.call("WebDriver:Navigate", R"({"url":"file:///a"})", deadline_after(100ms));
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.diagnostic(), c.expected) << c.name;
  }

  Link other = Link::make();
  other.send({R"({"error":"no"})"});
  EXPECT_EQ(other.connection.hello(deadline_after(5s)).diagnostic(),
            (Diagnostic{Failure::Protocol, R"(not a Marionette greeting: {"error":"no"})"}));
}

// An error reply or a timeout concerns one call; a garbled stream or a closed connection ends
// the connection for good.
TEST(Marionette, GoesOnAfterAFailedCallButNotAfterABrokenStream) {
  Link link = Link::make();
  link.send({R"({"applicationType":"gecko"})"});
  ASSERT_TRUE(link.connection.hello(deadline_after(5s)).ok());
  EXPECT_EQ(link.connection.call("A", "{}", deadline_after(50ms)).diagnostic().failure, Failure::Timeout);
  // The timed-out call used up id 1, so B goes out as 2 and must skip the late answer to A in
  // front of its own.
  link.send({R"([1,1,null,{"late":true}])", R"([1,2,null,{"ok":1}])"});
  const Result<std::string> second = link.connection.call("B", "{}", deadline_after(1s));
  ASSERT_TRUE(second.ok()) << second.diagnostic().message;
  EXPECT_EQ(*second, R"({"ok":1})");

  link.send_raw("x1:[");
  const Diagnostic garbled{Failure::Protocol, "malformed message from the browser: no length before the message"};
  EXPECT_EQ(link.connection.call("C", "{}", deadline_after(1s)).diagnostic(), garbled);
  // No more bytes arrive, so a connection that dropped the bad ones and read on would report a
  // timeout here.
  EXPECT_EQ(link.connection.call("D", "{}", deadline_after(1s)).diagnostic(), garbled);

  Link closed = Link::make();
  closed.browser.reset();
  const Diagnostic gone{Failure::Exited, "the browser closed the connection"};
  EXPECT_EQ(closed.connection.hello(deadline_after(1s)).diagnostic(), gone);
  EXPECT_EQ(closed.connection.call("E", "{}", deadline_after(1s)).diagnostic(), gone);
}

TEST(WebDriver, ReadsWhatTheEvaluationCalledBackWith) {
  const struct {
    const char* name;
    const char* value;
    // A string is the text of a success, even when empty; a Diagnostic is the expected failure.
    std::variant<std::string, Diagnostic> expected;
  } cases[] = {
      {"a string", R"({"type":"string","value":"[1,\"a\"]"})", std::string(R"([1,"a"])")},
      {"an empty string", R"({"type":"string","value":""})", std::string()},
      {"a number", R"({"type":"number"})", Diagnostic{Failure::Script, "the script gave number, not a string"}},
      {"an exception", R"({"threw":"TypeError: no\n  at line 2"})",
       Diagnostic{Failure::Script, "the script threw: TypeError: no"}},
      {"not the wrapper's", "[]", Diagnostic{Failure::Protocol, "POST /execute/async: unexpected reply: expected `{` at line 1 column 1"}},
  };
  for (const auto& c : cases) {
    // The JSON string is unescaped once, so text that is itself JSON comes out intact. The first
    // argument appears only in the message for a reply of the wrong shape, not in script failures.
    const Result<std::string> result = evaluation_result("POST /execute/async", c.value);
    if (const auto* text = std::get_if<std::string>(&c.expected)) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.diagnostic().message;
      EXPECT_EQ(*result, *text) << c.name;
    } else {
      EXPECT_EQ(result.diagnostic(), std::get<Diagnostic>(c.expected)) << c.name;
    }
  }
}

}  // namespace
