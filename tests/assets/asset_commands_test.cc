/*
 * Tests the asset commands (status building, status JSON, apply and ready) against a real store
 * opened on a temporary folder. The fixture writes pack folders and the state files active.json,
 * next.json and confirm.json through StoreFiles: files written before `open` are reconciled by the
 * store's start, while files staged afterwards reach the commands untouched. expected_status
 * derives the whole AssetStatus a case should answer from an active and a pending generation, so
 * each case only names its generations and message. The apply tests check the switch's disk
 * effects and its order of writes: confirm.json before active.json.
 */
#include "assets/asset_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "assets/asset_record_json.h"
#include "assets/asset_status.h"
#include "store_files.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using test::record;
using test::StoreFiles;

// A store opened on a temporary folder. Whatever `before_open` writes is
// reconciled by the open; files written afterwards (next.json,
// confirm.json) are what the commands meet.
class AssetCommandsTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  // Rooted at temp/web-assets, which is the folder that AssetStore::open_at(temp_.path()) uses as
  // its store root.
  StoreFiles files_{temp_.path() / "web-assets"};
  std::shared_ptr<AssetStore> store_;

  void open(const std::function<void(const StoreFiles&)>& before_open = {}) {
    // The versions folder exists before `before_open` runs, so a callback can rely on it when it
    // writes packs.
    fs::create_directories(files_.root / "versions");
    if (before_open) before_open(files_);
    Result<std::shared_ptr<AssetStore>> opened = AssetStore::open_at(temp_.path());
    // A failed assertion here ends only this helper, so store_ stays unset and the calling test
    // goes on with a null store.
    ASSERT_TRUE(opened) << opened.error();
    store_ = *opened;
  }

  // Active pack of `generation`, confirmed, before the store opens; none:
  // the embedded files are served.
  void open_with_active(std::optional<std::uint64_t> generation) {
    // With no generation nothing is written, so the store serves the embedded baseline and reports
    // generation 0.
    if (!generation) return open();
    open([g = *generation](const StoreFiles& f) {
      f.pack(g);
      f.write("active.json", record(g));
    });
  }

  // Staged after open on purpose: a next.json present at open would be activated by the start, as
  // the reconciliation roads in asset_store_test show.
  void stage(const ActiveAsset& pending) const {
    files_.pack(pending.generation);
    files_.write("next.json", pending);
  }
};

// Generation 0 stands for the baseline. For example, (4, 5) gives label "Build 4", source
// "downloaded", pending label "Build 5" and update_available true, while (0, none) gives "Bundled
// baseline", source "baseline" and no pending. The checking and full_update_required fields keep
// their defaults.
AssetStatus expected_status(std::uint64_t active, std::optional<std::uint64_t> pending, std::string message) {
  AssetStatus s;
  s.shell_version = "1.0.4";
  s.shell_api = 1;
  s.active_generation = active;
  s.active_label = active ? "Build " + std::to_string(active) : "Bundled baseline";
  s.source = active ? "downloaded" : "baseline";
  s.pending_generation = pending;
  if (pending) s.pending_label = "Build " + std::to_string(*pending);
  s.update_available = pending.has_value();
  s.message = std::move(message);
  return s;
}

