/*
 * Tests the page argument readers through CommandArgs. Each reader is adapted into a function
 * returning one line: "ok " followed by the read values, or the reader's error text. The table
 * covers an optional flag, required text and bytes with an optional type, an optional URL name,
 * unsigned 32-bit bounds and commands that take no arguments. The last test feeds raw JSON text
 * through the parser so that number forms reach the reader as the channel would deliver them.
 */
#include "lib/command_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/page_args.h"

namespace orvane::lib {
namespace {

using nlohmann::json;

// Renders an optional as "none" or its value; text is quoted so an empty string ("\"\"") stays
// distinct from a missing one.
std::string opt(const std::optional<std::string>& text) { return text ? "\"" + *text + "\"" : "none"; }
std::string opt(const std::optional<bool>& flag) { return flag ? (*flag ? "true" : "false") : "none"; }

// Each command's arguments as one line, or the error text.
using Reader = std::function<std::string(const CommandArgs&)>;

// Prefixes successes with "ok " so that a reader showing nothing (NoArgs) still yields "ok "
// rather than an empty string that could be mistaken for an error.
template <typename Args, typename Show>
Reader reader(Result<Args> (*read)(const CommandArgs&), Show show) {
  return [read, show](const CommandArgs& args) {
    Result<Args> got = read(args);
    return got ? "ok " + show(got.value()) : got.error();
  };
}

const Reader asset_check = reader(read_asset_check_args, [](const AssetCheckArgs& a) { return opt(a.force); });
// Prints bytes through int so they appear as numbers: {0,127,255} with mimeType "text/plain" gives
// `a.txt [0,127,255] "text/plain"`.
const Reader save_document = reader(read_save_document_args, [](const SaveDocumentArgs& a) {
  std::ostringstream out;
  out << a.file_name << " [";
  for (std::size_t i = 0; i < a.data.size(); ++i) out << (i ? "," : "") << int(a.data[i]);
  out << "] " << opt(a.mime_type);
  return out.str();
});
const Reader download_document =
    reader(read_download_document_args, [](const DownloadDocumentArgs& a) { return a.url + " " + opt(a.file_name); });
const Reader print_document = reader(read_print_document_args, [](const PrintDocumentArgs& a) {
  return a.file_name + " " + std::to_string(a.page_size) + " " + std::to_string(a.page_orientation);
});
const Reader no_args = reader(read_no_args, [](const NoArgs&) { return std::string(); });

// The command name is passed into CommandArgs and appears in every error text.
struct ArgsCase {
  std::string name;
  std::string command;
  Reader read;
  shell::InvokePayload payload;
  std::string expected;

