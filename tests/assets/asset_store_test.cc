/*
 * Tests AssetStore's start, which reconciles the files left under web-assets into one active
 * record, then covers the store's other members. Judging by the roads, a start clears everything
 * from another shell version, rolls an unconfirmed active pack back to its previous or to the
 * embedded files, deletes a confirm record that names another generation, activates a usable
 * pending pack, and prunes the version folders it no longer needs. Other tests cover open
 * failures, the ready log line, starts whose state writes fail, links and pipes at temporary
 * paths, folder resolution, record reads, lock poisoning and the check flag.
 */
#include "assets/asset_store.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <functional>
#include <ostream>

#include "assets/asset_record_json.h"
#include "assets/file_io.h"
#include "assets/shell_version.h"
#include "common/log.h"
#include "store_files.h"
#include "support/temp_dir.h"
#include "undeletable.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using test::record;
using test::StoreFiles;

// Expected file texts are exact encodings of the expected records.
std::string text_of(const ActiveAsset& made) { return *encode_active_asset(made); }

class AssetStoreTest : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  // The store root that open_at(temp_.path()) uses, as LeavesTheRecordAndTheFilesOfItsRoad
  // asserts.
  StoreFiles files_{temp_.path() / "web-assets"};

  // On failure it records a test failure and returns null, so callers follow it with ASSERT_TRUE
  // on the result.
  std::shared_ptr<AssetStore> open() {
    Result<std::shared_ptr<AssetStore>> store = AssetStore::open_at(temp_.path());
    if (!store) ADD_FAILURE() << store.error();
    return store ? *store : nullptr;
  }
};

// One start-up road: the files before, and the record and files after.
struct Road {
  std::string name;
  std::function<void(const StoreFiles&)> setup;
  // The snapshot expected after open; none means the embedded files are served.
  std::optional<ActiveAsset> active;
  // Expected file texts after open; none means the file is absent.
  std::optional<std::string> active_json;
  std::optional<std::string> next_json;
  std::optional<std::string> confirm_json;
  // Version folder names left after pruning, sorted.
  std::vector<std::string> versions;

  friend void PrintTo(const Road& c, std::ostream* os) { *os << c.name; }
};

class Reconciliation : public AssetStoreTest, public ::testing::WithParamInterface<Road> {};

TEST_P(Reconciliation, LeavesTheRecordAndTheFilesOfItsRoad) {
  const Road& road = GetParam();
  // Created before setup so the road's writes have a versions folder to land in.
  fs::create_directories(files_.root / "versions");
  road.setup(files_);
  std::shared_ptr<AssetStore> store = open();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->root(), files_.root);
  EXPECT_EQ(store->active_snapshot(), road.active);
  EXPECT_EQ(files_.text("active.json"), road.active_json);
  EXPECT_EQ(files_.text("next.json"), road.next_json);
  EXPECT_EQ(files_.text("confirm.json"), road.confirm_json);
  EXPECT_EQ(files_.versions(), road.versions);
  // The start creates staging and leaves no temporary state file behind on any road.
  EXPECT_TRUE(fs::is_directory(files_.root / "staging"));
  for (const char* temp : {"active.tmp", "next.tmp", "confirm.tmp"}) EXPECT_FALSE(fs::exists(files_.file(temp)));
}

const std::string kConfirm13 = R"({"generation":13})";

