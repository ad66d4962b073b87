// Saves and downloads that overlap with one file name, and what others left at
// the paths a document passes through: every call keeps its own bytes under
// its own name, and nothing found on disk is followed or replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "documents/document_download.h"
#include "documents/document_save.h"
#include "recorded_events.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

namespace fs = std::filesystem;
using test::context_in;
using test::entries_of;
using test::read_file;
using test::RecordedEvents;

// Different bytes, and a different length, for every call.
std::string content_of_call(int call) {
  // The prefix names the call and 997 bytes per call number follow it. So call 0 is just "call
  // 0:", and no two calls have the same length.
  return "call " + std::to_string(call) + ":" + std::string(static_cast<std::size_t>(call) * 997, 'a' + call % 26);
}

// Runs `count` calls of `one` on threads released together; gives their answers by call.
template <typename Call>
std::vector<Result<DocumentResult>> overlapping(int count, Call one) {
  // Every slot starts out as an error, so a call whose thread never stored its answer fails the
  // checks.
  std::vector<Result<DocumentResult>> answers(static_cast<std::size_t>(count), make_error("not run"));
  // Each thread waits in arrive_and_wait until all count threads have arrived, so the calls are
  // released together.
  std::latch start(count);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  for (int call = 0; call < count; ++call) {
    // Each thread writes only its own slot, so no lock is needed. The captured references stay
    // valid because every thread is joined before the function returns.
    threads.emplace_back([&, call] {
      start.arrive_and_wait();
      answers[static_cast<std::size_t>(call)] = one(call);
    });
  }
  for (auto& thread : threads) thread.join();
  return answers;
}

// Every call answered, under a name of its own that holds its own bytes, and
// the folder holds exactly these files.
void expect_each_call_kept(const std::vector<Result<DocumentResult>>& answers, const fs::path& folder) {
  std::set<std::string> names;
  for (std::size_t call = 0; call < answers.size(); ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    // ASSERT leaves the helper at the first failed call, since that call has no path or name to
    // check.
    ASSERT_TRUE(answers[call]) << answers[call].error();
    EXPECT_EQ(fs::path(answers[call]->path), folder / answers[call]->file_name);
    EXPECT_EQ(read_file(answers[call]->path), content_of_call(static_cast<int>(call)));
    names.insert(answers[call]->file_name);
  }
  // The counts are equal only if no two calls were given the same file name.
  EXPECT_EQ(names.size(), answers.size());
  // The folder may hold only the calls' files, so any temporary file left behind fails the test.
  EXPECT_EQ(entries_of(folder), std::vector<std::string>(names.begin(), names.end()));
}

struct OverlapCase {
  int calls;
  TemporaryFiles kind;

  // gtest uses this to print the parameter in failure messages.
  friend void PrintTo(const OverlapCase& c, std::ostream* os) {
    *os << c.calls << (c.kind == TemporaryFiles::named ? " named" : " unnamed");
  }
};

// Each call count runs in both temporary file modes, so the named and unnamed paths are both
// tested under overlap.
const auto kOverlapCases = ::testing::Values(
    OverlapCase{2, TemporaryFiles::unnamed_when_possible}, OverlapCase{8, TemporaryFiles::unnamed_when_possible},
    OverlapCase{32, TemporaryFiles::unnamed_when_possible}, OverlapCase{2, TemporaryFiles::named},
    OverlapCase{8, TemporaryFiles::named}, OverlapCase{32, TemporaryFiles::named});

class OverlappingSaves : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingSaves, EachKeepsItsOwnBytesUnderItsOwnName) {
  orvane::testing::TempDir home;
  RecordedEvents events;
  DocumentContext context = context_in(home.path(), events);
  context.temporary_files = GetParam().kind;
  auto answers = overlapping(GetParam().calls, [&](int call) {
    const std::string content = content_of_call(call);
    // Every call asks for the same name "r.csv", so at most one can keep it and the rest need
    // names of their own.
    return save_document_file(context, "r.csv", std::vector<std::uint8_t>(content.begin(), content.end()));
  });
  expect_each_call_kept(answers, home.path() / "orvane");
}

INSTANTIATE_TEST_SUITE_P(Calls, OverlappingSaves, kOverlapCases);

class OverlappingDownloads : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlappingDownloads, EachKeepsItsOwnBodyUnderItsOwnName) {
  orvane::testing::TempDir temp;
  orvane::testing::HttpsTestServer server(temp.path());
  for (int call = 0; call < GetParam().calls; ++call) {
    // Each call has its own route and body, so a mixed-up download shows up as wrong bytes.
    server.set_route("/doc/" + std::to_string(call), {200, content_of_call(call)});
  }
  // The home folder sits below the server's temp folder and is not created beforehand.
  const fs::path home = temp.path() / "home";
  RecordedEvents events;
  DocumentContext context = context_in(home, events);
  context.temporary_files = GetParam().kind;
  DownloadSettings settings;
  // Each client built by this factory is given the test server's CA file.
  settings.client = [&] { return make_curl_document_client({server.ca_file().string()}); };
  auto answers = overlapping(GetParam().calls, [&](int call) {
    // Every download asks for "r.csv", whatever its URL.
    return download_document_file(context, server.base_url() + "/doc/" + std::to_string(call), "r.csv", settings);
  });
  expect_each_call_kept(answers, home / "orvane");
}

