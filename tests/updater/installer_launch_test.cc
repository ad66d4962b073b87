/*
 * Tests how the updater recognises and hands over a downloaded installer. The kind is detected
 * from the first bytes. Each hand-over case starts from downloaded(), which creates a private
 * DownloadFolder, writes and seals the file and hands it to hand_over_installer. That function is
 * given a RecordingHandOver whose open and exit only record what they are asked to do. Further
 * tests tamper with the file between the seal and the hand-over, check the folder's modes and
 * cleanup, and run the real desktop launch through GIO in forked processes that have their own XDG
 * folders.
 */
#include "updater/installer_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../assets/bundle_fixture.h"
#include "e2e/wait_until.h"
#include "support/installer_bytes.h"
#include "support/temp_dir.h"
#include "updater/desktop_launch.h"
#include "updater/installer_kind.h"

namespace orvane::updater {
namespace {

namespace fs = std::filesystem;
using orvane::testing::debian_package_bytes;

// The span points into `text` without copying it, so the string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string zip_of(const std::vector<orvane::testing::ZipEntry>& entries) {
  return orvane::testing::to_text(orvane::testing::make_zip(entries));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream truncates the file and flushes when the statement ends.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// lstat reports a symlink's own mode rather than its target's. If the call fails, `info` stays
// zeroed and the result is 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The error_code overload turns a missing folder into an empty list instead of an exception.
// Sorting keeps the comparisons stable.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string kDeb = debian_package_bytes("the new program");
// A fixed eight-byte head followed by text, used as an input that the detector must refuse.
const std::string kMsi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package";

struct KindCase {
  std::string name;
  std::string head;
  std::optional<InstallerKind> kind;  // none: refused
  // Makes gtest print the case name instead of dumping the bytes.
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class InstallerKindOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(InstallerKindOf, ComesFromTheFirstBytes) {
  const KindCase& c = GetParam();
  auto kind = detect_installer_kind(bytes(c.head));
  if (c.kind) {
    ASSERT_TRUE(kind) << kind.error();
    EXPECT_EQ(*kind, *c.kind);
  } else {
    ASSERT_FALSE(kind);
    EXPECT_EQ(kind.error(), "invalid updater binary format");
  }
}

// The truncated package shows that INSTALLER_HEAD_BYTES are enough to detect it. The two `ar`
// cases show that the first member name must match exactly. A package inside a zip is reported as
// an archive.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerKindOf,
    ::testing::Values(
        KindCase{"deb", kDeb, InstallerKind::kDebianPackage},
        KindCase{"deb_with_gnu_member_names", debian_package_bytes("p", true), InstallerKind::kDebianPackage},
        KindCase{"deb_first_bytes_only", kDeb.substr(0, INSTALLER_HEAD_BYTES), InstallerKind::kDebianPackage},
        KindCase{"ar_with_another_first_member", "!<arch>\ncontrol.tar.gz  0           ", std::nullopt},
        KindCase{"ar_member_name_longer", "!<arch>\ndebian-binaryX  0           ", std::nullopt},
        KindCase{"ar_magic_only", "!<arch>\n", std::nullopt},
        KindCase{"deb_inside_zip", zip_of({{"orvane.deb", kDeb}}), InstallerKind::kArchive},
        KindCase{"zip_empty", std::string("PK\x05\x06", 4), InstallerKind::kArchive},
        KindCase{"zip_spanned", std::string("PK\x07\x08", 4), InstallerKind::kArchive},
        KindCase{"zip_other", std::string("PK\x01\x02", 4), std::nullopt},
        KindCase{"windows_executable", "MZ setup", std::nullopt}, KindCase{"windows_installer", kMsi, std::nullopt},
        KindCase{"elf",
                 "\x7F"
                 "ELF",
                 std::nullopt},
        KindCase{"one_byte", "!", std::nullopt}, KindCase{"empty", "", std::nullopt}));

struct Opened {
  fs::path path;
  std::string media_type;
  std::string content;  // of the file when it was opened
  unsigned mode = 0;
};

// A hand-over that records what it would open instead of starting a
// handler, and an exit that returns.
class RecordingHandOver {
 public:
  // The closures capture `this`, so this object must stay at its address for as long as hand_over_
  // is used.
  explicit RecordingHandOver(fs::path data_dir) {
    hand_over_.data_dir = std::move(data_dir);
    hand_over_.open = [this](const fs::path& package, std::string_view media_type) -> Status {
      // The content and mode are read at open time, because the handed-over file may be changed or
      // removed once the call returns.
      opened_ = Opened{package, std::string(media_type), read_file(package), mode_of(package)};
      return open_result_;
    };
    // The exit status is only recorded, so the test keeps running where the product would end.
    hand_over_.exit = [this](int status) { exit_status_ = status; };
  }
  const HandOver& get() const { return hand_over_; }
  const std::optional<Opened>& opened() const { return opened_; }
  std::optional<int> exit_status() const { return exit_status_; }
  void fail_open(std::string text) { open_result_ = make_error(std::move(text)); }

