/*
 * Tests the command dispatcher. It checks the ordered table of command names and their modes, and
 * that synchronous commands settle before dispatch returns. It runs the asset apply-then-ready
 * sequence, the rejection when no store is registered, and byte-for-byte name matching. It also
 * follows a call through an in-process shell, where names the dispatcher leaves unhandled get the
 * shell's "not found". The DispatchTest fixture gives each test a temp folder, a detached app and
 * a runtime. Tests that expect asset commands to succeed must call open_store first. dispatch
 * reports both whether the name was claimed and what had settled by the time it returned.
 */
#include "lib/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "assets/asset_records.h"
#include "assets/asset_store.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"
#include "call_probe.h"
#include "config/app_context_builder.h"
#include "embedded/embedded_asset_table.h"
#include "lib/page_args.h"
#include "lib/startup.h"
#include "support/asset_files.h"
#include "support/shell/in_process_runtime.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::CallProbe;
using test::Settled;

// Compares index by index, so the table's order is checked as well as its contents. The size is
// asserted first so the loop never indexes past the shorter vector.
TEST(CommandTable, HoldsEveryCommandWithItsMode) {
  struct Row {
    std::string name;
    CommandMode mode;
  };
  const std::vector<Row> expected{
      {"asset_check", CommandMode::kAsync},
      {"asset_status", CommandMode::kSync},
      {"asset_apply", CommandMode::kSync},
      {"asset_ready", CommandMode::kSync},
      {"restart_app", CommandMode::kSync},
      {"save_document", CommandMode::kAsync},
      {"download_document", CommandMode::kAsync},
      {"print_document", CommandMode::kAsync},
      {"native_update_check", CommandMode::kAsync},
      {"native_update_install", CommandMode::kAsync},
      {"native_update_download", CommandMode::kAsync},
      {"desktop_shortcut_status", CommandMode::kSync},
      {"desktop_shortcut_install", CommandMode::kSync},
  };
  const auto& table = command_table();
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table[i].name, expected[i].name);
    // Streams the name so that a mode mismatch reports which command it was.
    EXPECT_EQ(table[i].mode, expected[i].mode) << expected[i].name;
  }
}

// A store opened in a temporary folder and registered in a detached app.
class DispatchTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so temp_ must stay above root_, whose initializer
  // reads temp_.path().
  testing::TempDir temp_;
  // The store opened at temp_.path() keeps its files here: stage_pack_5 writes next.json under
  // this folder, and asset_status then reports it as pending.
  fs::path root_ = temp_.path() / "web-assets";
  shell::AppHandle app_ = test::detached_app();
  AsyncRuntime runtime_{2, 2};

  // A failed ASSERT here returns only from this helper; the calling test keeps running and its own
  // checks then fail.
  void open_store() {
    auto store = assets::AssetStore::open_at(temp_.path());
    ASSERT_TRUE(store) << store.error();
    // Registering the store in app state is what the asset commands look up; without it they
    // reject with the "state not registered" text checked below.
    app_.state().manage_shared<assets::AssetStore>(*store);
  }

  // Dispatches on the test thread, standing in for the UI thread.
  std::pair<bool, std::optional<Settled>> dispatch(const std::string& command,
                                                   shell::InvokePayload payload = json::object()) {
    // probe.now() takes what has settled at this instant without waiting. An asynchronous command
    // still running gives nullopt, while a synchronous one must already have settled.
    CallProbe probe(&runtime_);
    shell::Invoke call = probe.call(command, std::move(payload), app_);
    bool handled = dispatch_command_on(call, runtime_);
    return {handled, probe.now()};
  }
};

// after_open runs once the store is open, to stage files under the root; an empty function stages
// nothing. ok and json are the expected settlement, compared as exact text. PrintTo prints only
// the name so failures show the case name.
struct SyncCase {
  std::string name;
  std::string command;
  std::function<void(const fs::path& root)> after_open;
  bool ok;
  std::string json;

  friend void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }
};

class SyncCommands : public DispatchTest, public ::testing::WithParamInterface<SyncCase> {};

