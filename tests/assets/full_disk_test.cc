// The store on a disk that fills up: a small tmpfs mounted by the test where
// it may mount (root), in a mount namespace of its own so that nothing
// leaks out of the test; elsewhere a disk whose every write fails with
// "No space left on device".
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "assets/asset_store.h"
#include "assets/bundle_install.h"
#include "assets/state_file.h"
#include "bundle_fixture.h"
#include "recording_disk.h"
#include "store_files.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using test::record;
using test::StoreFiles;

constexpr const char* kFullDisk = "No space left on device (os error 28)";

// A 512 KiB tmpfs at `path()` for the life of the fixture.
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    mount_point_ = temp_.path() / "disk";
    fs::create_directories(mount_point_);
    std::string why;
    if (::unshare(CLONE_NEWNS) != 0) {
      why = "unshare: ";
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = "private mounts: ";
    } else if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=512k") != 0) {
      why = "mount: ";
    }
    if (!why.empty()) GTEST_SKIP() << "a small tmpfs needs mount rights (root): " << why << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  }

  const fs::path& path() const { return mount_point_; }

  // Writes zeros to `file` until the disk is full.
  static void fill(const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    const std::string block(4096, '\0');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }

  testing::TempDir temp_;
  fs::path mount_point_;
  bool mounted_ = false;
};

std::vector<std::uint8_t> bundle_of(std::size_t zeros) {
  return testing::make_zip({{"index.html", "<html>"}, {"assets/big.bin", std::string(zeros, '\0'), true}});
}

TEST_F(SmallDisk, InstallThatFillsTheDiskGivesItsSpaceBack) {
  const fs::path root = path() / "web-assets";
  fs::create_directories(root / "versions");
  auto failed = install_asset_bundle(root, 4, bundle_of(1 << 20));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), std::string("could not extract asset file: ") + kFullDisk);
  EXPECT_FALSE(fs::exists(root / "staging/4"));
  EXPECT_FALSE(fs::exists(root / "versions/4"));
  // The space is free again: a bundle that fits installs.
  auto installed = install_asset_bundle(root, 5, bundle_of(256 << 10));
  ASSERT_TRUE(installed.ok()) << installed.error();
}

TEST_F(SmallDisk, StartOnAFullDiskKeepsThePendingPackForALaterStart) {
  StoreFiles files{path() / "web-assets"};
  files.pack(12), files.pack(13);
  files.write("active.json", record(12));
  files.write("next.json", record(13, 12));
  fill(path() / "filler");

  auto full = AssetStore::open_at(path());
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ((*full)->active_snapshot(), record(12));
  EXPECT_EQ(read_asset_state(files.file("active.json")), record(12));
  EXPECT_EQ(read_asset_state(files.file("next.json")), record(13, 12));
  EXPECT_FALSE(fs::exists(files.file("confirm.json")));

  fs::remove(path() / "filler");
  auto later = AssetStore::open_at(path());
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ((*later)->active_snapshot(), record(13, 12));
  EXPECT_FALSE(fs::exists(files.file("next.json")));
}

// The same start where no tmpfs can be mounted: every write fails as on a
// full disk.
TEST(FullDisk, StartKeepsThePendingPackForALaterStart) {
  testing::TempDir temp;
  StoreFiles files{temp.path() / "web-assets"};
  files.pack(12), files.pack(13);
  files.write("active.json", record(12));
  files.write("next.json", record(13, 12));
  auto disk = std::make_shared<test::RecordingDisk>(files.root);
  disk->fail("write", std::error_code(ENOSPC, std::system_category()));

  auto full = AssetStore::open_at(temp.path(), disk);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ((*full)->active_snapshot(), record(12));
  EXPECT_EQ(read_asset_state(files.file("active.json")), record(12));
  EXPECT_EQ(read_asset_state(files.file("next.json")), record(13, 12));
  EXPECT_FALSE(fs::exists(files.file("confirm.json")));

  auto later = AssetStore::open_at(temp.path());
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ((*later)->active_snapshot(), record(13, 12));
}

}  // namespace
}  // namespace orvane::assets