 private:
  HandOver hand_over_;
  Status open_result_;
  std::optional<Opened> opened_;
  std::optional<int> exit_status_;
};

// A download as the updater leaves it before the signature check.
struct Downloaded {
  DownloadFolder folder;
  InstallerFile file;
};

// EXPECT is used instead of ASSERT because this function returns a value. A failure is reported
// and the test goes on.
Downloaded downloaded(const fs::path& data_dir, const std::string& content) {
  auto folder = DownloadFolder::create(data_dir);
  EXPECT_TRUE(folder) << folder.error();
  auto file = folder->create_file("download.part");
  EXPECT_TRUE(file) << file.error();
  EXPECT_TRUE(file->append(bytes(content)));
  const Status sealed = seal_download(*folder, *file, "1.2.0");
  EXPECT_TRUE(sealed) << sealed.error();
  // DownloadFolder removes its files when destroyed unless keep() was called, so the folder's
  // lifetime decides what remains on disk.
  return Downloaded{std::move(*folder), std::move(*file)};
}

class HandOverInstaller : public ::testing::Test {
 protected:
  orvane::testing::TempDir temp_;
  // These initialisers depend on declaration order: temp_ must exist before data_dir_, and
  // data_dir_ before downloads_ and hand_over_.
  fs::path data_dir_ = temp_.path() / "data";
  fs::path downloads_ = data_dir_ / DOWNLOADS_FOLDER;
  RecordingHandOver hand_over_{data_dir_};
};

struct LaunchCase {
  std::string name;
  std::string installer;
  std::string opened;  // the content handed over; empty: refused with `error`
  std::string error;
  friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
};

class HandOverKinds : public HandOverInstaller, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(HandOverKinds, OpensTheVerifiedPackageOrNothing) {
  const LaunchCase& c = GetParam();
  {
    // The block makes sure `download` is destroyed before the folders are listed, so the listing
    // shows only what outlives the hand-over.
    Downloaded download = downloaded(data_dir_, c.installer);
    const Status handed = hand_over_installer(download.folder, download.file, "1.2.0", hand_over_.get());
    if (!c.opened.empty()) {
      ASSERT_TRUE(handed) << handed.error();
      ASSERT_TRUE(hand_over_.opened());
      EXPECT_EQ(hand_over_.opened()->path, download.folder.path() / "orvane-1.2.0.deb");
      EXPECT_EQ(hand_over_.opened()->media_type, "application/vnd.debian.binary-package");
      EXPECT_EQ(hand_over_.opened()->content, c.opened);
      // The handed-over package is read-only (0400), and the exit is called with 0 once the
      // package is opened.
      EXPECT_EQ(hand_over_.opened()->mode, 0400u);
      EXPECT_EQ(hand_over_.exit_status(), 0);
    } else {
      ASSERT_FALSE(handed);
      EXPECT_EQ(handed.error(), c.error);
      EXPECT_FALSE(hand_over_.opened());
      EXPECT_FALSE(hand_over_.exit_status());
    }
  }
  // A handed-over package stays for its handler, alone in its folder;
  // a refused download leaves nothing.
  const auto folders = names_in(downloads_);
  if (c.opened.empty()) {
    EXPECT_TRUE(folders.empty());
  } else {
    // Exactly one download folder is kept, and it holds only the renamed package.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(names_in(downloads_ / folders[0]), std::vector<std::string>{"orvane-1.2.0.deb"});
  }
}

// A package nested in a folder with an upper-case extension is still found and handed over as
// orvane-1.2.0.deb. An unreadable zip passes the archive reader's own error text through.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverKinds,
    ::testing::Values(
        LaunchCase{"package", kDeb, kDeb, ""},
        LaunchCase{"archive_with_package",
                   zip_of({{"README.txt", "read me"}, {"dist/Orvane_1.2.0_amd64.DEB", kDeb, true}}), kDeb, ""},
        LaunchCase{"archive_without_package", zip_of({{"README.txt", "read me"}, {"setup.exe", "MZ"}}), "",
                   "binary for the current target not found in the archive"},
        LaunchCase{"archive_whose_package_is_not_one", zip_of({{"orvane.deb", "MZ setup"}}), "",
                   "invalid updater binary format"},
        LaunchCase{"archive_that_does_not_open", std::string("PK\x03\x04", 4) + "garbage", "", "Not a zip archive"},
        LaunchCase{"windows_executable", "MZ setup", "", "invalid updater binary format"},
        LaunchCase{"windows_installer", kMsi, "", "invalid updater binary format"},
        LaunchCase{"empty", "", "", "invalid updater binary format"}));

// A failed open is returned as the error, exit is never called and the download folder is removed.
TEST_F(HandOverInstaller, AFailedOpenIsAnsweredAndTheProgramGoesOn) {
  hand_over_.fail_open("no application is associated with the installer");
  {
    Downloaded download = downloaded(data_dir_, kDeb);
    const Status handed = hand_over_installer(download.folder, download.file, "1.2.0", hand_over_.get());
    ASSERT_FALSE(handed);
    EXPECT_EQ(handed.error(), "no application is associated with the installer");
    EXPECT_FALSE(hand_over_.exit_status());
  }
  EXPECT_TRUE(names_in(downloads_).empty());
}

// What another process could do to the file between its check and its
// hand-over; each is noticed and nothing is opened.
struct TamperCase {
  std::string name;
  std::function<void(const fs::path& file)> tamper;
  friend void PrintTo(const TamperCase& c, std::ostream* os) { *os << c.name; }
};

class HandOverTampered : public HandOverInstaller, public ::testing::WithParamInterface<TamperCase> {};

// The tampering happens after the seal and before the hand-over, the window another process could
// use.
TEST_P(HandOverTampered, IsNoticedBeforeTheHandOver) {
  Downloaded download = downloaded(data_dir_, kDeb);
  GetParam().tamper(download.file.path());
  const Status handed = hand_over_installer(download.folder, download.file, "1.2.0", hand_over_.get());
  ASSERT_FALSE(handed);
  EXPECT_EQ(handed.error(), "the installer file was replaced or changed before it could be handed over");
  EXPECT_FALSE(hand_over_.opened());
  EXPECT_FALSE(hand_over_.exit_status());
}

// Writes a sibling file and renames it over the original, so the name atomically points to a
// different file.
void replace_with(const fs::path& file, const std::string& content) {
  const fs::path other = file.parent_path() / "other";
  write_file(other, content);
  fs::rename(other, file);
}

// "replaced_by_the_same_bytes" shows that the check looks at which file is there, not only at its
// content. The remaining cases change only the mode, add a link, swap in a symlink or remove the
// file.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverTampered,
    ::testing::Values(TamperCase{"replaced_by_another_package",
                                 [](const fs::path& f) { replace_with(f, debian_package_bytes("another program")); }},
                      TamperCase{"replaced_by_the_same_bytes", [](const fs::path& f) { replace_with(f, kDeb); }},
                      TamperCase{"rewritten_in_place",
                                 [](const fs::path& f) {
                                   ::chmod(f.c_str(), 0600);
                                   // Overwrites the byte at offset 30. Write permission is granted
                                   // first, and the old 0400 mode is put back afterwards so that
                                   // only the content differs.
                                   std::fstream(f, std::ios::in | std::ios::out | std::ios::binary).seekp(30) << 'X';
                                   ::chmod(f.c_str(), 0400);
                                 }},
                      TamperCase{"made_writable", [](const fs::path& f) { ::chmod(f.c_str(), 0600); }},
                      TamperCase{"given_a_second_name",
                                 [](const fs::path& f) { fs::create_hard_link(f, f.parent_path() / "x"); }},
                      TamperCase{"replaced_by_a_link",
                                 [](const fs::path& f) {
                                   write_file(f.parent_path() / "other", kDeb);
                                   fs::remove(f);
                                   fs::create_symlink(f.parent_path() / "other", f);
                                 }},
                      TamperCase{"removed", [](const fs::path& f) { fs::remove(f); }}));

