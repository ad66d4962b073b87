/*
 * Tests how the shell routes page calls to the application's handler and to plugins, settles each
 * call's promise, and refuses calls that lack the bridge's token or come from another origin. The
 * fixture builds an in-process app with the "echo" plugin and app_commands as its invoke handler.
 * call() invokes a command from window "main" and blocks on the reply. app_commands covers each
 * way a handler can settle a call: at once, from another thread, twice, with text that is not
 * JSON, by throwing, or by keeping the resolver past the app's end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

using nlohmann::json;
using testing::InProcessApp;
using testing::PageReply;
using testing::test_context;

// A function-local static, so the resolver kept by "keep" outlives the fixture's app; the last
// test settles it after the app has exited.
std::optional<Resolver>& kept_resolver() {
  static std::optional<Resolver> kept;
  return kept;
}

// Answers "echo" with its payload, "bytes" with the byte count, "later" from
// another thread, and leaves every other name unhandled.
bool app_commands(Invoke& call) {
  if (call.command == "echo") {
    call.resolver.resolve(std::get<json>(call.payload));
    return true;
  }
  if (call.command == "bytes") {
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.payload)) {
      call.resolver.resolve(json(bytes->size()));
    } else {
      call.resolver.reject_text("expected bytes");
    }
    return true;
  }
  if (call.command == "later") {
    std::thread([resolver = call.resolver] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The string is taken as JSON text: the test expects the parsed object {"from":"worker"}
      // back. "not-json" goes through the same path and fails.
      resolver.resolve(R"({"from":"worker"})");
    }).detach();
    return true;
  }
  if (call.command == "throws") {
    // at() throws nlohmann's out_of_range because "missing" is absent. The test expects the
    // exception's text as the rejection, so the shell turns the throw into a rejected call.
    return std::get<json>(call.payload).at("missing").get<bool>();
  }
  if (call.command == "keep") {
    kept_resolver() = call.resolver;
    return true;
  }
  // Only the first settlement reaches the page: the test expects ok with "first", so the later
  // reject is ignored.
  if (call.command == "twice") {
    call.resolver.resolve(json("first"));
    call.resolver.reject_text("second");
    return true;
  }
  if (call.command == "not-json") {
    call.resolver.resolve(std::string("{broken"));
    return true;
  }
  if (call.command == "who") {
    // Reports both labels; a call from "main" gets "main" for each.
    call.resolver.resolve(json{{"label", call.webview_label}, {"window", call.window->label()}});
    return true;
  }
  return false;
}

Plugin echo_plugin() {
  // The plugin is reached as "plugin:echo|<name>" and handles only "say". The test expects
  // "plugin:echo|shout" to be refused for lack of a grant, not reported as not found.
  return Plugin{"echo", nullptr, [](Invoke& call) {
                  if (call.command != "say") return false;
                  // call.command holds only the part after the "|", so "plugin:echo|say" replies
                  // "plugin said say".
                  call.resolver.resolve(json("plugin said " + call.command));
                  return true;
                }};
}

class ShellInvoke : public ::testing::Test {
 protected:
  ShellInvoke()
      : app_(testing::builder_with_scheme().plugin(echo_plugin()).invoke_handler(app_commands), test_context()) {}

  PageReply call(const std::string& cmd, json args = json::object()) {
    // Blocks until the call settles; "keep" never settles, so the last test uses wait_for instead.
    return app_.runtime().invoke("main", cmd, std::move(args)).get();
  }

  InProcessApp app_;
};

TEST_F(ShellInvoke, RoutesCallsAndSettlesPromises) {
  struct Case {
    std::string cmd;
    json args;
    bool ok;
    json value;
  };
  // Holds text that would end a script block, U+2028, quotes, a backslash and a two-byte UTF-8
  // letter; each must come back unchanged through the reply's encoding into the page.
  const std::string awkward = "</script>\u2028\"'\\ \xC3\xA9";
  std::vector<Case> cases = {
      {"echo", {{"force", true}, {"n", 3}}, true, {{"force", true}, {"n", 3}}},
      {"echo", {{"text", awkward}}, true, {{"text", awkward}}},
      {"later", json::object(), true, {{"from", "worker"}}},
      {"who", json::object(), true, {{"label", "main"}, {"window", "main"}}},
      {"twice", json::object(), true, "first"},
      {"not-json", json::object(), false, "command returned a result that is not valid JSON"},
      {"throws", json::object(), false, "[json.exception.out_of_range.403] key 'missing' not found"},
      {"asset_status", json::object(), false, "Command asset_status not found"},
      {"Echo", json::object(), false, "Command Echo not found"},
      {" echo", json::object(), false, "Command  echo not found"},
      {"plugin:echo|say", json::object(), true, "plugin said say"},
      {"plugin:echo|shout", json::object(), false,
       "plugin:echo|shout not allowed. No permission grants it to the window \"main\""},
      {"plugin:updater|check", json::object(), false,
       "plugin:updater|check not allowed. No permission grants it to the window \"main\""},
      {"core:tray|new", json::object(), false,
       "core:tray|new not allowed. No permission grants it to the window \"main\""},
      {"core:event", json::object(), false, "core:event not allowed. No permission grants it to the window \"main\""},
      {"core:window|fly", json::object(), false, "Command core:window|fly not found"},
  };
  // Names match exactly, so "Echo" and " echo" are not found. An ungranted plugin or core command
  // is refused, while an unknown name under a known core group ("core:window|fly") is not found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    PageReply reply = call(c.cmd, c.args);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.value, c.value);
  }
}

TEST_F(ShellInvoke, CarriesRawBytesAsTheWholePayload) {
  // The four bytes are the whole payload, so "bytes" sees a vector and answers 4. A JSON payload
  // (next lines) makes it reject.
  auto reply = app_.runtime().invoke_bytes("main", "bytes", {0, 1, 255, 7}).get();
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, json(4));
  EXPECT_EQ(call("bytes", json::object()).value, json("expected bytes"));
}

TEST_F(ShellInvoke, GrantsFollowTheWindowLabel) {
  auto other = test_context().windows.front();
  other.label = "other";
  // on_ui runs the lambda on the UI thread and returns its result.
  ASSERT_TRUE(app_.runtime().on_ui([&] { return app_.runtime().create_window(other).ok(); }));
  auto reply = app_.runtime().invoke("other", "plugin:echo|say").get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, json("plugin:echo|say not allowed. No permission grants it to the window \"other\""));
  // The application's own commands need no grant.
  EXPECT_TRUE(app_.runtime().invoke("other", "echo", json{{"a", 1}}).get().ok);
}

TEST_F(ShellInvoke, RefusesMessagesThatDidNotComeThroughTheBridge) {
  auto& runtime = app_.runtime();
  // Refused messages must run no script in the page. The one accepted call at the end adds exactly
  // one.
  size_t before = runtime.scripts("main").size();
  const std::string token = runtime.token();
  struct Case {
    std::string body;
    std::optional<std::string> refusal;
  };
  std::vector<Case> cases = {
      {R"({"cmd":"echo","callback":1,"error":2,"payload":{}})", "Command echo not allowed from this origin"},
      {R"({"token":"wrong","cmd":"echo","callback":1,"error":2,"payload":{}})",
       "Command echo not allowed from this origin"},
      {R"({"token":7})", "Calls are not allowed from this origin"},
      // Readable only as a bridge call without callbacks, or not at all: refused through the channel.
      {R"({"token":")" + token + R"(","cmd":"echo","payload":{}})", "invalid call: the callback ids are missing"},
      {"not json", "invalid call: the message could not be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // post_raw_message gives the refusal text, or nullopt when accepted. A missing or wrong token
    // is refused as coming from another origin. A correct token without callback ids is refused
    // through the channel.
    EXPECT_EQ(runtime.post_raw_message("main", c.body), c.refusal);
  }
  EXPECT_EQ(runtime.scripts("main").size(), before);

  // A page that is not one of the application's origins cannot call: each
  // message is refused, whatever it holds.
  runtime.navigate("main", "https://example.test/");
  auto reply = runtime.invoke("main", "echo").get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, json("Command echo not allowed from this origin"));
  EXPECT_EQ(runtime.post_raw_message("main", "not json"), "Calls are not allowed from this origin");
  runtime.navigate("main", "orvane://localhost.test/index.html");
  EXPECT_EQ(runtime.invoke("main", "echo").get().value, json("Command echo not allowed from this origin"));
  runtime.navigate("main", "orvane://localhost/index.html");
  EXPECT_TRUE(runtime.invoke("main", "echo").get().ok);
  EXPECT_EQ(runtime.scripts("main").size(), before + 1);
}

TEST_F(ShellInvoke, ResolverUsedAfterTheAppEndedIsHarmless) {
  auto pending = app_.runtime().invoke("main", "keep");
  // "keep" stores the resolver without settling, so the reply must still be pending after 50 ms.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  auto handle = app_.runtime().handle();
  ASSERT_TRUE(handle.exit().ok());
  EXPECT_TRUE(app_.wait_exit().ok());
  EXPECT_FALSE(handle.emit("late", json(1)).ok());
  // Settles from a fresh thread after the app has ended; this must not crash, and the resolver
  // must report itself settled.
  std::thread([] { kept_resolver()->resolve(std::string("1")); }).join();
  EXPECT_TRUE(kept_resolver()->settled());
}

}  // namespace
}  // namespace orvane::shell
