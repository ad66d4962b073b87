// print_document in a real WebKitGTK window under a private Xvfb: the web
// engine writes a real PDF of the page's size into the documents folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/display.h"
#include "e2e/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct PrintCase {
  std::string file_name;
  unsigned page_size;
  unsigned orientation;
  std::string stored_name;
  double width_pt;  // the page as the PDF declares it
  double height_pt;

  friend void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.page_size << "/" << c.orientation; }
};

class PrintWindow : public ::testing::TestWithParam<PrintCase> {};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the probe with `args` in its own home; gives its one JSON line.
json run_probe(const fs::path& home, const std::vector<std::string>& args) {
  auto display = orvane::e2e::VirtualDisplay::start(1280, 1024);
  EXPECT_TRUE(display) << display.error();
  if (!display) return nullptr;
  auto env = orvane::e2e::current_environment();
  env["DISPLAY"] = display->name();
  env["HOME"] = home.string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["NO_AT_BRIDGE"] = "1";
  env.erase("WAYLAND_DISPLAY");
  std::vector<std::string> argv{PRINT_WINDOW_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = orvane::e2e::run_program(argv, env, std::chrono::seconds(120));
  EXPECT_TRUE(run) << run.error();
  if (!run) return nullptr;
  EXPECT_FALSE(run->timed_out) << run->stderr_text;
  // A probe that fails, or that a sanitizer stops, must not pass for a report.
  EXPECT_TRUE(run->status.exited && run->status.code == 0)
      << (run->status.exited ? "exit status " : "signal ") << run->status.code << "\n" << run->stderr_text;
  json report = json::parse(run->stdout_text, nullptr, false);
  EXPECT_TRUE(report.is_object()) << run->stdout_text << run->stderr_text;
  return report;
}

TEST_P(PrintWindow, WritesAPdfOfThePageSizeIntoTheDocumentsFolder) {
  const PrintCase& c = GetParam();
  orvane::testing::TempDir home;
  json report = run_probe(home.path(), {c.file_name, std::to_string(c.page_size), std::to_string(c.orientation)});
  const fs::path pdf = home.path() / "orvane" / c.stored_name;
  EXPECT_EQ(report, (json{{"ok", true},
                          {"value",
                           {{"path", pdf.string()},
                            {"fileName", c.stored_name},
                            {"folder", "~/orvane"},
                            {"platform", "desktop"},
                            {"shared", false}}}}));
  std::string bytes = read_file(pdf);
  ASSERT_EQ(bytes.rfind("%PDF", 0), 0u) << bytes.substr(0, 16);
  std::smatch box;
  const std::regex media_box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  ASSERT_TRUE(std::regex_search(bytes, box, media_box));
  EXPECT_NEAR(std::stod(box[1]), c.width_pt, 1.0);
  EXPECT_NEAR(std::stod(box[2]), c.height_pt, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Pages, PrintWindow,
                         ::testing::Values(PrintCase{" Invoice 42 ", 7, 1, "Invoice 42.pdf", 841.68, 595.44},
                                           PrintCase{"Statement.PDF", 0, 0, "Statement.PDF", 612, 792}));

struct FailureCase {
  std::string name;
  std::string output;
  bool in_home;       // `output` is taken below the home folder
  std::string text;   // the start of the rejection (the cause is the system's wording)

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class PrintWindowFailure : public ::testing::TestWithParam<FailureCase> {};

// The web view's own failures, worded by the shell, and no file written.
TEST_P(PrintWindowFailure, IsAnsweredWithTheShellsText) {
  const FailureCase& c = GetParam();
  orvane::testing::TempDir home;
  const fs::path output = c.in_home ? home.path() / c.output : fs::path(c.output);
  json report = run_probe(home.path(), {"--direct", output.string()});
  ASSERT_EQ(report["ok"], false) << report;
  const std::string text = report["value"].get<std::string>();
  EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
  EXPECT_FALSE(fs::exists(home.path() / c.output));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PrintWindowFailure,
    ::testing::Values(FailureCase{"MissingFolder", "missing/x.pdf", true, "WebKitGTK PDF print failed: "},
                      FailureCase{"RelativePath", "relative.pdf", false,
                                  "could not set the PDF output file: "}));

}  // namespace