struct StatusCase {
  std::string name;
  // The active generation written before open; none means the baseline.
  std::optional<std::uint64_t> active;
  // Runs after the store is open.
  std::function<void(const StoreFiles&)> after_open;
  // The message passed to build_asset_status; when it is empty, the command picks the default text
  // from the state.
  std::string message;
  AssetStatus expected;

  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class BuildStatus : public AssetCommandsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(BuildStatus, ReportsTheActiveAndPendingPacks) {
  const StatusCase& c = GetParam();
  open_with_active(c.active);
  // Run after open, so next.json is judged by the status builder rather than being activated by
  // the start.
  if (c.after_open) c.after_open(files_);
  EXPECT_EQ(build_asset_status(*store_, c.message), c.expected);
  // Building changes nothing on disk.
  if (c.after_open) {
    // This also holds for an unusable record (another shell version, or no pack folder): building
    // reports it as no pending but does not delete it.
    EXPECT_TRUE(fs::exists(files_.file("next.json")));
  }
}

// Returns a callback. Passing with_pack = false writes only next.json, with no pack folder. A
// shell_version other than "1.0.4" makes it a record of a different shell.
const auto stage_pending = [](std::uint64_t generation, const std::string& shell_version = "1.0.4",
                              bool with_pack = true) {
  return [=](const StoreFiles& f) {
    if (with_pack) f.pack(generation);
    f.write("next.json", record(generation, std::nullopt, shell_version));
  };
};

// An empty message falls back to a default chosen from the state: baseline, up to date, or update
// ready. A pending record counts only when it has its pack and matches shell 1.0.4; otherwise the
// status lists no pending at all.
INSTANTIATE_TEST_SUITE_P(
    AssetStatus, BuildStatus,
    ::testing::Values(
        StatusCase{
            "Baseline", std::nullopt, {}, "", expected_status(0, std::nullopt, "Using the bundled baseline assets.")},
        StatusCase{"ActiveOnly", 4, {}, "", expected_status(4, std::nullopt, "You are up to date.")},
        StatusCase{"ActiveAndPending", 4, stage_pending(5), "",
                   expected_status(4, 5, "Update ready. Applying automatically.")},
        StatusCase{"PendingOnBaseline", std::nullopt, stage_pending(2), "",
                   expected_status(0, 2, "Update ready. Applying automatically.")},
        StatusCase{"PendingOfAnotherShellVersionIsNone", 4, stage_pending(5, "1.0.3"), "",
                   expected_status(4, std::nullopt, "You are up to date.")},
        StatusCase{"PendingWithoutIndexIsNone", std::nullopt, stage_pending(5, "1.0.4", false), "",
                   expected_status(0, std::nullopt, "Using the bundled baseline assets.")},
        StatusCase{"GivenMessageReplacesTheDefault", 4, stage_pending(5), "Checked recently.",
                   expected_status(4, 5, "Checked recently.")}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssetCommandsTest, StatusReadsTheCheckingFlagWhenBuilt) {
  open();
  // The flag is read each time a status is built. Setting it and then clearing it changes the next
  // answer without any other call.
  ASSERT_TRUE(store_->try_begin_check());
  EXPECT_TRUE(asset_status(*store_).checking);
  EXPECT_TRUE(asset_ready(*store_).checking);
  store_->end_check();
  EXPECT_FALSE(asset_status(*store_).checking);
}

struct JsonCase {
  std::string name;
  AssetStatus status;
  std::string json;
};

// Keys come in one fixed order, and absent optional values are written as null. In the escape
// case, the quote and the newline are escaped, while the slash and the two non-ASCII bytes pass
// through unchanged.
TEST(AssetStatusJson, WritesEveryKeyInOrderWithNullForAbsentValues) {
  AssetStatus with_pending = expected_status(12, 13, "Update ready. Applying automatically.");
  with_pending.checking = true;
  AssetStatus quoted = expected_status(0, std::nullopt, "say \"hi\"\n/é");
  quoted.full_update_required = true;
  const std::vector<JsonCase> cases{
      {"Baseline", expected_status(0, std::nullopt, "Using the bundled baseline assets."),
       R"({"available":true,"shellVersion":"1.0.4","shellApi":1,"activeGeneration":0,)"
       R"("activeLabel":"Bundled baseline","source":"baseline","pendingGeneration":null,"pendingLabel":null,)"
       R"("updateAvailable":false,"fullUpdateRequired":false,"checking":false,)"
       R"("message":"Using the bundled baseline assets."})"},
      {"Pending", with_pending,
       R"({"available":true,"shellVersion":"1.0.4","shellApi":1,"activeGeneration":12,)"
       R"("activeLabel":"Build 12","source":"downloaded","pendingGeneration":13,"pendingLabel":"Build 13",)"
       R"("updateAvailable":true,"fullUpdateRequired":false,"checking":true,)"
       R"("message":"Update ready. Applying automatically."})"},
      {"EscapesAndFullUpdate", quoted,
       R"({"available":true,"shellVersion":"1.0.4","shellApi":1,"activeGeneration":0,)"
       R"("activeLabel":"Bundled baseline","source":"baseline","pendingGeneration":null,"pendingLabel":null,)"
       R"("updateAvailable":false,"fullUpdateRequired":true,"checking":false,)"
       "\"message\":\"say \\\"hi\\\"\\n/\xC3\xA9\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_status_json(c.status), c.json) << c.name;
}

// The pending record is for shell 1.0.3, so apply finds nothing usable. It still answers ok, with
// a status that has no pending and its own message, and it touches no file.
TEST_F(AssetCommandsTest, ApplyWithoutUsablePendingChangesNothing) {
  open_with_active(4);
  stage_pending(5, "1.0.3")(files_);
  const auto active_before = files_.text("active.json");

  Result<AssetStatus> answer = asset_apply(*store_);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, expected_status(4, std::nullopt, "No downloaded asset update is ready."));
  EXPECT_TRUE(fs::exists(files_.file("next.json")));
  EXPECT_EQ(files_.text("active.json"), active_before);
  EXPECT_FALSE(fs::exists(files_.file("confirm.json")));
}

TEST_F(AssetCommandsTest, ApplyOfAPackNotNewerDeletesNextAndKeepsTheActive) {
  // Covers both an equal generation (4) and an older one (3). Each round drops the store before
  // wiping the root, so it opens fresh on a clean folder.
  for (std::uint64_t pending : {4u, 3u}) {
    SCOPED_TRACE(pending);
    store_.reset();
    fs::remove_all(files_.root);
    open_with_active(4);
    stage(record(pending));

    Result<AssetStatus> answer = asset_apply(*store_);
    ASSERT_TRUE(answer) << answer.error();
    // A pending pack that is not newer than the active one is discarded: next.json is deleted and
    // the active record stays as it was.
    EXPECT_EQ(*answer, expected_status(4, std::nullopt, "You are up to date."));
    EXPECT_FALSE(fs::exists(files_.file("next.json")));
    EXPECT_FALSE(fs::exists(files_.file("confirm.json")));
    EXPECT_EQ(store_->active_snapshot(), record(4));
  }
}

struct ApplyCase {
  std::string name;
  std::optional<std::uint64_t> active;
  // Kept folders after pruning, sorted.
  std::vector<std::string> versions;

  friend void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }
};

class ApplySwitch : public AssetCommandsTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplySwitch, ActivatesThePendingPackUnconfirmed) {
  const ApplyCase& c = GetParam();
  open_with_active(c.active);
  // Pack 1 is neither the old active pack nor the new one.
  files_.pack(1);  // a stale pack, pruned by the switch
  // The pending record's own `previous` is replaced by the active one.
  stage(record(9, 1));

