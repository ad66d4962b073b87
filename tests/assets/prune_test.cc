/*
 * Checks that prune_asset_versions keeps only the version folders its records name and plain
 * files. The named folders come from the active record's dir, including its previous one as the
 * ActiveAndPrevious case shows, and from a pending next.json record, but not from that pending
 * record's previous one. Unnamed folders and links are removed. Each case seeds the same store, so
 * only the records differ from case to case.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "assets/asset_store.h"
#include "store_files.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using test::record;

// One pruning scenario: the active record to install, an optional pending record written as
// next.json, and the version folder names expected to survive besides notes.txt.
struct PruneCase {
  std::string name;
  std::optional<ActiveAsset> active;
  std::optional<ActiveAsset> next;
  std::vector<std::string> kept;

  friend void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }
};

class PruneAssetVersions : public ::testing::TestWithParam<PruneCase> {};

TEST_P(PruneAssetVersions, KeepsExactlyTheNamedFoldersAndPlainFiles) {
  testing::TempDir temp;
  Result<std::shared_ptr<AssetStore>> opened = AssetStore::open_at(temp.path());
  ASSERT_TRUE(opened.ok()) << opened.error();
  AssetStore& store = **opened;
  test::StoreFiles files{store.root()};
  // Seeds five packs plus decoys: a folder whose name differs only in case from the one
  // NamesCompareExactly names, a plain file, and a link to pack 10. Of these decoys, only
  // notes.txt is ever expected to remain.
  for (int generation = 10; generation <= 14; ++generation) files.pack(generation);
  fs::create_directories(store.root() / "versions/Empty");
  files.raw("versions/notes.txt", "plain file");
  fs::create_symlink(store.root() / "versions/10", store.root() / "versions/link");
  store.replace_active(GetParam().active);
  if (GetParam().next) files.write("next.json", *GetParam().next);

  prune_asset_versions(store);

  // notes.txt is added to every expectation because plain files are never removed, and sorting
  // lets kept be listed in any order.
  std::vector<std::string> expected = GetParam().kept;
  expected.emplace_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files.versions(), expected);
}

// Replaces only dir, so the record still says generation 12 while pruning must follow the dir; in
// DirWithBackslashes that keeps 13, not 12.
ActiveAsset with_dir(ActiveAsset made, std::string dir) {
  made.dir = std::move(dir);
  return made;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PruneAssetVersions,
    ::testing::Values(PruneCase{"NothingNamed", std::nullopt, std::nullopt, {}},
                      PruneCase{"ActiveAndPrevious", record(12, 11), std::nullopt, {"11", "12"}},
                      PruneCase{"PendingKeptButNotItsPrevious", record(12), record(14, 10), {"12", "14"}},
                      PruneCase{"NamesCompareExactly", with_dir(record(12), "versions/empty"), std::nullopt, {}},
                      PruneCase{"DirWithBackslashes", with_dir(record(12), "versions\\13"), std::nullopt, {"13"}},
                      PruneCase{"RefusedDirKeepsNothing", with_dir(record(12), "../versions/12"), std::nullopt, {}}),
    [](const auto& info) { return info.param.name; });

// Pruning a store whose versions folder is gone must not recreate it.
TEST(PruneAssetVersionsMissingFolder, DoesNothing) {
  testing::TempDir temp;
  Result<std::shared_ptr<AssetStore>> opened = AssetStore::open_at(temp.path());
  ASSERT_TRUE(opened.ok());
  fs::remove_all((*opened)->root() / "versions");
  prune_asset_versions(**opened);
  EXPECT_FALSE(fs::exists((*opened)->root() / "versions"));
}

}  // namespace
}  // namespace orvane::assets
