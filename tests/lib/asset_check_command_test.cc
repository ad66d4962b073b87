/*
 * Tests the asset_check command row from payload to settled answer. The parameterized cases
 * dispatch through a one-row table whose check is wrapped to record the force flag it got and
 * whether it ran on the blocking pool, then compare the settled JSON. The other tests use real
 * pieces. The product's own table refuses a bad `force` before the store starts checking and
 * rejects when no store is registered. A check against a server that stays silent times out, while
 * the synchronous asset commands keep answering. Each test opens a store in a temporary directory
 * and registers it as shared state of a detached app before dispatching.
 */
#include "lib/asset_check_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/asset_check.h"
#include "assets/asset_commands.h"
#include "call_probe.h"
#include "lib/dispatch.h"
#include "support/misbehaving_server.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

using nlohmann::json;
using test::CallProbe;

struct CheckSeen {
  std::optional<bool> force;  // none: the check never ran
  // Stays false unless the check ran, so it is only meaningful when `force` holds a value.
  bool on_blocking_thread = false;
};

// One row of the parameterized table: `force_seen` empty means the reader refused the payload
// before the check ran, and `ok` chooses whether `text` is matched against the status `message`
// field or against the whole rejection string.
struct CheckCase {
  std::string name;
  json payload;
  // What the check does after recording its call.
  std::function<Result<assets::AssetStatus>(assets::AssetStore&, bool)> answer;
  std::optional<bool> force_seen;
  bool ok;
  // The rejection text, or the answer's message.
  std::string text;

  // Lets gtest print a failing parameter as its case name.
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

// Makes the check's answer reveal the flag it received, so a case can tell a missing or null
// `force` (read as false, message "not forced") from `true` (message "forced").
Result<assets::AssetStatus> answers_force(assets::AssetStore& store, bool force) {
  return assets::build_asset_status(store, force ? "forced" : "not forced");
}

// The first runtime argument is the worker count, here one worker.
class AssetCheckCommand : public ::testing::TestWithParam<CheckCase> {
 protected:
  testing::TempDir temp_;
  shell::AppHandle app_ = test::detached_app();
  AsyncRuntime runtime_{1, 1};
  CheckSeen seen_;

  // Each test gets a fresh store in its own temporary directory; an ASSERT failure here stops the
  // test before dispatch, with the open error streamed.
  void SetUp() override {
    auto store = assets::AssetStore::open_at(temp_.path());
    ASSERT_TRUE(store) << store.error();
    app_.state().manage_shared<assets::AssetStore>(*store);
  }

  // Captures `this`, so the returned rows must not outlive the fixture; the reader runs before the
  // wrapper, so a refused payload leaves `seen_` untouched.
  std::vector<CommandRow> table(const AssetCheckFn& answer) {
    AssetCheckFn recording = [this, answer](assets::AssetStore& store, bool force) {
      // Recorded before the answer runs, so even an answer that throws (CheckThrows) leaves a
      // record of the flag and the thread.
      seen_.force = force;
      seen_.on_blocking_thread = runtime_.on_blocking_thread();
      return answer(store, force);
    };
    // kAsync sends the call through async_runner: read_asset_check_args parses the payload inside
    // the task, then asset_check_body runs the recording check.
    return {{"asset_check", CommandMode::kAsync,
             async_runner<AssetCheckArgs>(read_asset_check_args, asset_check_body(recording))}};
  }
};

// Dispatch must report the call as handled, and the settle must come from a worker whatever the
// case's outcome.
TEST_P(AssetCheckCommand, RunsTheCheckOnTheBlockingPoolAndSettlesFromAWorker) {
  const CheckCase& c = GetParam();
  CallProbe probe(&runtime_);
  shell::Invoke call = probe.call("asset_check", c.payload, app_);
  ASSERT_TRUE(dispatch_from(table(c.answer), call, runtime_));
  auto settled = probe.wait();
  ASSERT_TRUE(settled);
  EXPECT_TRUE(settled->on_worker);
  EXPECT_EQ(seen_.force, c.force_seen);
  // Only checked when the check ran, since the flag defaults to false.
  if (c.force_seen) {
    EXPECT_TRUE(seen_.on_blocking_thread);
  }
  // Streams the settled JSON so a wrong outcome shows what was actually answered.
  EXPECT_EQ(settled->ok, c.ok) << settled->json;
  // A success carries a status object, so only its message is compared; a failure is a bare JSON
  // string, compared as a whole.
  if (c.ok) {
    EXPECT_EQ(json::parse(settled->json)["message"], c.text);
  } else {
    EXPECT_EQ(json::parse(settled->json), c.text);
  }
}

// ForceMissing and ForceNull both reach the check as false; ForceTrue ignores the extra key;
// ForceAsString is refused by the reader, so the check never sees a flag; CheckError passes the
// check's own error text through unchanged; CheckThrows is caught and reported as "asset check
// task failed: " followed by the runtime's exception description. The last lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, AssetCheckCommand,
    ::testing::Values(
        CheckCase{"ForceMissing", json::object(), answers_force, false, true, "not forced"},
        CheckCase{"ForceNull", json{{"force", nullptr}}, answers_force, false, true, "not forced"},
        CheckCase{"ForceTrue", json{{"force", true}, {"other", "x"}}, answers_force, true, true, "forced"},
        CheckCase{"ForceAsString", json{{"force", "true"}}, answers_force, std::nullopt, false,
                  "invalid args `force` for command `asset_check`: invalid type: string \"true\", expected a boolean"},
        CheckCase{"CheckError", json::object(),
                  [](assets::AssetStore&, bool) -> Result<assets::AssetStatus> {
                    return Error{"asset manifest signature verification failed"};
                  },
                  false, false, "asset manifest signature verification failed"},
        CheckCase{
            "CheckThrows", json{{"force", true}},
            [](assets::AssetStore&, bool) -> Result<assets::AssetStatus> { throw std::runtime_error("out of memory"); },
            true, false, "asset check task failed: the job threw an exception: out of memory"}),
    [](const auto& info) { return info.param.name; });