// The folder and its parent are 0700 and new files are 0600. A second create_file with the same
// name fails with EEXIST, so files are only ever created new.
TEST(DownloadFolder, IsPrivateAndItsFilesAreNewAndExclusive) {
  orvane::testing::TempDir temp;
  const fs::path data_dir = temp.path() / "data";
  auto folder = DownloadFolder::create(data_dir);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path().parent_path(), data_dir / "native-update");
  EXPECT_EQ(mode_of(data_dir / "native-update"), 0700u);
  EXPECT_EQ(mode_of(folder->path()), 0700u);

  auto file = folder->create_file("download.part");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(mode_of(file->path()), 0600u);
  auto again = folder->create_file("download.part");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::strerror(EEXIST));

  // A link planted under the name is not followed.
  const fs::path outside = temp.path() / "outside";
  write_file(outside, "keep");
  // The symlink sits under the file's name, so creating the file must fail and leave the target's
  // content untouched.
  fs::create_symlink(outside, folder->path() / "planted.deb");
  auto planted = folder->create_file("planted.deb");
  ASSERT_FALSE(planted);
  EXPECT_EQ(read_file(outside), "keep");
}

// An existing 0755 root is tightened to 0700. A root that is a symlink is refused with ENOTDIR,
// and nothing appears in the place it points to.
TEST(DownloadFolder, AnOpenRootIsMadePrivateAndALinkedOneIsRefused) {
  orvane::testing::TempDir temp;
  const fs::path open_data = temp.path() / "open";
  fs::create_directories(open_data / "native-update");
  ::chmod((open_data / "native-update").c_str(), 0755);
  ASSERT_TRUE(DownloadFolder::create(open_data));
  EXPECT_EQ(mode_of(open_data / "native-update"), 0700u);

  const fs::path linked_data = temp.path() / "linked";
  fs::create_directories(linked_data);
  fs::create_directories(temp.path() / "elsewhere");
  fs::create_directory_symlink(temp.path() / "elsewhere", linked_data / "native-update");
  auto refused = DownloadFolder::create(linked_data);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::strerror(ENOTDIR));
  EXPECT_TRUE(names_in(temp.path() / "elsewhere").empty());
}

