// print_document in a real WebKitGTK window under a private Xvfb: the web
// engine writes a real PDF of the page's size into the documents folder, one
// print at a time, under any user interface language, and a print whose web
// process dies is answered at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/display.h"
#include "e2e/process.h"
#include "e2e/wait_until.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string repeat(std::string_view piece, int count);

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

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The probe's environment: its own home and display, and `extra` on top.
orvane::e2e::Environment probe_environment(const fs::path& home, const std::string& display,
                                           const orvane::e2e::Environment& extra = {}) {
  auto env = orvane::e2e::current_environment();
  env["DISPLAY"] = display;
  env["HOME"] = home.string();
  env["XDG_DATA_HOME"] = (home / "data").string();
  env["NO_AT_BRIDGE"] = "1";
  env.erase("WAYLAND_DISPLAY");
  for (const auto& [name, value] : extra) env[name] = value;
  return env;
}

// The probe's report lines, each a JSON object.
std::vector<json> report_lines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    json parsed = json::parse(line, nullptr, false);
    if (parsed.is_object()) lines.push_back(std::move(parsed));
  }
  return lines;
}

// The first line holding `key`, or null.
json line_with(const std::vector<json>& lines, const std::string& key) {
  for (const json& line : lines) {
    if (line.contains(key)) return line;
  }
  return nullptr;
}

// Runs the probe with `args` in its own home; gives its report lines.
std::vector<json> run_probe_lines(const fs::path& home, const std::vector<std::string>& args,
                                  const orvane::e2e::Environment& extra = {}) {
  auto display = orvane::e2e::VirtualDisplay::start(1280, 1024);
  EXPECT_TRUE(display) << display.error();
  if (!display) return {};
  std::vector<std::string> argv{PRINT_WINDOW_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = orvane::e2e::run_program(argv, probe_environment(home, display->name(), extra), std::chrono::seconds(500));
  EXPECT_TRUE(run) << run.error();
  if (!run) return {};
  EXPECT_FALSE(run->timed_out) << run->stderr_text;
  // A probe that fails, or that a sanitizer stops, must not pass for a report.
  EXPECT_TRUE(run->status.exited && run->status.code == 0)
      << (run->status.exited ? "exit status " : "signal ") << run->status.code << "\n"
      << run->stderr_text;
  return report_lines(run->stdout_text);
}

// The probe's answer to its one print.
json run_probe(const fs::path& home, const std::vector<std::string>& args) {
  std::vector<json> lines = run_probe_lines(home, args);
  json report = line_with(lines, "ok");
  EXPECT_TRUE(report.is_object()) << json(lines).dump();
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
                                           PrintCase{"Statement.PDF", 0, 0, "Statement.PDF", 612, 792},
                                           // 82 three-byte characters and ".pdf" are cut to fit the file system.
                                           PrintCase{repeat("\u6587", 82), 7, 0, repeat("\u6587", 81) + ".pdf", 595.44,
                                                     841.68}));

struct FailureCase {
  std::string name;
  std::string output;
  bool in_home;      // `output` is taken below the home folder
  std::string text;  // the start of the rejection (the cause is the system's wording)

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
                      FailureCase{"RelativePath", "relative.pdf", false, "could not set the PDF output file: "}));

// What poppler reads from a PDF: its page size in points and its text. Empty
// when the file is no valid PDF.
struct PdfFacts {
  double width = 0;
  double height = 0;
  std::string text;
};

std::optional<PdfFacts> read_pdf(const fs::path& pdf) {
  auto env = orvane::e2e::current_environment();
  auto info = orvane::e2e::run_program({"pdfinfo", pdf.string()}, env, std::chrono::seconds(30));
  auto text = orvane::e2e::run_program({"pdftotext", pdf.string(), "-"}, env, std::chrono::seconds(30));
  if (!info || !text || !info->status.exited || info->status.code != 0 || !text->status.exited ||
      text->status.code != 0) {
    return std::nullopt;
  }
  std::smatch size;
  const std::regex page_size(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
  if (!std::regex_search(info->stdout_text, size, page_size)) return std::nullopt;
  return PdfFacts{std::stod(size[1]), std::stod(size[2]), text->stdout_text};
}

// The page of call `call` of the probe's --many mode, in points.
std::pair<double, double> page_of_call(int call) {
  const bool letter = call % 2 == 1;
  const bool landscape = (call / 2) % 2 == 1;
  const double width = letter ? 612 : 595.44;
  const double height = letter ? 792 : 841.68;
  return landscape ? std::pair{height, width} : std::pair{width, height};
}

// The page counts its prints and shows the count, so each PDF is its own.
std::string print_number_in(const std::string& text) {
  std::smatch number;
  return std::regex_search(text, number, std::regex(R"(print number (\d+))")) ? number[1].str() : std::string();
}

// `lines` receives the probe's report lines.
void expect_overlapping_prints_kept(const fs::path& home, int calls, std::vector<json>& lines,
                                    const orvane::e2e::Environment& extra = {}) {
  lines = run_probe_lines(home, {"--many", std::to_string(calls), "r"}, extra);
  const json report = line_with(lines, "answers");
  ASSERT_TRUE(report.is_object()) << json(lines).dump();
  ASSERT_EQ(report["answers"].size(), static_cast<std::size_t>(calls));
  std::set<std::string> names;
  std::set<std::string> print_numbers;
  for (int call = 0; call < calls; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    const json& answer = report["answers"][static_cast<std::size_t>(call)];
    ASSERT_EQ(answer["ok"], true) << answer;
    const std::string name = answer["value"]["fileName"].get<std::string>();
    names.insert(name);
    EXPECT_EQ(answer["value"]["path"], (home / "orvane" / name).string());
    std::optional<PdfFacts> pdf = read_pdf(home / "orvane" / name);
    ASSERT_TRUE(pdf) << name << " is no valid PDF";
    const auto [width, height] = page_of_call(call);
    EXPECT_NEAR(pdf->width, width, 1.0);
    EXPECT_NEAR(pdf->height, height, 1.0);
    print_numbers.insert(print_number_in(pdf->text));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(calls));
  EXPECT_EQ(print_numbers.size(), static_cast<std::size_t>(calls));
  EXPECT_EQ(print_numbers.count(""), 0u);
  // Nothing else is left in the folder, and the page's web process lived through it.
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(home / "orvane")) entries.insert(entry.path().filename());
  EXPECT_EQ(entries, names);
  EXPECT_TRUE(line_with(lines, "reloaded").is_null()) << json(lines).dump();
  EXPECT_TRUE(line_with(lines, "warning").is_null()) << json(lines).dump();
}