INSTANTIATE_TEST_SUITE_P(
    Roads, Reconciliation,
    ::testing::Values(
        Road{"FirstStart", [](const StoreFiles&) {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        Road{"ConfirmedActivePack",
             [](const StoreFiles& f) {
               // Pack 3 is neither the active pack nor its previous, so it is pruned; 11 is kept
               // as 12's previous.
               f.pack(11), f.pack(12), f.pack(3);
               f.write("active.json", record(12, 11));
             },
             record(12, 11),
             text_of(record(12, 11)),
             std::nullopt,
             std::nullopt,
             {"11", "12"}},
        Road{"InvalidActiveFileStays",
             [](const StoreFiles& f) { f.raw("active.json", "{\"generation\":12}"); },
             std::nullopt,
             "{\"generation\":12}",
             std::nullopt,
             std::nullopt,
             {}},
        Road{"OtherShellVersionClearsTheStore",
             [](const StoreFiles& f) {
               // An active record for shell 1.0.3 makes the start delete all three records and
               // every version folder.
               f.pack(12), f.pack(13);
               f.write("active.json", record(12, std::nullopt, "1.0.3"));
               f.write("next.json", record(13));
               f.confirm(12);
               f.raw("staging/14/index.html", "kept");
             },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}},
        Road{"UnconfirmedPackRollsBackToItsPrevious",
             [](const StoreFiles& f) {
               // A confirm.json still naming the active generation at start means ready never ran.
               // Pack 12 is dropped, 11 becomes active with no previous, and confirm.json is
               // removed.
               f.pack(11), f.pack(12);
               f.write("active.json", record(12, 11));
               f.confirm(12);
             },
             record(11),
             R"({"generation":11,"label":"Build 11","dir":"versions/11","shellVersion":"1.0.4","previous":null})",
             std::nullopt,
             std::nullopt,
             {"11"}},
        Road{"UnconfirmedPackWithoutPreviousFallsBackToEmbedded",
             [](const StoreFiles& f) {
               // The rollback has no previous to go to, so active.json is deleted and the embedded
               // files are served.
               f.pack(12);
               f.write("active.json", record(12));
               f.confirm(12);
             },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}},
        Road{"UnconfirmedPackWhosePreviousLacksIndexFallsBackToEmbedded",
             [](const StoreFiles& f) {
               f.pack(12);
               // A folder named index.html does not count as an index, so previous 11 is unusable
               // and the start falls back to the embedded files.
               fs::create_directories(f.root / "versions/11/index.html");
               f.write("active.json", record(12, 11));
               f.confirm(12);
             },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}},
        Road{"ConfirmOfAnotherGenerationIsDeleted",
             [](const StoreFiles& f) {
               f.pack(12);
               f.write("active.json", record(12));
               // Confirm 9 does not match active 12, so it is deleted and 12 stays as the
               // confirmed active pack.
               f.confirm(9);
             },
             record(12),
             text_of(record(12)),
             std::nullopt,
             std::nullopt,
             {"12"}},
        Road{"ConfirmWithoutActiveIsDeleted",
             [](const StoreFiles& f) { f.confirm(9); },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}},
        Road{"InvalidConfirmStays",
             [](const StoreFiles& f) {
               f.pack(12);
               f.write("active.json", record(12));
               // A confirm file that cannot be decoded is left in place, and the active pack is
               // kept as if confirmed.
               f.raw("confirm.json", "[12,13]");
             },
             record(12),
             text_of(record(12)),
             std::nullopt,
             "[12,13]",
             {"12"}},
        Road{"PendingPackActivatesOverEmbedded",
             [](const StoreFiles& f) {
               f.pack(13);
               // The pending record's own previous (4) is dropped because nothing was active. The
               // new active record is 13 with no previous, and confirm.json names 13.
               f.write("next.json", record(13, 4));
             },
             record(13),
             text_of(record(13)),
             std::nullopt,
             kConfirm13,
             {"13"}},
        Road{"PendingPackActivatesOverActive",
             [](const StoreFiles& f) {
               // The new active record takes the old active 12 as its previous, so 11 is no longer
               // referenced and is pruned.
               f.pack(11), f.pack(12), f.pack(13);
               f.write("active.json", record(12, 11));
               f.write("next.json", record(13));
             },
             record(13, 12),
             text_of(record(13, 12)),
             std::nullopt,
             kConfirm13,
             {"12", "13"}},
        Road{"PendingOfOtherShellVersionIsDeleted",
             [](const StoreFiles& f) {
               f.pack(13);
               // Pending for shell 2.0.0 does not match 1.0.4, so next.json and its pack are
               // removed.
               f.write("next.json", record(13, std::nullopt, "2.0.0"));
             },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}},
        Road{"PendingWithoutIndexIsDeleted",
             [](const StoreFiles& f) {
               // A pack folder without an index makes the pending record unusable, so the record
               // is deleted and the folder is pruned.
               fs::create_directories(f.root / "versions/13");
               f.write("next.json", record(13));
             },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}},
        Road{"InvalidPendingStays",
             [](const StoreFiles& f) { f.raw("next.json", "{}"); },
             std::nullopt,
             std::nullopt,
             "{}",
             std::nullopt,
             {}},
        Road{"RollbackThenActivationInOneStart",
             [](const StoreFiles& f) {
               // The rollback runs before the activation, so 13's previous is 11. If the order
               // were reversed, 12 would be recorded as previous.
               f.pack(11), f.pack(12), f.pack(13);
               f.write("active.json", record(12, 11));
               f.confirm(12);
               f.write("next.json", record(13));
             },
             record(13, 11),
             text_of(record(13, 11)),
             std::nullopt,
             kConfirm13,
             {"11", "13"}},
        Road{"ActivePackThatLostIndexFallsBackToEmbedded",
             [](const StoreFiles& f) {
               f.pack(11);
               // A confirmed active pack that lost its index falls back to the embedded files, not
               // to previous 11, and 11 is pruned as well.
               fs::create_directories(f.root / "versions/12");
               f.write("active.json", record(12, 11));
             },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}},
        Road{"ActiveDirEscapingTheStoreIsDropped",
             [](const StoreFiles& f) {
               ActiveAsset escaping = record(12);
               // A dir that climbs out of the store root is not accepted, so the record is dropped
               // even though the outside folder holds a pack.
               escaping.dir = "../outside";
               testing::make_pack(f.root, "../outside");
               f.write("active.json", escaping);
             },
             std::nullopt,
             std::nullopt,
             std::nullopt,
             std::nullopt,
             {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssetStoreTest, OtherShellVersionKeepsStaging) {
  files_.pack(12);
  // "1.0.40" is a different version from "1.0.4" despite sharing its start. Versions are cleared,
  // but staging/14 survives.
  files_.write("active.json", record(12, std::nullopt, "1.0.40"));
  files_.raw("staging/14/index.html", "kept");
  ASSERT_TRUE(open());
  EXPECT_EQ(files_.text("staging/14/index.html"), "kept");
  EXPECT_TRUE(files_.versions().empty());
}

struct OpenFailure {
  std::string name;
  std::function<void(const StoreFiles&)> setup;
  std::string error_prefix;

  friend void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }
};

