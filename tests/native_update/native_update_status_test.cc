/*
 * Tests the JSON written for the native update status and download progress, and the text form of
 * release dates. Each NativeUpdateStatus factory in the cases yields the same eleven keys in the
 * same order, with null for the fields it leaves unset. Whole strings are compared, so any change
 * in key order, spacing or escaping fails.
 */
#include "native_update/native_update_status.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace orvane::native_update {
namespace {

// Builds a release with a fixed version, URL and signature, so the cases differ only in their
// notes and date.
updater::Release release(std::optional<std::string> notes, std::optional<updater::ReleaseDate> date) {
  updater::Release r;
  r.version = "1.2.0";
  r.notes = std::move(notes);
  r.date = date;
  r.url = "https://h/a.exe";
  r.signature = "s";
  return r;
}

struct StatusCase {
  std::string name;
  NativeUpdateStatus status;
  std::string json;
  // gtest prints just the case name rather than the raw bytes of the struct.
  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class StatusJson : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusJson, WritesAllElevenKeysInOrder) {
  EXPECT_EQ(serialize_native_update_status(GetParam().status), GetParam().json);
}

// available_full checks that quotes and a newline in the notes are escaped and that the date is
// written by release_date_text. In every case shown, size and installPermission are null.
INSTANTIATE_TEST_SUITE_P(
    Answers, StatusJson,
    ::testing::Values(
        StatusCase{"up_to_date", NativeUpdateStatus::up_to_date("linux", "1.0.4"),
                   R"({"supported":true,"platform":"linux","currentVersion":"1.0.4","available":false,)"
                   R"("version":null,"notes":null,"date":null,"size":null,"installPermission":null,)"
                   R"("state":"up_to_date","message":"You are using the latest app version."})"},
        StatusCase{
            "available_full",
            NativeUpdateStatus::available_release(
                "linux", "1.0.4", release("Line \"one\"\n", updater::ReleaseDate{2025, 11, 20, 14, 0, 0, 0, 0})),
            R"({"supported":true,"platform":"linux","currentVersion":"1.0.4","available":true,)"
            R"("version":"1.2.0","notes":"Line \"one\"\n","date":"2025-11-20 14:00:00.0 +00:00:00",)"
            R"("size":null,"installPermission":null,"state":"available","message":"Orvane 1.2.0 is available."})"},
        StatusCase{"available_bare", NativeUpdateStatus::available_release("linux", "1.0.4", release({}, {})),
                   R"({"supported":true,"platform":"linux","currentVersion":"1.0.4","available":true,)"
                   R"("version":"1.2.0","notes":null,"date":null,"size":null,"installPermission":null,)"
                   R"("state":"available","message":"Orvane 1.2.0 is available."})"},
        StatusCase{"installing", NativeUpdateStatus::installing("linux", "1.0.4"),
                   R"({"supported":true,"platform":"linux","currentVersion":"1.0.4","available":false,)"
                   R"("version":null,"notes":null,"date":null,"size":null,"installPermission":null,)"
                   R"("state":"installing","message":"Installing the native update."})"},
        StatusCase{"unavailable", NativeUpdateStatus::unavailable("linux", "1.0.4"),
                   R"({"supported":true,"platform":"linux","currentVersion":"1.0.4","available":false,)"
                   R"("version":null,"notes":null,"date":null,"size":null,"installPermission":null,)"
                   R"("state":"unavailable","message":"Native download is managed by the desktop updater."})"}));

TEST(ProgressJson, WritesKeysInOrderWithNullForNoTotal) {
  // A missing total is written as null. The largest u64 is written digit for digit, with no
  // rounding through floating point.
  EXPECT_EQ(serialize_native_update_progress({0, std::nullopt, 0}), R"({"downloaded":0,"total":null,"percent":0})");
  const auto max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(serialize_native_update_progress({max, 1000, 100}),
            R"({"downloaded":18446744073709551615,"total":1000,"percent":100})");
}

struct DateCase {
  updater::ReleaseDate date;
  std::string text;
};

TEST(ReleaseDateText, WritesTheParsedDateBack) {
  // Fields run year, month, day, hour, minute, second, nanoseconds and offset seconds. A
  // nanosecond value of 250000000 prints as ".25", and 0 prints as ".0". The hour is not padded,
  // but the year is padded to four digits. An offset of -(5*3600+30*60) = -19800 seconds prints as
  // "-05:30:00".
  const std::vector<DateCase> cases = {
      {{2025, 11, 20, 14, 0, 0, 0, 0}, "2025-11-20 14:00:00.0 +00:00:00"},
      {{2025, 3, 7, 9, 5, 2, 250000000, 3 * 3600}, "2025-03-07 9:05:02.25 +03:00:00"},
      {{2025, 1, 1, 0, 0, 0, 0, 0}, "2025-01-01 0:00:00.0 +00:00:00"},
      {{987, 12, 31, 23, 59, 59, 1, -(5 * 3600 + 30 * 60)}, "0987-12-31 23:59:59.000000001 -05:30:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(release_date_text(c.date), c.text);
}

}  // namespace
}  // namespace orvane::native_update