INSTANTIATE_TEST_SUITE_P(Calls, OverlappingDownloads, kOverlapCases);

// What another program (or an older version of this one) may have left where
// a document's temporary or final file would go.
struct Fixture {
  std::string name;
  // plant creates the entry at `at`. Only the link uses `outside`, as its target.
  void (*plant)(const fs::path& at, const fs::path& outside);
};

void plant_link(const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }
// An ASSERT inside a void helper returns from the helper on failure.
void plant_pipe(const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }
void plant_folder(const fs::path& at, const fs::path&) { fs::create_directory(at); }

// Each fixture's name is used later to pick the file type the planted entry must still have.
const Fixture kFixtures[] = {{"link", plant_link}, {"pipe", plant_pipe}, {"folder", plant_folder}};

// Where an older version put the temporary file of "r.csv", and its final name.
const char* const kPlantedNames[] = {".r.csv.part", "r.csv"};

TEST(PlantedEntries, ASaveOrDownloadNeverFollowsOrReplacesThem) {
  orvane::testing::TempDir temp;
  orvane::testing::HttpsTestServer server(temp.path());
  server.set_route("/r.csv", {200, "downloaded"});
  for (const Fixture& fixture : kFixtures) {
    for (const char* planted : kPlantedNames) {
      for (TemporaryFiles kind : {TemporaryFiles::unnamed_when_possible, TemporaryFiles::named}) {
        SCOPED_TRACE(fixture.name + " at " + planted + (kind == TemporaryFiles::named ? ", named" : ", unnamed"));
        // A fresh home for each combination keeps one case's entries out of the next.
        orvane::testing::TempDir home;
        const fs::path folder = home.path() / "orvane";
        const fs::path outside = home.path() / "outside.txt";
        fs::create_directories(folder);
        // outside.txt lies beside the folder, so following the link would change it.
        std::ofstream(outside) << "keep me";
        fixture.plant(folder / planted, outside);
        RecordedEvents events;
        DocumentContext context = context_in(home.path(), events);
        context.temporary_files = kind;

        auto saved = save_document_file(context, "r.csv", std::vector<std::uint8_t>{'s', 'a', 'v', 'e', 'd'});
        DownloadSettings settings;
        settings.client = [&] { return make_curl_document_client({server.ca_file().string()}); };
        // No name is given, so the download takes "r.csv" from the URL's last segment.
        auto downloaded = download_document_file(context, server.base_url() + "/r.csv", std::nullopt, settings);

        ASSERT_TRUE(saved) << saved.error();
        ASSERT_TRUE(downloaded) << downloaded.error();
        EXPECT_EQ(read_file(saved->path), "saved");
        EXPECT_EQ(read_file(downloaded->path), "downloaded");
        // The link was not followed, because its target still holds its own bytes.
        EXPECT_EQ(read_file(outside), "keep me");
        // symlink_status does not follow links, so this reads the planted entry's own type, which
        // must not have changed.
        const fs::file_status planted_status = fs::symlink_status(folder / planted);
        EXPECT_EQ(planted_status.type(), fixture.name == "link"   ? fs::file_type::symlink
                                         : fixture.name == "pipe" ? fs::file_type::fifo
                                                                  : fs::file_type::directory);
        // The folder must hold the planted entry and the two results, and nothing else.
        std::set<std::string> expected{planted, saved->file_name, downloaded->file_name};
        EXPECT_EQ(entries_of(folder), std::vector<std::string>(expected.begin(), expected.end()));
      }
    }
  }
}

// Names at the file system's limit, stored on the real file system (a name
// and its numbered form alike).
TEST(LongNames, AreStoredAndNumberedWithinTheFileSystemsLimit) {
  auto repeat = [](std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  // Each name sits at or past a limit. 82 three-byte characters plus ".pdf" are 250 bytes. 251
  // letters plus ".pdf" go past the 160-character cut. "a." with 253 letters needs a cut inside
  // its extension.
  const std::string names[] = {repeat("\u6587", 82) + ".pdf",  repeat("\u6587", 100),
                               repeat("\u0436", 200),          repeat("\u0421\u0447\u0451\u0442 ", 30),
                               std::string(251, 'x') + ".pdf", "a." + std::string(253, 'x')};
  for (TemporaryFiles kind : {TemporaryFiles::unnamed_when_possible, TemporaryFiles::named}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      orvane::testing::TempDir home;
      RecordedEvents events;
      DocumentContext context = context_in(home.path(), events);
      context.temporary_files = kind;
      // The second save of the same name must get a numbered name that still fits.
      for (int copy = 1; copy <= 2; ++copy) {
        auto saved = save_document_file(context, name, std::vector<std::uint8_t>{'o', 'k'});
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(read_file(saved->path), "ok");
        // Adding a number must not push the stored name past 255 bytes.
        EXPECT_LE(saved->file_name.size(), 255u);
      }
      // Exactly two entries means both copies are there and no temporary file is left.
      EXPECT_EQ(entries_of(home.path() / "orvane").size(), 2u);
    }
  }
}

}  // namespace
}  // namespace orvane::documents
