/*
 * Tests the JSON records that report a document's result and its download progress, the percent
 * they carry, and the tracker that turns byte counts into throttled progress events. ManualClock
 * sets the time of each report, and RecordedEvents collects the events that come out so they can
 * be compared. FailingEmitter shows that a failed send neither fails the save nor stops later
 * events from going out.
 */
#include "documents/document_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "documents/document_records.h"
#include "recorded_events.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

using std::chrono::milliseconds;
using test::RecordedEvents;

TEST(DocumentRecords, ResultIsCompactWithKeysInOrder) {
  DocumentResult record{"/home/a/orvane/report (2).pdf", "report (2).pdf", "~/orvane", "desktop", false};
  auto text = document_result_json(record);
  ASSERT_TRUE(text) << text.error();
  // The keys come in a fixed order with no spaces, so the whole string can be compared at once.
  EXPECT_EQ(*text, R"({"path":"/home/a/orvane/report (2).pdf","fileName":"report (2).pdf","folder":"~/orvane",)"
                   R"("platform":"desktop","shared":false})");
}

struct ProgressJsonCase {
  DocumentProgress record;
  std::string json;
};

TEST(DocumentRecords, ProgressWritesAbsentValuesAsNull) {
  // An absent total or percent is written as null, while a percent of 0 stays 0. The largest
  // 64-bit counts are written exactly, and quotes in the name are escaped.
  const std::vector<ProgressJsonCase> cases{
      {{"a.pdf", 5, std::nullopt, std::nullopt, "downloading"},
       R"({"fileName":"a.pdf","downloaded":5,"total":null,"percent":null,"state":"downloading"})"},
      {{"a.pdf", 0, std::nullopt, 0, "preparing"},
       R"({"fileName":"a.pdf","downloaded":0,"total":null,"percent":0,"state":"preparing"})"},
      {{"\"q\".pdf", 18446744073709551615ull, 18446744073709551615ull, 100, "done"},
       R"({"fileName":"\"q\".pdf","downloaded":18446744073709551615,"total":18446744073709551615,)"
       R"("percent":100,"state":"done"})"},
  };
  for (const auto& c : cases) {
    auto text = document_progress_json(c.record);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.json);
  }
}

TEST(DocumentRecords, ResultForAPathTakesItsFileNameAndTheFolderDisplay) {
  DocumentFolder folder{"/somewhere/else", "~/orvane", "desktop"};
  // The byte 0xFF is not valid UTF-8 and becomes EF BF BD (U+FFFD) in both the path and the file
  // name. The folder display and platform are copied from folder even though the path lies outside
  // folder.dir.
  DocumentResult record = document_result_for("/somewhere/else/a\xFF.pdf", folder, "fallback");
  EXPECT_EQ(record.path, "/somewhere/else/a\xEF\xBF\xBD.pdf");
  EXPECT_EQ(record.file_name, "a\xEF\xBF\xBD.pdf");
  EXPECT_EQ(record.folder, "~/orvane");
  EXPECT_EQ(record.platform, "desktop");
  EXPECT_FALSE(record.shared);
  // "/" has no file name, so the given fallback is used.
  EXPECT_EQ(document_result_for("/", folder, "fallback").file_name, "fallback");
}

struct PercentCase {
  std::uint64_t downloaded;
  std::optional<std::uint64_t> total;
  std::optional<std::uint8_t> percent;
};

TEST(DocumentProgress, PercentRoundsDownCapsAndSaturates) {
  // The percent is downloaded * 100 / total, rounded down: 1 of 3 gives 33 and 2 of 3 gives 66.
  // More than the total is capped at 100, and a total of zero or none gives no percent.
  const std::vector<PercentCase> cases{
      {1, 3, 33},
      {2, 3, 66},
      {0, 0, std::nullopt},
      {7, std::nullopt, std::nullopt},
      {5, 4, 100},
      {3, 3, 100},
      {0, 3, 0},
      // The product saturates: max * 100 stays max, divided by max is 1.
      {18446744073709551615ull, 18446744073709551615ull, 1},
      {18446744073709551615ull, 184467440737095516ull, 100},
  };
  for (const auto& c : cases) {
    // In the last case, max * 100 saturates to max, and max divided by 184467440737095516 rounds
    // down to 100.
    EXPECT_EQ(progress_percent(c.downloaded, c.total), c.percent) << c.downloaded;
  }
}

// A clock the test moves by hand.
struct ManualClock {
  // The clock starts at a fixed point and moves only when a test changes now.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  DocumentProgressTracker::Clock function() {
    // The lambda captures this, so later changes to now are seen and the clock must outlive the
    // tracker that reads it.
    return [this] { return now; };
  }
};

struct Report {
  milliseconds at;  // since the tracker was made
  std::uint64_t downloaded;
  std::optional<std::uint64_t> total;
  bool emits;
};

struct TrackerCase {
  std::string name;
  std::vector<Report> reports;
};