// Each synchronous command runs and settles inside the dispatch call, on the
// calling thread, with the record's compact JSON or the error as a JSON string.
TEST_P(SyncCommands, SettleBeforeTheDispatchReturns) {
  const SyncCase& c = GetParam();
  open_store();
  if (c.after_open) c.after_open(root_);
  // Each command is sent both a JSON object and a raw byte payload, and both must give the same
  // answer, so these commands do not depend on their payload.
  for (const auto& payload :
       {shell::InvokePayload(json::object()), shell::InvokePayload(std::vector<std::uint8_t>{1})}) {
    auto [handled, settled] = dispatch(c.command, payload);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->ok, c.ok);
    EXPECT_EQ(settled->json, c.json);
    // The settlement must happen on this thread, not on one of the runtime's workers.
    EXPECT_EQ(settled->thread, std::this_thread::get_id());
  }
}

// Creates a pack at versions/5 and writes next.json naming generation 5, labelled "Five", for the
// current shell version. asset_status then reports it as pending, and asset_apply switches to it.
void stage_pack_5(const fs::path& root) {
  testing::make_pack(root, "versions/5");
  assets::ActiveAsset pending{5, "Five", "versions/5", std::string(assets::SHELL_VERSION), std::nullopt};
  ASSERT_TRUE(assets::write_asset_state(root / "next.json", pending).ok());
}

// Compact JSON compared as text, so key order and spacing must match exactly. Both asset_status
// and asset_ready give this answer when nothing is staged.
const std::string kBaselineStatus =
    R"({"available":true,"shellVersion":"1.0.4","shellApi":1,"activeGeneration":0,)"
    R"("activeLabel":"Bundled baseline","source":"baseline","pendingGeneration":null,"pendingLabel":null,)"
    R"("updateAvailable":false,"fullUpdateRequired":false,"checking":false,)"
    R"("message":"Using the bundled baseline assets."})";

const std::string kShortcutStatus = R"({"supported":false,"installed":false,"appimagePath":null,"shortcutPath":null,)"
                                    R"("message":"Desktop shortcuts are only used by the Linux AppImage."})";

// The name generator returns SyncCase::name, so each case name must be unique and usable as a test
// name.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, SyncCommands,
    ::testing::Values(
        SyncCase{"AssetStatus", "asset_status", {}, true, kBaselineStatus},
        SyncCase{"AssetReady", "asset_ready", {}, true, kBaselineStatus},
        SyncCase{"AssetApplyWithNothingPending",
                 "asset_apply",
                 {},
                 true,
                 R"({"available":true,"shellVersion":"1.0.4","shellApi":1,"activeGeneration":0,)"
                 R"("activeLabel":"Bundled baseline","source":"baseline","pendingGeneration":null,)"
                 R"("pendingLabel":null,"updateAvailable":false,"fullUpdateRequired":false,"checking":false,)"
                 R"("message":"No downloaded asset update is ready."})"},
        SyncCase{"AssetStatusWithPending", "asset_status", stage_pack_5, true,
                 R"({"available":true,"shellVersion":"1.0.4","shellApi":1,"activeGeneration":0,)"
                 R"("activeLabel":"Bundled baseline","source":"baseline","pendingGeneration":5,)"
                 R"("pendingLabel":"Five","updateAvailable":true,"fullUpdateRequired":false,"checking":false,)"
                 R"("message":"Update ready. Applying automatically."})"},
        SyncCase{"ShortcutStatus", "desktop_shortcut_status", {}, true, kShortcutStatus},
        SyncCase{"ShortcutInstall",
                 "desktop_shortcut_install",
                 {},
                 false,
                 R"("Desktop shortcuts are only available in the Linux AppImage.")"}),
    [](const auto& info) { return info.param.name; });

// Order matters here. Apply switches to generation 5 and leaves confirm.json behind; the following
// asset_ready answers "up to date", and confirm.json is gone afterwards.
TEST_F(DispatchTest, AssetApplySwitchesThenAnswersUpToDate) {
  open_store();
  stage_pack_5(root_);
  auto [handled, applied] = dispatch("asset_apply");
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->ok);
  EXPECT_EQ(json::parse(applied->json)["message"], "Asset update applied.");
  EXPECT_EQ(json::parse(applied->json)["activeGeneration"], 5);
  EXPECT_TRUE(fs::exists(root_ / "confirm.json"));

  auto [again_handled, ready] = dispatch("asset_ready");
  ASSERT_TRUE(ready);
  EXPECT_EQ(json::parse(ready->json)["message"], "You are up to date.");
  EXPECT_FALSE(fs::exists(root_ / "confirm.json"));
}