  Result<AssetStatus> answer = asset_apply(*store_);
  ASSERT_TRUE(answer) << answer.error();
  AssetStatus expected = expected_status(9, std::nullopt, "Asset update applied.");
  EXPECT_EQ(*answer, expected);

  // The new record's previous is the pack that was active before the switch. When the switch
  // starts from the baseline, there is no previous.
  const ActiveAsset now_active = record(9, c.active);
  EXPECT_EQ(store_->active_snapshot(), now_active);
  EXPECT_EQ(files_.text("active.json"), *encode_active_asset(now_active));
  // confirm.json names generation 9, which marks the new pack as still unconfirmed until ready is
  // called.
  EXPECT_EQ(read_confirm_state(files_.file("confirm.json")), 9u);
  EXPECT_FALSE(fs::exists(files_.file("next.json")));
  // FromBaseline keeps only 9. FromActivePack also keeps 4 as the previous. In both cases pack 1
  // is pruned.
  EXPECT_EQ(files_.versions(), c.versions);
}

INSTANTIATE_TEST_SUITE_P(AssetApply, ApplySwitch,
                         ::testing::Values(ApplyCase{"FromBaseline", std::nullopt, {"9"}},
                                           ApplyCase{"FromActivePack", 4, {"4", "9"}}),
                         [](const auto& info) { return info.param.name; });

struct ApplyFailure {
  std::string name;
  // The state file whose temporary file is blocked by a folder.
  std::string blocked_temp;
  // Whether confirm.json exists after the failed apply.
  bool confirm_written;
};

// A folder at a state file's temporary path stops that write. When active.tmp is blocked,
// confirm.json is still written, which shows that confirm is written before active. In both cases
// the in-memory record, active.json and next.json stay as they were.
TEST_F(AssetCommandsTest, ApplyAnswersTheWritersErrorAndLeavesTheActiveRecord) {
  const std::vector<ApplyFailure> cases{{"ConfirmNotWritten", "confirm.tmp", false},
                                        {"ActiveNotWritten", "active.tmp", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_.reset();
    fs::remove_all(files_.root);
    open_with_active(4);
    stage(record(5));
    // A non-empty folder at the temporary path, so the writer cannot put its file there.
    fs::create_directories(files_.file(c.blocked_temp) / "occupied");
    const auto active_before = files_.text("active.json");

    Result<AssetStatus> answer = asset_apply(*store_);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("could not write state: ")) << answer.error();
    EXPECT_EQ(store_->active_snapshot(), record(4));
    EXPECT_EQ(files_.text("active.json"), active_before);
    EXPECT_TRUE(fs::exists(files_.file("next.json")));
    EXPECT_EQ(read_confirm_state(files_.file("confirm.json")).has_value(), c.confirm_written);
  }
}

struct ReadyCase {
  std::string name;
  std::optional<std::uint64_t> active;
  std::optional<std::uint64_t> confirm;
  // Whether ready is expected to delete the confirm file.
  bool confirm_deleted;