// Without keep(), destroying the folder removes it. With keep(), exactly one folder remains.
TEST(DownloadFolder, GoesWithItsFilesUnlessKept) {
  orvane::testing::TempDir temp;
  const fs::path downloads = temp.path() / "native-update";
  {
    auto folder = DownloadFolder::create(temp.path());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->create_file("download.part"));
  }
  EXPECT_TRUE(names_in(downloads).empty());
  {
    auto folder = DownloadFolder::create(temp.path());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->create_file("orvane-1.2.0.deb"));
    folder->keep();
  }
  EXPECT_EQ(names_in(downloads).size(), 1u);
}

// Creating a folder removes leftover download folders from earlier processes but keeps one still
// held by a live DownloadFolder. That leaves two folders, `live` and `next`.
TEST(DownloadFolder, LeftoversGoButALiveDownloadStays) {
  orvane::testing::TempDir temp;
  const fs::path downloads = temp.path() / "native-update";
  fs::create_directories(downloads / "download-0123456789abcdef");  // of a killed process
  write_file(downloads / "download-0123456789abcdef" / "download.part", "half");
  auto live = DownloadFolder::create(temp.path());
  ASSERT_TRUE(live);
  ASSERT_TRUE(live->create_file("download.part"));
  auto next = DownloadFolder::create(temp.path());
  ASSERT_TRUE(next);
  const auto names = names_in(downloads);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(fs::exists(live->path() / "download.part"));
  EXPECT_FALSE(fs::exists(downloads / "download-0123456789abcdef"));
}