class OverlappingPrintWindow : public ::testing::TestWithParam<int> {};

TEST_P(OverlappingPrintWindow, EachCallGetsAValidPdfOfItsOwnUnderItsOwnName) {
  orvane::testing::TempDir home;
  std::vector<json> lines;
  expect_overlapping_prints_kept(home.path(), GetParam(), lines);
}

INSTANTIATE_TEST_SUITE_P(Calls, OverlappingPrintWindow, ::testing::Values(2, 8, 32));

// GTK names its file printer in the user's language; it is found all the same.
TEST(PrintWindowLanguage, PrintsUnderAGermanUserInterface) {
  orvane::testing::TempDir home;
  const orvane::e2e::Environment german{{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  std::vector<json> lines;
  expect_overlapping_prints_kept(home.path(), 2, lines, german);
  const json load = line_with(lines, "filePrinterLabel");
  ASSERT_TRUE(load.is_object());
  if (load["filePrinterLabel"] == "Print to File") GTEST_SKIP() << "GTK's German messages are not installed";
  EXPECT_EQ(load["filePrinterLabel"], "In Datei drucken");
}

// The state letter of process `pid` ('T' when stopped), or 0 when it is gone.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// The web process is stopped before the print starts and killed once the
// print is in the engine's hands, so the print cannot have ended before.
TEST(PrintWindowProcessLoss, APrintWhoseWebProcessIsKilledFailsAtOnceAndThePageIsShownAgain) {
  orvane::testing::TempDir home;
  auto display = orvane::e2e::VirtualDisplay::start(1280, 1024);
  ASSERT_TRUE(display) << display.error();
  int start_print[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, start_print), 0);
  const fs::path out = home.path() / "probe.out";
  auto probe = orvane::e2e::ChildProcess::start(
      {{PRINT_WINDOW_PROBE, "--kill-during-print", "k", std::to_string(start_print[1])},
       probe_environment(home.path(), display->name()),
       out,
       {},
       {start_print[1]}});
  ::close(start_print[1]);
  ASSERT_TRUE(probe) << probe.error();
  auto output = [&] {
    std::ifstream in(out);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto wait_for_output = [&](const std::string& text) {
    return orvane::e2e::wait_until([&] { return output().find(text) != std::string::npos; }, std::chrono::seconds(300),
                                   std::chrono::milliseconds(20));
  };
  ASSERT_TRUE(wait_for_output("\"printing\"")) << output();
  const std::vector<pid_t> web_processes = orvane::e2e::descendants_named(probe->pid(), "WebKitWebProcess");
  ASSERT_FALSE(web_processes.empty());
  for (pid_t pid : web_processes) ::kill(pid, SIGSTOP);
  for (pid_t pid : web_processes) {
    ASSERT_TRUE(orvane::e2e::wait_until([&] { return process_state(pid) == 'T'; }, std::chrono::seconds(60),
                                        std::chrono::milliseconds(10)));
  }
  const char go = 1;
  ASSERT_EQ(::send(start_print[0], &go, 1, MSG_NOSIGNAL), 1);
  ASSERT_TRUE(wait_for_output("the page is being printed to")) << output();
  for (pid_t pid : web_processes) ::kill(pid, SIGKILL);

  auto ended = probe->wait_for(std::chrono::seconds(300));
  ::close(start_print[0]);
  ASSERT_TRUE(ended) << output();
  EXPECT_TRUE(ended->exited && ended->code == 0);
  const std::vector<json> lines = report_lines(output());
  EXPECT_EQ(line_with(lines, "printed"),
            (json{{"printed",
                   {{"ok", false}, {"value", "the document print did not complete: the page's web process ended"}}}}));
  const json warning = line_with(lines, "warning");
  ASSERT_TRUE(warning.is_object()) << output();
  EXPECT_NE(warning["warning"].get<std::string>().find("the web process of window main ended (it crashed)"),
            std::string::npos);
  EXPECT_EQ(line_with(lines, "reloaded"), (json{{"reloaded", true}}));
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(home.path() / "orvane", ec)) << "a temporary folder was left";
}

}  // namespace