class Tracker : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(Tracker, EmitsOnTheFirstReportThenThrottlesExceptAtTheTotal) {
  ManualClock clock;
  const auto start = clock.now;
  RecordedEvents events;
  DocumentProgressTracker tracker(events.emitter(), "report.pdf", clock.function());
  std::vector<nlohmann::json> expected;
  for (const Report& r : GetParam().reports) {
    clock.now = start + r.at;
    tracker.report(r.downloaded, r.total);
    // Only reports marked to emit add an expected event, built the way the tracker should write
    // it.
    if (!r.emits) continue;
    nlohmann::json event{{"fileName", "report.pdf"},
                         {"downloaded", r.downloaded},
                         {"total", nullptr},
                         {"percent", nullptr},
                         {"state", "downloading"}};
    if (r.total) event["total"] = *r.total;
    // percent stays null when progress_percent gives none, as it does for a total of zero.
    if (auto percent = progress_percent(r.downloaded, r.total)) event["percent"] = *percent;
    expected.push_back(event);
  }
  EXPECT_EQ(events.parsed(), expected);
}

// These cases fix the throttle. A report emits once at least 120 ms have passed since the last
// emitted one, so 150 and 300 emit but 50, 100, 200 and 250 do not. A count equal to the total
// emits at any time, even twice in a row, while a count past the total does not.
INSTANTIATE_TEST_SUITE_P(DocumentProgress, Tracker,
                         ::testing::Values(TrackerCase{"FirstReportAtOnce", {{milliseconds(0), 10, 100, true}}},
                                           TrackerCase{"EveryThirdReportFiftyMillisecondsApart",
                                                       {{milliseconds(0), 1, std::nullopt, true},
                                                        {milliseconds(50), 2, std::nullopt, false},
                                                        {milliseconds(100), 3, std::nullopt, false},
                                                        {milliseconds(150), 4, std::nullopt, true},
                                                        {milliseconds(200), 5, std::nullopt, false},
                                                        {milliseconds(250), 6, std::nullopt, false},
                                                        {milliseconds(300), 7, std::nullopt, true}}},
                                           TrackerCase{"ExactlyTheIntervalEmits",
                                                       {{milliseconds(0), 1, 10, true},
                                                        {milliseconds(119), 2, 10, false},
                                                        {milliseconds(120), 3, 10, true}}},
                                           TrackerCase{"ReachingTheTotalAlwaysEmits",
                                                       {{milliseconds(0), 5, 10, true},
                                                        {milliseconds(1), 10, 10, true},
                                                        {milliseconds(2), 10, 10, true},
                                                        {milliseconds(3), 11, 10, false}}},
                                           TrackerCase{"EmptyFileHasNoPercent",
                                                       {{milliseconds(0), 0, 0, true}, {milliseconds(1), 0, 0, true}}}),
                         [](const auto& info) { return info.param.name; });

// Sends whose first `failures` fail, as when the page is gone; every
// attempt is kept, and the payloads that went out.
struct FailingEmitter {
  int failures;
  std::vector<std::string> attempts;
  std::vector<std::string> sent;
  ProgressEmitter function() {
    // The channel argument is ignored. Every payload is recorded as an attempt, but only
    // successful ones are recorded as sent.
    return [this](std::string_view, const std::string& payload) -> Status {
      attempts.push_back(payload);
      if (failures > 0) {
        --failures;
        return make_error("the page is gone");
      }
      sent.push_back(payload);
      return {};
    };
  }
};

TEST(DocumentProgress, AFailedEmissionDoesNotReachTheCallerAndLaterEventsStillGoOut) {
  orvane::testing::TempDir home;
  FailingEmitter emitter{1, {}, {}};
  // The context holds the home lookup and this emitter, and the save must succeed even though its
  // first event fails.
  const DocumentContext context{[&]() -> Result<std::filesystem::path> { return home.path(); }, emitter.function()};
  const std::string text = "hello";
  auto saved = save_document_file(context, "a.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(test::read_file(home.path() / "orvane" / "a.txt"), "hello");
  // The save sends two events, "downloading" and then "done". The first fails, so only the second
  // is sent.
  ASSERT_EQ(emitter.attempts.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(emitter.attempts[0])["state"], "downloading");
  EXPECT_EQ(emitter.sent, std::vector<std::string>{emitter.attempts[1]});
  EXPECT_EQ(nlohmann::json::parse(emitter.sent[0])["state"], "done");

  // A tracker whose first event failed sends the next one when it is due.
  ManualClock clock;
  FailingEmitter tracked{1, {}, {}};
  DocumentProgressTracker tracker(tracked.function(), "b.pdf", clock.function());
  tracker.report(1, 10);
  // Moving the clock on by a full interval makes the second report due, so it goes out after the
  // first one failed.
  clock.now += PROGRESS_INTERVAL;
  tracker.report(2, 10);
  EXPECT_EQ(tracked.attempts.size(), 2u);
  ASSERT_EQ(tracked.sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(tracked.sent[0])["downloaded"], 2);

  // No emitter at all sends nothing and fails nothing.
  emit_document_done(ProgressEmitter{}, "a.pdf", 3);
}

}  // namespace
}  // namespace orvane::documents