class AssetStoreOpenFailure : public AssetStoreTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(AssetStoreOpenFailure, AnswersTheFailedStep) {
  GetParam().setup(files_);
  // The store's parent folder, the same path the fixture passes. No versions folder is created
  // first, so setup can put a file where the folder belongs.
  Result<std::shared_ptr<AssetStore>> store = AssetStore::open_at(files_.root.parent_path());
  ASSERT_FALSE(store.ok());
  // rfind at position 0 returning 0 means the error starts with the prefix.
  EXPECT_EQ(store.error().rfind(GetParam().error_prefix, 0), 0u) << store.error();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AssetStoreOpenFailure,
    ::testing::Values(OpenFailure{"VersionsIsAFile", [](const StoreFiles& f) { f.raw("versions", "x"); },
                                  "could not create asset versions directory: "},
                      OpenFailure{"StagingIsAFile", [](const StoreFiles& f) { f.raw("staging", "x"); },
                                  "could not create asset staging directory: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssetStoreTest, LogsThatTheStoreIsReady) {
  // A 16-line ring buffer sink, attached to the store's logger only while the store opens and
  // removed before any assertion can return early.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  sink->set_pattern("%n|%l|%v");
  auto logger = orvane::logger(LOG_TARGET);
  logger->sinks().push_back(sink);
  std::shared_ptr<AssetStore> store = open();
  logger->sinks().pop_back();
  ASSERT_TRUE(store);
  std::vector<std::string> lines = sink->last_formatted();
  ASSERT_FALSE(lines.empty());
  // Logger name, level and message: the root path, then the shell version and API level.
  EXPECT_EQ(lines.back(),
            "orvane_lib::assets|info|asset store ready at " + files_.root.string() + " (shell 1.0.4, api 1)\n");
}

// A rollback or an activation that cannot be written does not stop the
// start: the store opens with the pack it can vouch for, logs a warning, and
// keeps every record that a later start reads; nothing is pruned.
struct UnwritableStart {
  std::string name;
  std::function<void(const StoreFiles&)> setup;
  // The snapshot the open store serves, which may differ from what active.json still holds.
  std::optional<ActiveAsset> served;
  std::optional<std::string> active_json;
  std::optional<std::string> next_json;
  std::optional<std::string> confirm_json;
  std::vector<std::string> versions;
  // The beginning of the warning.
  std::string warning;  // the beginning of the warning record

  friend void PrintTo(const UnwritableStart& c, std::ostream* os) { *os << c.name; }
};

class AssetStoreUnwritableStart : public AssetStoreTest, public ::testing::WithParamInterface<UnwritableStart> {};

TEST_P(AssetStoreUnwritableStart, OpensAndKeepsTheRecordsForALaterStart) {
  const UnwritableStart& start = GetParam();
  // Both folders are made up front so each setup only has to block the writes it targets.
  fs::create_directories(files_.root / "versions");
  fs::create_directories(files_.root / "staging");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  sink->set_pattern("%l|%v");
  auto logger = orvane::logger(LOG_TARGET);
  logger->sinks().push_back(sink);
  // A folder at a state path reads as absent, so a blocking folder is not mistaken for a record.
  auto regular_text = [&](const char* name) -> std::optional<std::string> {
    return fs::is_regular_file(files_.file(name)) ? files_.text(name) : std::nullopt;
  };
  std::shared_ptr<AssetStore> store;
  {
    // Pins, where a case needs one, live only while the store opens.
    start.setup(files_);
    std::vector<std::unique_ptr<test::Undeletable>> pins;
    // This case has no active.json from setup; the pin supplies one holding record 12, which the
    // start cannot delete while the pin lives.
    if (start.name == "ActiveThatCannotBeDeleted") {
      pins.push_back(std::make_unique<test::Undeletable>(files_.file("active.json"), text_of(record(12))));
    }
    store = open();
    // Checked inside the block while any pin still exists.
    EXPECT_EQ(regular_text("active.json"), start.active_json);
  }
  logger->sinks().pop_back();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->active_snapshot(), start.served);
  EXPECT_EQ(regular_text("next.json"), start.next_json);
  EXPECT_EQ(regular_text("confirm.json"), start.confirm_json);
  EXPECT_EQ(files_.versions(), start.versions);
  const std::vector<std::string> lines = sink->last_formatted();
  ASSERT_GE(lines.size(), 2u);
  // The warning is expected just before the last line, and the ready line is logged last.
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("warning|" + start.warning)) << lines[lines.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(
    Roads, AssetStoreUnwritableStart,
    ::testing::Values(
        UnwritableStart{"RollbackServesThePreviousPackAndKeepsConfirm",
                        [](const StoreFiles& f) {
                          // Rollback to 11 cannot be written because active.tmp is blocked. The
                          // store serves 11 in memory while all three records stay, and nothing is
                          // pruned. Names sort as text, so "5" comes after "13".
                          f.pack(5), f.pack(11), f.pack(12), f.pack(13);
                          f.write("active.json", record(12, 11));
                          f.confirm(12);
                          f.write("next.json", record(13));
                          fs::create_directories(f.file("active.tmp"));
                        },
                        record(11),
                        text_of(record(12, 11)),
                        text_of(record(13)),
                        R"({"generation":12})",
                        {"11", "12", "13", "5"},
                        "unconfirmed asset pack stays recorded for the next start: could not write state: "},
        UnwritableStart{"ActiveThatCannotBeDeleted",
                        [](const StoreFiles& f) {
                          f.pack(12);
                          // confirm 12 marks the pinned active 12 as unconfirmed, but its record
                          // cannot be deleted, so the store serves the embedded files and keeps
                          // confirm.json.
                          f.confirm(12);
                        },
                        std::nullopt,
                        text_of(record(12)),
                        std::nullopt,
                        R"({"generation":12})",
                        {"12"},
                        "unconfirmed asset pack stays recorded for the next start: could not delete "},
        UnwritableStart{"ConfirmOfActivationKeepsTheActivePack",
                        [](const StoreFiles& f) {
                          f.pack(12), f.pack(13);
                          f.write("active.json", record(12));
                          f.write("next.json", record(13, 12));
                          // Activation of 13 fails at its first write, so 12 stays active,
                          // next.json stays, and no confirm.json appears.
                          fs::create_directories(f.file("confirm.tmp"));
                        },
                        record(12),
                        text_of(record(12)),
                        text_of(record(13, 12)),
                        std::nullopt,
                        {"12", "13"},
                        "pending asset pack stays pending for a later start: could not write state: "},
        UnwritableStart{"ActiveOfActivationServesEmbeddedAndTakesBackConfirm",
                        [](const StoreFiles& f) {
                          f.pack(13);
                          f.write("next.json", record(13));
                          // Here the confirm write succeeds and the active write fails, yet
                          // confirm.json ends absent, and the store serves the embedded files with
                          // 13 still pending.
                          fs::create_directories(f.file("active.tmp"));
                        },
                        std::nullopt,
                        std::nullopt,
                        text_of(record(13)),
                        std::nullopt,
                        {"13"},
                        "pending asset pack stays pending for a later start: could not write state: "},
        UnwritableStart{"FolderWhereActiveBelongs",
                        [](const StoreFiles& f) {
                          f.pack(13);
                          f.write("next.json", record(13));
                          // A non-empty folder at active.json lets the temporary file be written
                          // but not committed over it, which produces the commit warning.
                          f.raw("active.json/kept", "x");
                        },
                        std::nullopt,
                        std::nullopt,
                        text_of(record(13)),
                        std::nullopt,
                        {"13"},
                        "pending asset pack stays pending for a later start: could not commit state: "}),
    [](const auto& info) { return info.param.name; });

// Links and pipes at the temporary paths neither stall the start nor lead
// its writes out of the store.
TEST_F(AssetStoreTest, StartsThroughLinksAndPipesAtTemporaryPaths) {
  const fs::path outside = temp_.path() / "outside";
  files_.pack(13);
  files_.write("next.json", record(13));
  // A pipe at confirm.tmp and a link at active.tmp, both tied to the outside folder, which must
  // stay untouched.
  test::plant(test::Planted::kPipe, files_.file("confirm.tmp"), outside);
  test::plant(test::Planted::kLinkToFile, files_.file("active.tmp"), outside);
  test::PipeGuard guard(files_.file("confirm.tmp"));
  std::shared_ptr<AssetStore> store = open();
  // ASSERT_FALSE(guard.stop()) must hold, or the message reports that the start waited on the
  // pipe.
  ASSERT_FALSE(guard.stop()) << "the start waited on the pipe";
  ASSERT_TRUE(store);
  EXPECT_EQ(store->active_snapshot(), record(13));
  // symlink_status looks at the entry itself, so this proves active.json is a regular file rather
  // than the planted link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(files_.file("active.json"))));
  EXPECT_EQ(files_.text("confirm.json"), kConfirm13);
  EXPECT_TRUE(test::outside_untouched(outside));
}

struct ResolveCase {
  std::string name;
  std::function<void(const fs::path& root)> setup;
  std::string dir;
  // none: the folder is refused.
  std::optional<std::string> resolved;  // relative to the store folder

  friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }
};

class ResolveVersionDir : public AssetStoreTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveVersionDir, NeedsAVettedFolderWithARegularIndex) {
  std::shared_ptr<AssetStore> store = open();
  ASSERT_TRUE(store);
  // Setup runs after open, so the start's pruning cannot remove the folder under test.
  GetParam().setup(store->root());
  std::optional<fs::path> resolved = store->resolve_version_dir(GetParam().dir);
  if (GetParam().resolved) {
    EXPECT_EQ(resolved, store->root() / *GetParam().resolved);
  } else {
    EXPECT_EQ(resolved, std::nullopt);
  }
}