  friend void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }
};

class PageArgs : public ::testing::TestWithParam<ArgsCase> {};

// Compares the whole string, so the field name, the command name and the reason are all checked at
// once.
TEST_P(PageArgs, ReadsOrRejectsWithTheWholeText) {
  const ArgsCase& c = GetParam();
  EXPECT_EQ(c.read(CommandArgs(c.command, c.payload)), c.expected);
}

// Passed as a bytes payload, not JSON: readers that need a key refuse it, while read_no_args
// accepts it.
const std::vector<std::uint8_t> raw_bytes{1, 2, 3};

// Only pageSize varies; fileName and pageOrientation are always valid.
json print_args(json page_size) {
  return {{"fileName", "a.pdf"}, {"pageSize", std::move(page_size)}, {"pageOrientation", 1}};
}

// Leaves mimeType out, so a successful read shows it as none.
json save_args(json data) { return {{"fileName", "a.txt"}, {"data", std::move(data)}}; }

// A non-object payload gives an optional flag no value (ok none), unlike bytes. Fields are read in
// order and the first failure wins, so a missing fileName hides data 256. The u32 cases accept 0
// through 4294967295 and refuse 4294967296, -1 and 7.0, the last as a floating point type rather
// than an integer.
INSTANTIATE_TEST_SUITE_P(
    CommandArgs, PageArgs,
    ::testing::Values(
        // Optional flag.
        ArgsCase{"ForceMissing", "asset_check", asset_check, json::object(), "ok none"},
        ArgsCase{"ForceNull", "asset_check", asset_check, json{{"force", nullptr}}, "ok none"},
        ArgsCase{"ForceTrue", "asset_check", asset_check, json{{"force", true}}, "ok true"},
        ArgsCase{"ForceAsString", "asset_check", asset_check, json{{"force", "true"}},
                 "invalid args `force` for command `asset_check`: invalid type: string \"true\", expected a boolean"},
        ArgsCase{"ForceAsNumber", "asset_check", asset_check, json{{"force", 1}},
                 "invalid args `force` for command `asset_check`: invalid type: integer `1`, expected a boolean"},
        ArgsCase{"ForceFromBytes", "asset_check", asset_check, raw_bytes,
                 "invalid args `force` for command `asset_check`: command asset_check expected a value for key "
                 "force but the IPC call used a bytes payload"},
        ArgsCase{"ForceFromNonObjectPayload", "asset_check", asset_check, json::array({true}), "ok none"},
        // Text, byte array and optional text, read in that order.
        ArgsCase{"SaveWithExtraKeys", "save_document", save_document,
                 json{{"fileName", "a.txt"}, {"data", {0u, 127, 255}}, {"mimeType", "text/plain"}, {"x", {1, 2}}},
                 "ok a.txt [0,127,255] \"text/plain\""},
        ArgsCase{"SaveEmptyDataNullMime", "save_document", save_document,
                 json{{"fileName", ""}, {"data", json::array()}, {"mimeType", nullptr}}, "ok  [] none"},
        ArgsCase{"FileNameMissing", "save_document", save_document, json{{"data", {1}}},
                 "invalid args `fileName` for command `save_document`: command save_document missing required key "
                 "fileName"},
        ArgsCase{"FileNameMissingIsReportedBeforeBadData", "save_document", save_document, json{{"data", {256}}},
                 "invalid args `fileName` for command `save_document`: command save_document missing required key "
                 "fileName"},
        ArgsCase{"FileNameNull", "save_document", save_document, json{{"fileName", nullptr}, {"data", {1}}},
                 "invalid args `fileName` for command `save_document`: invalid type: null, expected a string"},
        ArgsCase{"FileNameCaseMatters", "save_document", save_document, json{{"filename", "a"}, {"data", {1}}},
                 "invalid args `fileName` for command `save_document`: command save_document missing required key "
                 "fileName"},
        ArgsCase{"DataMissing", "save_document", save_document, json{{"fileName", "a.txt"}},
                 "invalid args `data` for command `save_document`: command save_document missing required key data"},
        ArgsCase{"Data256", "save_document", save_document, save_args({1, 256}),
                 "invalid args `data` for command `save_document`: invalid value: integer `256`, expected u8"},
        ArgsCase{"DataMinusOne", "save_document", save_document, save_args({-1}),
                 "invalid args `data` for command `save_document`: invalid value: integer `-1`, expected u8"},
        ArgsCase{"DataFraction", "save_document", save_document, save_args({1.5}),
                 "invalid args `data` for command `save_document`: invalid type: floating point `1.5`, expected u8"},
        ArgsCase{"DataElementString", "save_document", save_document, save_args({"1"}),
                 "invalid args `data` for command `save_document`: invalid type: string \"1\", expected u8"},
        ArgsCase{"DataAsString", "save_document", save_document, save_args("AQID"),
                 "invalid args `data` for command `save_document`: invalid type: string \"AQID\", expected a "
                 "sequence"},
        ArgsCase{"DataNull", "save_document", save_document, save_args(nullptr),
                 "invalid args `data` for command `save_document`: invalid type: null, expected a sequence"},
        ArgsCase{"MimeTypeNotText", "save_document", save_document,
                 json{{"fileName", "a"}, {"data", {1}}, {"mimeType", 5}},
                 "invalid args `mimeType` for command `save_document`: invalid type: integer `5`, expected a string"},
        ArgsCase{"SaveFromBytes", "save_document", save_document, raw_bytes,
                 "invalid args `fileName` for command `save_document`: command save_document expected a value for "
                 "key fileName but the IPC call used a bytes payload"},
        // Optional text.
        ArgsCase{"DownloadFileNameNull", "download_document", download_document,
                 json{{"url", "https://x/a"}, {"fileName", nullptr}}, "ok https://x/a none"},
        ArgsCase{"DownloadFileNameGiven", "download_document", download_document,
                 json{{"url", "https://x/a"}, {"fileName", "b.pdf"}}, "ok https://x/a \"b.pdf\""},
        ArgsCase{"DownloadUrlMissing", "download_document", download_document, json{{"fileName", "b.pdf"}},
                 "invalid args `url` for command `download_document`: command download_document missing required "
                 "key url"},
        // Unsigned 32-bit.
        ArgsCase{"PageSizeZero", "print_document", print_document, print_args(0u), "ok a.pdf 0 1"},
        ArgsCase{"PageSizeSeven", "print_document", print_document, print_args(7), "ok a.pdf 7 1"},
        ArgsCase{"PageSizeLargest", "print_document", print_document, print_args(4294967295u), "ok a.pdf 4294967295 1"},
        ArgsCase{"PageSizeFraction", "print_document", print_document, print_args(7.5),
                 "invalid args `pageSize` for command `print_document`: invalid type: floating point `7.5`, "
                 "expected u32"},
        ArgsCase{"PageSizeWholeFloat", "print_document", print_document, print_args(7.0),
                 "invalid args `pageSize` for command `print_document`: invalid type: floating point `7.0`, "
                 "expected u32"},
        ArgsCase{"PageSizeNegative", "print_document", print_document, print_args(-1),
                 "invalid args `pageSize` for command `print_document`: invalid value: integer `-1`, expected u32"},
        ArgsCase{"PageSizeAboveRange", "print_document", print_document, print_args(4294967296u),
                 "invalid args `pageSize` for command `print_document`: invalid value: integer `4294967296`, "
                 "expected u32"},
        ArgsCase{"PageSizeAsText", "print_document", print_document, print_args("7"),
                 "invalid args `pageSize` for command `print_document`: invalid type: string \"7\", expected u32"},
        ArgsCase{"PageSizeNull", "print_document", print_document, print_args(nullptr),
                 "invalid args `pageSize` for command `print_document`: invalid type: null, expected u32"},
        ArgsCase{"PageOrientationMissing", "print_document", print_document,
                 json{{"fileName", "a.pdf"}, {"pageSize", 7}},
                 "invalid args `pageOrientation` for command `print_document`: command print_document missing "
                 "required key pageOrientation"},
        // No page arguments: any payload.
        ArgsCase{"NoArgsFromBytes", "native_update_check", no_args, raw_bytes, "ok "},
        ArgsCase{"NoArgsWithKeys", "native_update_check", no_args, json{{"force", "x"}}, "ok "}),
    [](const auto& info) { return info.param.name; });

// The channel's own parser decides what reaches the reader: a sign on zero,
// an exponent and a number beyond 64 bits are all refused.
TEST(CommandArgs, NumbersAsTheChannelParsesThem) {
  // Parsed from text: -0 arrives as an integer and is refused by value, 1e2 arrives as floating
  // point 100.0, and 18446744073709551616 (2^64) overflows 64 bits and arrives as floating point.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"fileName":"a","pageSize":-0,"pageOrientation":0})", "invalid value: integer `-0`, expected u32"},
      {R"({"fileName":"a","pageSize":1e2,"pageOrientation":0})", "invalid type: floating point `100.0`, expected u32"},
      {R"({"fileName":"a","pageSize":18446744073709551616,"pageOrientation":0})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
  };
  for (const auto& [text, reason] : cases) {
    shell::InvokePayload payload = json::parse(text);
    EXPECT_EQ(print_document(CommandArgs("print_document", payload)),
              "invalid args `pageSize` for command `print_document`: " + reason)
        << text;
  }
}

}  // namespace
}  // namespace orvane::lib
