#include "updater/installer_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orvane::updater {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct KindCase {
  std::string name;
  std::vector<std::uint8_t> head;
  std::optional<InstallerKind> kind;  // none: refused
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class InstallerKindOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(InstallerKindOf, ComesFromTheFirstBytes) {
  const KindCase& c = GetParam();
  auto kind = detect_installer_kind(c.head);
  if (c.kind) {
    ASSERT_TRUE(kind) << kind.error();
    EXPECT_EQ(*kind, *c.kind);
  } else {
    ASSERT_FALSE(kind);
    EXPECT_EQ(kind.error(), "invalid updater binary format");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerKindOf,
    ::testing::Values(KindCase{"mz", bytes("MZ"), InstallerKind::kExecutable},
                      KindCase{"compound_file", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0}, InstallerKind::kWindowsInstaller},
                      KindCase{"compound_file_cut", {0xD0, 0xCF, 0x11, 0xE0}, std::nullopt},
                      KindCase{"zip_local", {'P', 'K', 3, 4}, InstallerKind::kArchive},
                      KindCase{"zip_empty", {'P', 'K', 5, 6}, InstallerKind::kArchive},
                      KindCase{"zip_spanned", {'P', 'K', 7, 8}, InstallerKind::kArchive},
                      KindCase{"zip_other", {'P', 'K', 1, 2}, std::nullopt},
                      KindCase{"one_byte", bytes("M"), std::nullopt}, KindCase{"empty", {}, std::nullopt},
                      KindCase{"elf", {0x7F, 'E', 'L', 'F'}, std::nullopt}));

struct Started {
  std::string program;
  std::vector<std::string> args;
  std::string content;  // of the installer file when it was started
  bool executable = false;
};

// A hand-over that records the start instead of making a process, and an
// exit that returns.
class RecordingHandOver {
 public:
  explicit RecordingHandOver(const std::filesystem::path& root) {
    hand_over_.temp_root = root;
    hand_over_.start = [this](const std::string& program, const std::vector<std::string>& args) -> Status {
      Started started{program, args, {}, false};
      const std::string file = program.find('/') != std::string::npos ? program : args.at(1);
      std::ifstream in(file, std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      started.content = content.str();
      started.executable = ::access(file.c_str(), X_OK) == 0;
      started_ = started;
      return {};
    };
    hand_over_.exit = [this](int status) { exit_status_ = status; };
  }
  const HandOver& get() const { return hand_over_; }
  const std::optional<Started>& started() const { return started_; }
  std::optional<int> exit_status() const { return exit_status_; }

 private:
  HandOver hand_over_;
  std::optional<Started> started_;
  std::optional<int> exit_status_;
};

std::vector<std::uint8_t> zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_source_keep(buffer);
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  }
  zip_close(archive);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const auto size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

const std::string kMsi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package";

struct LaunchCase {
  std::string name;
  std::vector<std::uint8_t> installer;
  std::string program_suffix;  // of the started program
  std::vector<std::string> args_without_file;
  std::string content;
  std::string error;  // empty: started and exited with 0
  friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
};

class LaunchInstaller : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchInstaller, WritesStartsAndExitsOrStartsNothing) {
  const LaunchCase& c = GetParam();
  orvane::testing::TempDir temp;
  RecordingHandOver hand_over(temp.path());
  const Status launched = launch_installer(c.installer, hand_over.get());
  if (!c.error.empty()) {
    ASSERT_FALSE(launched);
    EXPECT_EQ(launched.error(), c.error);
    EXPECT_FALSE(hand_over.started());
    EXPECT_FALSE(hand_over.exit_status());
    return;
  }
  ASSERT_TRUE(launched) << launched.error();
  ASSERT_TRUE(hand_over.started());
  const Started& started = *hand_over.started();
  EXPECT_TRUE(started.program.ends_with(c.program_suffix)) << started.program;
  std::vector<std::string> args = started.args;
  std::erase_if(args, [&](const std::string& a) { return a.starts_with(temp.path().string()); });
  EXPECT_EQ(args, c.args_without_file);
  EXPECT_EQ(started.content, c.content);
  EXPECT_TRUE(started.executable);
  EXPECT_EQ(hand_over.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchInstaller,
    ::testing::Values(
        LaunchCase{"executable", bytes("MZ setup"), "installer.exe", {"/P", "/UPDATE"}, "MZ setup", ""},
        LaunchCase{"windows_installer", bytes(kMsi), "msiexec.exe", {"/i", "/passive", "/promptrestart"}, kMsi, ""},
        LaunchCase{"archive_with_executable", zip_of({{"readme.txt", "hi"}, {"Orvane_1.2.0_x64-setup.EXE", "MZ inner"}}),
                   "installer.exe", {"/P", "/UPDATE"}, "MZ inner", ""},
        LaunchCase{"archive_without_installer", zip_of({{"readme.txt", "hi"}}), "", {}, "",
                   "binary for the current target not found in the archive"},
        LaunchCase{"unknown_kind", bytes("#!/bin/sh"), "", {}, "", "invalid updater binary format"}));

TEST(StartFailureText, WordsTheErrorNumber) {
  EXPECT_EQ(start_failure_text(ENOMEM), "the system is out of memory or resources");
  EXPECT_EQ(start_failure_text(ENOENT), std::strerror(ENOENT));
  EXPECT_EQ(start_failure_text(EACCES), std::strerror(EACCES));
  EXPECT_EQ(start_failure_text(ETXTBSY), "a sharing violation occurred");
  EXPECT_EQ(start_failure_text(EBADF), "posix_spawn failed with code " + std::to_string(EBADF));
}

// The real start: a harmless script writes its arguments next to itself.
TEST(ProcessHandOver, StartsTheProgramWithItsArguments) {
  orvane::testing::TempDir temp;
  const auto script = temp.path() / "installer.exe";
  const auto marker = temp.path() / "ran.txt";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\necho \"$@\" > '" << marker.string() << ".tmp' && mv '" << marker.string() << ".tmp' '"
        << marker.string() << "'\n";
  }
  ::chmod(script.c_str(), 0700);
  const Status started = process_hand_over().start(script.string(), {"/P", "/UPDATE"});
  ASSERT_TRUE(started) << started.error();
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "/P /UPDATE");
}

TEST(ProcessHandOver, AMissingProgramIsWordedAsTheSystemSaysIt) {
  orvane::testing::TempDir temp;
  const Status started = process_hand_over().start((temp.path() / "missing.exe").string(), {});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace orvane::updater

namespace orvane::updater {
namespace {

// The product's exit: once the installer has started, the process ends with 0.
TEST(ProcessHandOverDeathTest, EndsTheProcessWithStatusZeroOnceStarted) {
  orvane::testing::TempDir temp;
  HandOver hand_over = process_hand_over();
  hand_over.temp_root = temp.path();
  hand_over.start = [](const std::string&, const std::vector<std::string>&) -> Status { return {}; };
  EXPECT_EXIT(
      {
        (void)launch_installer(bytes("MZ setup"), hand_over);
        std::_Exit(3);  // not reached when the hand-over exits
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvane::updater