// Runs `body` in a new process whose XDG folders are `xdg` (GIO reads them
// once per process) and returns what it answered.
std::string in_desktop(const fs::path& xdg, const std::function<std::string()>& body) {
  // The child points its XDG folders into `xdg`, points the session bus at a socket that does not
  // exist and clears the desktop name. It then writes its answer into the pipe and ends with _exit
  // so that no exit handlers run in the child.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::setenv("XDG_DATA_HOME", (xdg / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (xdg / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (xdg / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (xdg / "none").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (xdg / "no-bus").string()).c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    const std::string answer = body();
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[256];
  // The read loop ends at end of file only because the parent closed its own write end before
  // reading. waitpid then collects the child.
  ssize_t got = 0;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  ::waitpid(pid, nullptr, 0);
  return answer;
}

std::string launch_answer(const fs::path& package) {
  const Status opened = open_with_default_application(package, DEBIAN_PACKAGE_MEDIA_TYPE);
  // Success is turned into the word "opened", so both outcomes come back as text through the pipe.
  return opened ? "opened" : opened.error();
}

TEST(DesktopLaunch, HandsTheFileToTheRegisteredHandler) {
  orvane::testing::TempDir temp;
  const fs::path xdg = temp.path() / "xdg";
  fs::create_directories(xdg / "data" / "applications");
  fs::create_directories(xdg / "config");
  fs::create_directories(xdg / "none");
  const fs::path record = temp.path() / "record";
  const fs::path script = temp.path() / "recorder.sh";
  // The recorder writes to a temporary file and moves it into place, so `record` only ever appears
  // with its full content.
  write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.string() + ".tmp' && mv '" + record.string() +
                         ".tmp' '" + record.string() + "'\n");
  ::chmod(script.c_str(), 0700);
  // The desktop entry is hidden and claims the package media type. mimeapps.list then makes it the
  // default handler.
  write_file(xdg / "data" / "applications" / "package-recorder.desktop",
             "[Desktop Entry]\nType=Application\nName=Package recorder\nExec=" + script.string() +
                 " %f\nMimeType=application/vnd.debian.binary-package;\nNoDisplay=true\n");
  // As `xdg-mime default` records the choice.
  write_file(xdg / "config" / "mimeapps.list",
             "[Default Applications]\napplication/vnd.debian.binary-package=package-recorder.desktop\n");
  const fs::path package = temp.path() / "orvane-1.2.0.deb";
  write_file(package, kDeb);

  // The launch is answered before the handler has finished, so the record is polled every 10 ms
  // for up to 60 seconds.
  EXPECT_EQ(in_desktop(xdg, [&] { return launch_answer(package); }), "opened");
  // The handler runs on its own after the launch was answered.
  orvane::e2e::wait_until([&] { return fs::exists(record); }, std::chrono::seconds(60), std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(record), package.string());
}

TEST(DesktopLaunch, WithoutAHandlerSaysSo) {
  orvane::testing::TempDir temp;
  const fs::path xdg = temp.path() / "xdg";
  fs::create_directories(xdg / "none");
  const fs::path package = temp.path() / "orvane-1.2.0.deb";
  write_file(package, kDeb);
  // The XDG tree is empty, so no handler is registered and the launch fails with this message.
  EXPECT_EQ(in_desktop(xdg, [&] { return launch_answer(package); }), "no application is associated with the installer");
}

}  // namespace
}  // namespace orvane::updater

namespace orvane::updater {
namespace {

// The product's exit: once the package is handed over, the process ends with 0.
TEST(DesktopHandOverDeathTest, EndsTheProcessWithStatusZeroOnceOpened) {
  orvane::testing::TempDir temp;
  // Only open is replaced. The exit still comes from desktop_hand_over, and that exit must end the
  // process with status 0 before _Exit(3) could run.
  HandOver hand_over = desktop_hand_over(temp.path());
  hand_over.open = [](const fs::path&, std::string_view) -> Status { return {}; };
  EXPECT_EXIT(
      {
        Downloaded download = downloaded(temp.path(), kDeb);
        (void)hand_over_installer(download.folder, download.file, "1.2.0", hand_over);
        std::_Exit(3);  // not reached when the hand-over exits
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::updater