// The product's row refuses an unreadable `force` before any check starts,
// so no request leaves the machine.
TEST(AssetCheckRow, RefusesAnUnreadableForceBeforeTheCheck) {
  // Builds its own app and runtime and dispatches through dispatch_command_on, the product's
  // table, instead of the fixture's recording row.
  testing::TempDir temp;
  shell::AppHandle app = test::detached_app();
  auto store = assets::AssetStore::open_at(temp.path());
  ASSERT_TRUE(store) << store.error();
  app.state().manage_shared<assets::AssetStore>(*store);
  AsyncRuntime runtime(1, 1);

  CallProbe probe(&runtime);
  shell::Invoke call = probe.call("asset_check", json{{"force", 1}}, app);
  ASSERT_TRUE(dispatch_command_on(call, runtime));
  auto settled = probe.wait();
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->ok);
  EXPECT_EQ(json::parse(settled->json),
            "invalid args `force` for command `asset_check`: invalid type: integer `1`, expected a boolean");
  // Both store checks prove nothing started: the store is not checking and holds no last check
  // result.
  EXPECT_FALSE((*store)->checking());
  EXPECT_FALSE((*store)->with_last_check([](const auto& last) { return last.has_value(); }));
}

// The detached app has an empty registry, yet dispatch still reports the call handled; the missing
// store is found inside the task and answered as a rejection.
TEST(AssetCheckRow, WithoutARegisteredStoreTheTaskRejects) {
  AsyncRuntime runtime(1, 1);
  CallProbe probe(&runtime);
  shell::Invoke call = probe.call("asset_check", json::object(), test::detached_app());
  ASSERT_TRUE(dispatch_command_on(call, runtime));
  auto settled = probe.wait();
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->ok);
  EXPECT_EQ(json::parse(settled->json), "state not registered: the asset store");
}

// A check against a product host that never answers ends in an error; while
// it waits, the synchronous asset commands answer at once, and the check
// after it runs instead of answering busy.
TEST(AssetCheckRow, AStalledCheckEndsAndTheNextOneRuns) {
  // The server serves from the temporary directory and the store opens in the "app" subdirectory
  // beneath it; the manifest path is set to accept the request and then send nothing.
  testing::TempDir temp;
  testing::MisbehavingServer server(temp.path());
  const std::string manifest = "/app-assets/manifest.json";
  server.misbehave(manifest, testing::Misbehaviour::silent_after_request);
  shell::AppHandle app = test::detached_app();
  auto store = assets::AssetStore::open_at(temp.path() / "app");
  ASSERT_TRUE(store) << store.error();
  app.state().manage_shared<assets::AssetStore>(*store);
  // One worker and, unlike the other tests, 2 as the second argument.
  AsyncRuntime runtime(1, 2);
  // The client trusts the server's own CA file and uses the quick transfer policy, which bounds
  // how long a silent transfer may last.
  const assets::UpdateSource source{
      server.https_url(), std::string(64, '0'),
      assets::make_curl_http_client({server.ca_file().string(), testing::quick_transfer_policy()})};
  const std::vector<CommandRow> rows{
      {"asset_check", CommandMode::kAsync,
       async_runner<AssetCheckArgs>(read_asset_check_args,
                                    asset_check_body([source](assets::AssetStore& checked, bool force) {
                                      return assets::check_for_asset_update(checked, force, source);
                                    }))}};

  CallProbe stalled(&runtime);
  shell::Invoke first_call = stalled.call("asset_check", json::object(), app);
  ASSERT_TRUE(dispatch_from(rows, first_call, runtime));
  // Polls in 5 ms steps, up to about 10 seconds, until the request has reached the server, so the
  // asserts below run while the check is stalled.
  for (int waited = 0; server.requests_to(manifest) == 0 && waited < 2'000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server.requests_to(manifest), 1u);
  // Both synchronous commands run on the test thread and report `checking` while the first call is
  // still pending; they do not wait for it.
  EXPECT_TRUE(assets::asset_status(**store).checking);
  auto applied = assets::asset_apply(**store);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_TRUE(applied->checking);

  // The probe waits up to 30 seconds; the transfer policy ends the stalled request first, and the
  // rejection names the full URL and the timeout.
  auto first = stalled.wait();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->ok);
  EXPECT_EQ(json::parse(first->json), "request failed for " + server.https_url() + manifest +
                                          ": timed out: fewer than 1024 bytes received within 3 seconds");
  // The flag is cleared once the stalled check fails, which is what lets the next check run
  // instead of answering busy.
  EXPECT_FALSE((*store)->checking());

  // The server now answers, but with a manifest of "{}" and a signature file that fails
  // verification, so the second check proves it ran all the way to the signature step.
  server.serve(manifest, "{}");
  server.serve(manifest + ".sig", "not a signature");
  CallProbe next(&runtime);
  shell::Invoke next_call = next.call("asset_check", json::object(), app);
  ASSERT_TRUE(dispatch_from(rows, next_call, runtime));
  auto second = next.wait();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->ok);
  EXPECT_EQ(json::parse(second->json), "invalid asset manifest signature");
}

}  // namespace
}  // namespace orvane::lib