// Backslashes, a leading dot and a trailing separator are normalised to versions/5. An index that
// is a link to a file is accepted, but an index folder, a missing folder, a climb out of the root
// and an absolute path are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveVersionDir,
    ::testing::Values(
        ResolveCase{"Pack", [](const fs::path& r) { testing::make_pack(r, "versions/5"); }, "versions/5", "versions/5"},
        ResolveCase{"BackslashesAndDots", [](const fs::path& r) { testing::make_pack(r, "versions/5"); },
                    ".\\versions\\5\\", "versions/5"},
        ResolveCase{"IndexLinkedToAFile",
                    [](const fs::path& r) {
                      testing::write_text_file(r / "elsewhere.html", "x");
                      fs::create_directories(r / "versions/5");
                      fs::create_symlink(r / "elsewhere.html", r / "versions/5/index.html");
                    },
                    "versions/5", "versions/5"},
        ResolveCase{"IndexIsAFolder", [](const fs::path& r) { fs::create_directories(r / "versions/5/index.html"); },
                    "versions/5", std::nullopt},
        ResolveCase{"NoIndex", [](const fs::path& r) { fs::create_directories(r / "versions/5"); }, "versions/5",
                    std::nullopt},
        ResolveCase{"Missing", [](const fs::path&) {}, "versions/5", std::nullopt},
        ResolveCase{"ClimbsOut", [](const fs::path& r) { testing::make_pack(r, "../x"); }, "../x", std::nullopt},
        ResolveCase{"Absolute", [](const fs::path& r) { testing::make_pack(r, "versions/5"); }, "/versions/5",
                    std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssetStoreTest, PendingRecordIsReadOnlyWhenUsable) {
  std::shared_ptr<AssetStore> store = open();
  ASSERT_TRUE(store);
  files_.write("next.json", record(13, 12));
  // The record is usable only once its pack folder exists with an index, and only for shell 1.0.4.
  EXPECT_EQ(read_pending_asset(*store), std::nullopt);  // no folder yet
  files_.pack(13);
  EXPECT_EQ(read_pending_asset(*store), record(13, 12));
  files_.write("next.json", record(13, std::nullopt, "1.0.5"));
  EXPECT_EQ(read_pending_asset(*store), std::nullopt);
  // Reading an unusable record does not delete next.json.
  EXPECT_TRUE(fs::exists(files_.file("next.json")));
}

TEST_F(AssetStoreTest, ActiveRecordIsReplacedAndCopied) {
  std::shared_ptr<AssetStore> store = open();
  ASSERT_TRUE(store);
  EXPECT_EQ(read_active_asset(*store), std::nullopt);
  EXPECT_TRUE(store->replace_active(record(12, 11)));
  std::optional<ActiveAsset> copy = read_active_asset(*store);
  EXPECT_EQ(copy, record(12, 11));
  // Changing the copy leaves the store's record alone, which shows the read returns a copy rather
  // than a view.
  copy->previous->label = "changed";
  EXPECT_EQ(store->active_snapshot(), record(12, 11));
}

TEST_F(AssetStoreTest, PoisonedLockReadsAsNoRecordAndRefusesWritesAndPruning) {
  files_.pack(12);
  files_.write("active.json", record(12));
  std::shared_ptr<AssetStore> store = open();
  ASSERT_TRUE(store);
  // An exception from the update callback poisons the lock. After that, reads give no record,
  // replace_active returns false, and pruning leaves pack 12 in place.
  EXPECT_THROW(store->update_active([](std::optional<ActiveAsset>&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  EXPECT_TRUE(store->active_lock_poisoned());
  EXPECT_EQ(store->active_snapshot(), std::nullopt);
  EXPECT_FALSE(store->replace_active(record(13)));
  prune_asset_versions(*store);
  EXPECT_EQ(files_.versions(), std::vector<std::string>{"12"});
}

TEST_F(AssetStoreTest, CheckFlagIsTakenOnceUntilReleased) {
  std::shared_ptr<AssetStore> store = open();
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->checking());
  EXPECT_TRUE(store->try_begin_check());
  // Only one holder at a time: a second try fails until end_check releases the flag.
  EXPECT_FALSE(store->try_begin_check());
  EXPECT_TRUE(store->checking());
  store->end_check();
  EXPECT_TRUE(store->try_begin_check());
  store->end_check();

  // with_last_check passes the stored optional time to the callback and returns the callback's
  // result. The time starts empty, and an assignment made through the callback is kept.
  EXPECT_FALSE(store->with_last_check([](auto& last) { return last.has_value(); }));
  const AssetStore::Clock::time_point now = AssetStore::Clock::now();
  store->with_last_check([now](auto& last) { last = now; });
  EXPECT_EQ(store->with_last_check([](auto& last) { return *last; }), now);
}

TEST_F(AssetStoreTest, RemoveFileIfPresentDeletesOnlyFiles) {
  files_.raw("a.json", "x");
  fs::create_directories(files_.file("folder.json"));
  remove_file_if_present(files_.file("a.json"));
  // A missing path and a folder are both ignored without error; only the regular file is removed.
  remove_file_if_present(files_.file("missing.json"));
  remove_file_if_present(files_.file("folder.json"));
  EXPECT_FALSE(fs::exists(files_.file("a.json")));
  EXPECT_TRUE(fs::is_directory(files_.file("folder.json")));
}

}  // namespace
}  // namespace orvane::assets
