// The program's own folders: made 0700 whatever the umask, narrowed when
// others may write to them, left alone otherwise.
#include "common/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A user that the tests run as root can give folders to.
constexpr uid_t OTHER_USER = 65534;

// Masks with 07777 so file-type bits drop out and the permission, setuid, setgid and sticky bits
// stay. If stat fails, a test failure is recorded and 0 comes back, since info starts zeroed.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// umask returns the previous mask, which is kept and put back when the scope ends. The mask is
// process-wide, so it applies to any file created by any thread meanwhile.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : kept_(::umask(mask)) {}
  ~UmaskScope() { ::umask(kept_); }

 private:
  mode_t kept_;
};

TEST(PrivateFolder, MakesEachMissingFolder0700WhateverTheUmask) {
  // 0277 also strips the owner's write bit: a mode taken as 0700 minus the umask would come out
  // 0500. Expecting 0700 under every mask means the folder's mode must be set outright.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0277}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    testing::TempDir temp;
    ::chmod(temp.path().c_str(), 0751);
    // None of the three levels exist yet, so each one is created.
    const fs::path folder = temp.path() / "share" / "cloud.orvane" / "web-assets";
    {
      UmaskScope scope(mask);
      EXPECT_FALSE(make_private_folder(folder));
      // A false error code is success, so a second call on an existing folder must succeed too.
      EXPECT_FALSE(make_private_folder(folder)) << "an existing folder is fine";
    }
    // Every folder the call created is 0700, not just the last one.
    for (const fs::path& made : {temp.path() / "share", temp.path() / "share" / "cloud.orvane", folder}) {
      EXPECT_EQ(mode_of(made), 0700u) << made;
    }
    EXPECT_EQ(mode_of(temp.path()), 0751u) << "a parent that was there keeps its mode";
  }
}

// make_private_folder accepts an existing folder or a symlink to one without touching its mode. A
// regular file, whether at the path or as a parent, gives not_a_directory. A dangling symlink
// gives some error, whatever its code.
TEST(PrivateFolder, LeavesWhatIsThereAndRefusesAFileInTheWay) {
  testing::TempDir temp;
  const fs::path open = temp.path() / "open";
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  fs::create_directory_symlink(open, temp.path() / "link");
  std::ofstream(temp.path() / "file") << "x";
  fs::create_symlink(temp.path() / "missing", temp.path() / "dangling");

  EXPECT_FALSE(make_private_folder(open));
  EXPECT_EQ(mode_of(open), 0755u);
  EXPECT_FALSE(make_private_folder(temp.path() / "link"));
  EXPECT_EQ(make_private_folder(temp.path() / "file"), std::errc::not_a_directory);
  // The file is a parent in this path, yet the error is still not_a_directory.
  EXPECT_EQ(make_private_folder(temp.path() / "file" / "below"), std::errc::not_a_directory);
  EXPECT_TRUE(make_private_folder(temp.path() / "dangling"));
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "file"));
}

TEST(PrivateFolder, NarrowsAFolderOthersMayWriteTo) {
  // after is the expected mode once narrowing is done; noted is whether a note string should come
  // back.
  struct Case {
    const char* name;
    mode_t mode;
    bool other_owner;
    mode_t after;
    bool noted;
  };
  // Own folders lose their group and other bits only when group or others may write: 0703 ends at
  // 0700, while 0755 stays. Another user's folder is never changed, and it is noted only when open
  // to all.
  const Case cases[] = {
      {"open to all", 0777, false, 0700, false},
      {"group may write", 0770, false, 0700, false},
      {"others may write", 0703, false, 0700, false},
      {"others may read", 0755, false, 0755, false},
      {"private", 0700, false, 0700, false},
      {"another user's, open to all", 0777, true, 0777, true},
      {"another user's, others may read", 0755, true, 0755, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // chown needs root, so the case prints a line and is skipped while the other cases still run.
    if (c.other_owner && ::geteuid() != 0) {
      std::printf("[ skipped ] %s: only root can give a folder to another user\n", c.name);
      continue;
    }
    testing::TempDir temp;
    const fs::path folder = temp.path() / "web-assets";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), c.mode);
    if (c.other_owner) {
      ASSERT_EQ(::chown(folder.c_str(), OTHER_USER, OTHER_USER), 0);
    }

    const std::optional<std::string> note = narrow_private_folder(folder);
    EXPECT_EQ(mode_of(folder), c.after);
    ASSERT_EQ(note.has_value(), c.noted) << note.value_or("");
    if (note) {
      EXPECT_NE(note->find(folder.string()), std::string::npos) << *note;
      // The note names both the folder path and the owner's uid.
      EXPECT_NE(note->find("uid 65534"), std::string::npos) << *note;
    }
  }
  testing::TempDir temp;
  // A missing path gives no note.
  EXPECT_FALSE(narrow_private_folder(temp.path() / "missing"));
}

}  // namespace
}  // namespace orvane