TEST_F(DispatchTest, AssetApplyFailureRejectsWithTheWritersText) {
  open_store();
  stage_pack_5(root_);
  // Puts a non-empty directory at the path confirm.tmp so the state write cannot take that name.
  // apply then rejects with the writer's text after the "could not write state: " prefix.
  fs::create_directories(root_ / "confirm.tmp" / "occupied");
  auto [handled, settled] = dispatch("asset_apply");
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->ok);
  EXPECT_TRUE(json::parse(settled->json).get<std::string>().starts_with("could not write state: ")) << settled->json;
}

TEST_F(DispatchTest, AssetCommandsWithoutARegisteredStoreAreRejected) {
  // open_store is not called, so no store is registered. Each name is still handled, but the call
  // rejects and names the `state` field and the command.
  for (const char* command : {"asset_status", "asset_apply", "asset_ready"}) {
    auto [handled, settled] = dispatch(command);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->ok);
    EXPECT_EQ(json::parse(settled->json),
              "state not registered for field `state` on command `" + std::string(command) + "`");
  }
}

TEST_F(DispatchTest, NamesMatchByteForByte) {
  open_store();
  // Names that differ only by case, surrounding space, a newline, a missing last letter, a
  // trailing NUL, hyphens, or that are empty are all left unhandled, and nothing settles. The NUL
  // case is built with an explicit length of 13, because a literal alone would stop at the NUL.
  const std::vector<std::string> names{"Asset_status",
                                       "ASSET_STATUS",
                                       " asset_status",
                                       "asset_status ",
                                       "asset_status\n",
                                       "asset_statu",
                                       std::string("asset_status\0", 13),
                                       "",
                                       "desktop-shortcut-status"};
  for (const auto& name : names) {
    auto [handled, settled] = dispatch(name);
    EXPECT_FALSE(handled) << name;
    EXPECT_FALSE(settled) << name;
  }
}

// Rows whose body is not built yet leave the call to the shell's "not found".
TEST_F(DispatchTest, EveryCommandHasItsBody) {
  // Thirteen rows, matching the table test above, and each must have a non-empty run.
  EXPECT_EQ(command_table().size(), 13u);
  for (const CommandRow& row : command_table()) EXPECT_TRUE(row.run) << row.name;
}

// The whole road through the shell: the page's call reaches the dispatcher,
// and a name it leaves unhandled is answered by the shell.
TEST(DispatchThroughTheShell, AnswersHandledNamesAndLeavesTheOthersNotFound) {
  testing::TempDir temp;
  testing::InProcessRuntime::Options options;
  options.user_data_dir = temp.path() / "data";
  options.home_dir = temp.path() / "home";
  // Builds the real app from the compiled-in asset table, with user data and home in the temp
  // folder. wait_ready must finish before any invoke.
  testing::InProcessApp app(assemble_builder(), config::build_app_context(embedded::compiled_in_table()), options);
  app.runtime().wait_ready();

  struct Case {
    std::string command;
    bool ok;
    json value;
  };
  // Unhandled names come back as "Command <name> not found" with the name verbatim, so a leading
  // or trailing space shows up as a doubled space. save_document is handled, but it rejects
  // because fileName is missing; the extra key sent with every call does not satisfy it.
  const std::vector<Case> cases{
      {"asset_status", true, json::parse(kBaselineStatus)},
      {"desktop_shortcut_status", true, json::parse(kShortcutStatus)},
      {"desktop_shortcut_install", false, "Desktop shortcuts are only available in the Linux AppImage."},
      {"Asset_status", false, "Command Asset_status not found"},
      {" asset_status", false, "Command  asset_status not found"},
      {"asset_status ", false, "Command asset_status  not found"},
      {"save_document", false,
       "invalid args `fileName` for command `save_document`: command save_document missing required key fileName"},
  };
  for (const auto& c : cases) {
    // .get() blocks until the page's reply arrives.
    testing::PageReply reply = app.runtime().invoke("main", c.command, json{{"extra", 1}}).get();
    EXPECT_EQ(reply.ok, c.ok) << c.command;
    EXPECT_EQ(reply.value, c.value) << c.command;
  }
}

}  // namespace
}  // namespace orvane::lib
