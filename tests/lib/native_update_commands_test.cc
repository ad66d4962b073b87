/*
 * Tests the three native-update command bodies by dispatching them on a private one-worker
 * AsyncRuntime against a detached app handle. The updater is aimed at the loopback HTTPS feed, and
 * the progress emitter stores each event in `events_`. call() builds a fresh table, dispatches the
 * command through a CallProbe and waits for its outcome. Tests compare that outcome with a
 * status_json text, or with a rejection text quoted as JSON. Parameterized suites vary the feed
 * answer for the check and the installer answer and signature for the install. Single tests cover
 * a source that fails or throws, the product source with no registered updater, and the download
 * command that never touches the network.
 */
#include "lib/native_update_commands.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_probe.h"
#include "lib/dispatch.h"
#include "loopback_updater.h"
#include "support/https_test_server.h"
#include "support/installer_bytes.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

using nlohmann::json;
using orvane::testing::HttpsRoute;
using test::CallProbe;

// ordered_json keeps the keys in insertion order, so the dump is the exact text the command
// answers and can be compared as a string. `supported`, `platform` and `currentVersion` are the
// same for every case here.
std::string status_json(bool available, nlohmann::ordered_json version, nlohmann::ordered_json notes,
                        nlohmann::ordered_json date, const std::string& state, const std::string& message) {
  return nlohmann::ordered_json{{"supported", true},      {"platform", "linux"}, {"currentVersion", "1.0.4"},
                                {"available", available}, {"version", version},  {"notes", notes},
                                {"date", date},           {"size", nullptr},     {"installPermission", nullptr},
                                {"state", state},         {"message", message}}
      .dump();
}

// The three native-update rows on a runtime of their own, with an updater
// aimed at the loopback server, a hand-over that records instead of starting
// and exiting, and the progress events recorded.
class NativeUpdateCommands : public ::testing::Test {
 protected:
  orvane::testing::TempDir temp_;
  orvane::testing::HttpsTestServer server_{temp_.path()};
  orvane::testing::MinisignTestKey key_ = orvane::testing::make_minisign_key();
  shell::AppHandle app_ = test::detached_app();
  AsyncRuntime runtime_{1, 1};
  // Guards `events_`, because the emitter is called from the runtime's worker rather than from the
  // test thread.
  std::mutex mutex_;
  std::vector<native_update::NativeUpdateProgress> events_;
  std::shared_ptr<test::HandOverRecord> record_ = std::make_shared<test::HandOverRecord>();
  // When set, source() fails with this text instead of building an updater.
  std::optional<std::string> source_error_;

  // Each call of the returned source builds a new updater, but every one of them shares `record_`,
  // the server and the temp folder.
  UpdaterSource source() {
    return [this](const shell::AppHandle&) -> Result<std::shared_ptr<const updater::Updater>> {
      if (source_error_) return Error{*source_error_};
      return test::loopback_updater(server_, key_, temp_.path(), record_);
    };
  }

  // The table is rebuilt for each call, so each one gets a fresh emitter bound to this fixture.
  // The download row takes neither a source nor an emitter.
  std::vector<CommandRow> table() {
    ProgressEmit emit = [this](const shell::AppHandle&, const native_update::NativeUpdateProgress& progress) {
      std::lock_guard lock(mutex_);
      events_.push_back(progress);
    };
    return {
        {"native_update_check", CommandMode::kAsync,
         async_runner<NoArgs>(read_no_args, native_update_check_body(source()))},
        {"native_update_install", CommandMode::kAsync,
         async_runner<NoArgs>(read_no_args, native_update_install_body(source(), emit))},
        {"native_update_download", CommandMode::kAsync,
         async_runner<NoArgs>(read_no_args, native_update_download_body())},
    };
  }

  // Expects dispatch_from to accept the command and the probe to settle. If nothing settles, a
  // default Settled is returned, so the caller's comparisons fail instead of dereferencing an
  // empty optional.
  test::Settled call(const std::string& command) {
    CallProbe probe(&runtime_);
    shell::Invoke invoke = probe.call(command, json::object(), app_);
    EXPECT_TRUE(dispatch_from(table(), invoke, runtime_));
    auto settled = probe.wait();
    EXPECT_TRUE(settled);
    return settled.value_or(test::Settled{});
  }

  void serve_release(const std::string& installer, const std::string& signed_bytes, int installer_status = 200) {
    test::serve_release(server_, key_, installer, signed_bytes, installer_status);
  }
};

