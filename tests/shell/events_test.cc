/*
 * Exercises the shell's event commands against an in-process app, with no real window. listen()
 * registers a callback with the runtime and then invokes "core:event|listen" with the callback's
 * id. Every message delivered to that callback is stored under a mutex. received() first runs an
 * empty task on the UI thread so that events already posted are delivered before the store is
 * read. The tests then check delivery from other threads, removal by unlisten and by navigation,
 * emits made by the page, and rejection of bad arguments.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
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
using testing::test_context;

class ShellEvents : public ::testing::Test {
 protected:
  ShellEvents() : app_(testing::builder_with_scheme(), test_context()) {}

  // Registers a page listener for `event` and returns its event id.
  json listen(const std::string& event) {
    // The callback can run on the UI thread while the test thread reads received_, so both sides
    // take mutex_.
    long long handler = app_.runtime().register_callback("main", [this](json message) {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(message));
    });
    auto reply = app_.runtime()
                     .invoke("main", "core:event|listen",
                             {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}})
                     .get();
    EXPECT_TRUE(reply.ok) << reply.value;
    // The reply's value is the listener's event id. Delivered messages carry it as "id", and
    // unlisten takes it as "eventId".
    return reply.value;
  }

  std::vector<json> received() {
    app_.runtime().on_ui([] {});  // lets every posted event run first
    std::lock_guard lock(mutex_);
    return received_;
  }

  InProcessApp app_;
  std::mutex mutex_;
  std::vector<json> received_;
};

TEST_F(ShellEvents, EmittedFromAnyThreadReachEveryListener) {
  json progress_id = listen("orvane-download-progress");
  json other_id = listen("native-update-progress");
  ASSERT_TRUE(progress_id.is_number_unsigned());
  EXPECT_NE(progress_id, other_id);

  auto handle = app_.runtime().handle();
  // The emit comes from a thread other than the UI thread. The join makes sure it has been posted
  // before received() flushes.
  std::thread([&] {
    ASSERT_TRUE(handle.emit("orvane-download-progress", {{"percent", 50}, {"state", "downloading"}}).ok());
  }).join();
  auto events = received();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (json{{"event", "orvane-download-progress"},
                             {"id", progress_id},
                             {"payload", {{"percent", 50}, {"state", "downloading"}}}}));
}

TEST_F(ShellEvents, UnlistenAndNavigationStopDelivery) {
  json first = listen("tick");
  listen("tick");
  auto handle = app_.runtime().handle();
  ASSERT_TRUE(handle.emit("tick", json(1)).ok());
  // Two listeners on "tick" means one emit gives two messages.
  EXPECT_EQ(received().size(), 2u);

  auto reply = app_.runtime().invoke("main", "core:event|unlisten", {{"event", "tick"}, {"eventId", first}}).get();
  EXPECT_TRUE(reply.ok);
  ASSERT_TRUE(handle.emit("tick", json(2)).ok());
  // After the first listener is removed, the second emit reaches only the other listener, for 3 in
  // all.
  EXPECT_EQ(received().size(), 3u);

  app_.runtime().navigate("main", "orvane://localhost/index.html");
  ASSERT_TRUE(handle.emit("tick", json(3)).ok());
  // Navigating the page drops its listeners, so the third emit adds nothing.
  EXPECT_EQ(received().size(), 3u);
}

TEST_F(ShellEvents, PagesEmitToListeners) {
  listen("ping");
  auto reply = app_.runtime().invoke("main", "core:event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}).get();
  EXPECT_TRUE(reply.ok);
  auto events = received();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], (json{{"n", 1}}));
}

TEST_F(ShellEvents, RejectsBadListenArguments) {
  struct Case {
    std::string cmd;
    json args;
  };
  // In order, the cases are a name with a space and "!", an empty name, a missing handler, a
  // handler given as a string, an unlisten without an eventId, and arguments that are not an
  // object. Each must fail with a string error.
  std::vector<Case> cases = {
      {"core:event|listen", {{"event", "bad name!"}, {"handler", 1}}},
      {"core:event|listen", {{"event", ""}, {"handler", 1}}},
      {"core:event|listen", {{"event", "ok"}}},
      {"core:event|listen", {{"event", "ok"}, {"handler", "1"}}},
      {"core:event|unlisten", {{"event", "ok"}}},
      {"core:event|listen", json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto reply = app_.runtime().invoke("main", c.cmd, c.args).get();
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.value.is_string());
  }
  // Emitting from native code checks the event name as well.
  EXPECT_FALSE(app_.runtime().handle().emit("bad name", json(nullptr)).ok());
}

}  // namespace
}  // namespace orvane::shell