  friend void PrintTo(const ReadyCase& c, std::ostream* os) { *os << c.name; }
};

class Ready : public AssetCommandsTest, public ::testing::WithParamInterface<ReadyCase> {};

// ready deletes confirm.json only when it names the active generation. A confirm for another
// generation, or one written while nothing is active, is left in place.
TEST_P(Ready, DeletesConfirmOnlyForTheActiveGeneration) {
  const ReadyCase& c = GetParam();
  open_with_active(c.active);
  if (c.confirm) files_.confirm(*c.confirm);

  const AssetStatus answer = asset_ready(*store_);
  EXPECT_EQ(answer.message, c.active ? "You are up to date." : "Using the bundled baseline assets.");
  // A store serving the baseline reports generation 0.
  EXPECT_EQ(answer.active_generation, c.active.value_or(0));
  EXPECT_EQ(fs::exists(files_.file("confirm.json")), c.confirm && !c.confirm_deleted);
}

INSTANTIATE_TEST_SUITE_P(AssetReady, Ready,
                         ::testing::Values(ReadyCase{"ActiveGeneration", 6, 6, true},
                                           ReadyCase{"OtherGeneration", 6, 5, false},
                                           ReadyCase{"NothingActive", std::nullopt, 6, false},
                                           ReadyCase{"NoConfirmFile", 6, std::nullopt, false}),
                         [](const auto& info) { return info.param.name; });

// The full cycle: apply leaves confirm.json naming 5, and ready, with 5 now active, removes it.
TEST_F(AssetCommandsTest, ApplyThenReadyConfirmsTheNewPack) {
  open_with_active(4);
  stage(record(5));
  ASSERT_TRUE(asset_apply(*store_));
  EXPECT_TRUE(fs::exists(files_.file("confirm.json")));
  EXPECT_EQ(asset_ready(*store_).active_generation, 5u);
  EXPECT_FALSE(fs::exists(files_.file("confirm.json")));
}

}  // namespace
}  // namespace orvane::assets