// One feed answer (its status and body) and what the check should settle with.
struct CheckCase {
  std::string name;
  int status;
  std::string feed;
  bool ok;
  std::string answer;  // the JSON text, or the rejection text
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class NativeUpdateCheck : public NativeUpdateCommands, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(NativeUpdateCheck, AnswersTheStatusOrTheComponentText) {
  const CheckCase& c = GetParam();
  server_.set_route(test::kFeedPath, HttpsRoute(c.status, c.feed));
  const test::Settled settled = call("native_update_check");
  // Shows that the body ran on the async runtime's worker, not on the calling thread.
  EXPECT_TRUE(settled.on_worker);
  EXPECT_EQ(settled.ok, c.ok) << settled.json;
  // A rejection arrives as a JSON string, so its expected text is quoted through json(...).dump();
  // an answer is the status text itself.
  EXPECT_EQ(settled.json, c.ok ? c.answer : json(c.answer).dump());
  EXPECT_TRUE(events_.empty());
  // Exactly one feed request for every case, including the 500, so there is no retry.
  EXPECT_EQ(server_.request_count(), 1u);
}

// A 204 and an equal version both read as up to date. A leading "v" is dropped from the version,
// and pub_date is rewritten in the component's own date form. A 500 rejects with the component's
// fetch text.
INSTANTIATE_TEST_SUITE_P(
    Feeds, NativeUpdateCheck,
    ::testing::Values(
        CheckCase{"no_content", 204, "", true,
                  status_json(false, nullptr, nullptr, nullptr, "up_to_date", "You are using the latest app version.")},
        CheckCase{"same_version", 200, R"({"version":"1.0.4","url":"u","signature":"s"})", true,
                  status_json(false, nullptr, nullptr, nullptr, "up_to_date", "You are using the latest app version.")},
        CheckCase{"newer_with_notes_and_date", 200,
                  R"({"version":"v1.2.0","notes":"Faster","pub_date":"2025-03-07T09:05:02.250+03:00",)"
                  R"("url":"u","signature":"s"})",
                  true,
                  status_json(true, "1.2.0", "Faster", "2025-03-07 9:05:02.25 +03:00:00", "available",
                              "Orvane 1.2.0 is available.")},
        CheckCase{"newer_bare", 200, R"({"version":"1.0.5","url":"u","signature":"s"})", true,
                  status_json(true, "1.0.5", nullptr, nullptr, "available", "Orvane 1.0.5 is available.")},
        CheckCase{"feed_status_500", 500, "down", false, "Could not fetch a valid release JSON from the remote"}),
    [](const auto& info) { return info.param.name; });

// One source error serves both commands, and neither of them reaches the server.
TEST_F(NativeUpdateCommands, AComponentThatCannotBeObtainedRejectsWithItsText) {
  source_error_ = "state not registered: the updater";
  for (const std::string command : {"native_update_check", "native_update_install"}) {
    const test::Settled settled = call(command);
    EXPECT_FALSE(settled.ok);
    EXPECT_EQ(settled.json, json("state not registered: the updater").dump()) << command;
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

// The exception escapes the source inside the worker's job. The rejection names the command and
// carries the exception's what() text.
TEST_F(NativeUpdateCommands, AnAbnormalEndOfTheTaskRejectsWithItsCause) {
  CallProbe probe(&runtime_);
  UpdaterSource throwing = [](const shell::AppHandle&) -> Result<std::shared_ptr<const updater::Updater>> {
    throw std::runtime_error("boom");
  };
  std::vector<CommandRow> rows{{"native_update_check", CommandMode::kAsync,
                                async_runner<NoArgs>(read_no_args, native_update_check_body(throwing))}};
  shell::Invoke invoke = probe.call("native_update_check", json::object(), app_);
  ASSERT_TRUE(dispatch_from(rows, invoke, runtime_));
  auto settled = probe.wait();
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->ok);
  EXPECT_EQ(settled->json, json("native_update_check task failed: the job threw an exception: boom").dump());
}

// The product source reads the updater from the app's registered state. The detached app has none,
// so it fails with the same text that `source_error_` copies above.
TEST_F(NativeUpdateCommands, TheProductSourceNeedsTheRegisteredUpdater) {
  auto component = updater_from_app(app_);
  ASSERT_FALSE(component);
  EXPECT_EQ(component.error(), "state not registered: the updater");
}

// A 204 feed means there is no release, so the install rejects before downloading and sends not
// even the first event.
TEST_F(NativeUpdateCommands, InstallWithoutAReleaseRejectsAndSendsNoEvent) {
  server_.set_route(test::kFeedPath, HttpsRoute(204, ""));
  const test::Settled settled = call("native_update_install");
  EXPECT_FALSE(settled.ok);
  EXPECT_EQ(settled.json, json("No native update is available.").dump());
  EXPECT_TRUE(events_.empty());
}

struct InstallCase {
  std::string name;
  int installer_status;
  std::string installer;
  // Signing other bytes than the installer makes verification fail after the download.
  std::string signed_bytes;  // empty: the installer
  std::string rejection;     // empty: handed over and answered "installing"
  // When false, exactly one event must arrive.
  bool chunk_events;         // events beyond the first
  friend void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
};

class NativeUpdateInstall : public NativeUpdateCommands, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(NativeUpdateInstall, ReportsEveryChunkAfterTheFirstEvent) {
  const InstallCase& c = GetParam();
  // An empty `signed_bytes` means the signature covers the installer itself.
  serve_release(c.installer, c.signed_bytes.empty() ? c.installer : c.signed_bytes, c.installer_status);
  const test::Settled settled = call("native_update_install");

  if (c.rejection.empty()) {
    EXPECT_TRUE(settled.ok) << settled.json;
    EXPECT_EQ(settled.json,
              status_json(false, nullptr, nullptr, nullptr, "installing", "Installing the native update."));
    ASSERT_TRUE(record_->opened);
    // Only the end of the path is checked: the folder lies under the temp dir, while the name
    // comes from the offered version 1.2.0.
    EXPECT_TRUE(record_->opened->ends_with("/orvane-1.2.0.deb"));
    EXPECT_EQ(record_->exit_status, 0);
  } else {
    EXPECT_FALSE(settled.ok);
    EXPECT_EQ(settled.json, json(c.rejection).dump());
    EXPECT_FALSE(record_->opened);
    EXPECT_FALSE(record_->exit_status);
  }

  // Every install that finds a release sends the first event, even when the package request then
  // fails.
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_[0].downloaded, 0u);
  EXPECT_EQ(events_[0].total, std::nullopt);
  EXPECT_EQ(events_[0].percent, 0);
  if (!c.chunk_events) {
    EXPECT_EQ(events_.size(), 1u);
    return;
  }
  ASSERT_GT(events_.size(), 1u);
  for (std::size_t i = 1; i < events_.size(); ++i) {
    EXPECT_EQ(events_[i].total, c.installer.size());
    EXPECT_GT(events_[i].downloaded, events_[i - 1].downloaded);
    // percent is the integer floor of downloaded * 100 / total; for example, 1 byte of 3 gives 33.
    EXPECT_EQ(events_[i].percent, events_[i].downloaded * 100 / c.installer.size());
  }
  EXPECT_EQ(events_.back().downloaded, c.installer.size());
  EXPECT_EQ(events_.back().percent, 100);
}

// In "tampered", the served package is built from "2" but the signature is over one built from
// "1". The download therefore completes with chunk events, yet verification rejects it and nothing
// is handed over.
INSTANTIATE_TEST_SUITE_P(
    Installers, NativeUpdateInstall,
    ::testing::Values(
        InstallCase{"verified", 200, orvane::testing::debian_package_bytes(std::string(200000, 'i')), "", "", true},
        InstallCase{"not_found", 404, "missing", "", "`Download request failed with status: 404 Not Found`", false},
        InstallCase{"tampered", 200, orvane::testing::debian_package_bytes("2"),
                    orvane::testing::debian_package_bytes("1"), "signature verification failed", true}),
    [](const auto& info) { return info.param.name; });

// Two calls show that the answer stays the same and the command keeps no state between them: no
// request is sent and no event is emitted.
TEST_F(NativeUpdateCommands, DownloadAnswersUnavailableOnEveryCallWithoutTheNetwork) {
  for (int i = 0; i < 2; ++i) {
    const test::Settled settled = call("native_update_download");
    EXPECT_TRUE(settled.ok);
    EXPECT_EQ(settled.json, status_json(false, nullptr, nullptr, nullptr, "unavailable",
                                        "Native download is managed by the desktop updater."));
  }
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace orvane::lib
