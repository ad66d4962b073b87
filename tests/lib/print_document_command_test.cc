/*
 * Tests saving a page as a PDF at three levels. pdf_file_name and pdf_print_request are checked as
 * plain functions; print_document_body runs through the in-process shell with a fake print
 * handler; print_document is called directly for a lost web process and for a closed window.
 * PrintDocumentShell puts a one-row table into the shell builder, installs a Printer on the UI
 * thread, and lets the page's listener collect orvane-download-progress events. The Printer
 * records each request and decides whether and when the completion is called. Each test compares
 * the answer, the events and the exact entries of the documents folder under the temp home.
 */
#include "lib/print_document_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/dispatch.h"
#include "shell/app_shared.h"
#include "shell/test_context.h"
#include "shell_event_listener.h"
#include "support/asset_files.h"
#include "support/printable.h"
#include "support/shell/in_process_runtime.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::PdfPrintDone;
using shell::PdfPrintRequest;

struct NameCase {
  std::string requested;
  std::string name;

  // Printed through printable(), because the requested names hold spaces, a tab and a U+3000
  // space.
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << testing::printable(c.requested); }
};

class PdfFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PdfFileName, TrimsAddsTheExtensionAndKeepsTheNameInTheFolder) {
  EXPECT_EQ(pdf_file_name(GetParam().requested), GetParam().name);
}

// Surrounding whitespace, U+3000 included, is trimmed, and a blank name becomes "document.pdf". A
// ".pdf" ending is kept in any letter case; other endings get ".pdf" added. Slashes, backslashes
// and colons turn into '-', as "C:\\x.pdf" becomes "C--x.pdf".
INSTANTIATE_TEST_SUITE_P(Names, PdfFileName,
                         ::testing::Values(NameCase{"  Invoice 001 ", "Invoice 001.pdf"}, NameCase{"", "document.pdf"},
                                           NameCase{" \t\u3000 ", "document.pdf"}, NameCase{"Report.PDF", "Report.PDF"},
                                           NameCase{"notes.txt", "notes.txt.pdf"},
                                           NameCase{"receipt.pdf", "receipt.pdf"}, NameCase{"x.Pdf ", "x.Pdf"},
                                           NameCase{"pdf", "pdf.pdf"},
                                           // A path in the name never leaves the documents folder.
                                           NameCase{"../../etc/passwd", "-..-etc-passwd.pdf"},
                                           NameCase{"/tmp/out.pdf", "-tmp-out.pdf"}, NameCase{"a/b.pdf", "a-b.pdf"},
                                           NameCase{"C:\\x.pdf", "C--x.pdf"}));

struct PageCase {
  std::uint32_t size;
  std::uint32_t orientation;
  double width;
  double height;
  bool landscape;

  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.size << "/" << c.orientation; }
};

class PdfPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(PdfPage, SizeAndOrientationBecomeInches) {
  const PageCase& c = GetParam();
  PdfPrintRequest request = pdf_print_request("/x/a.pdf", c.size, c.orientation);
  EXPECT_EQ(request.output, fs::path("/x/a.pdf"));
  EXPECT_DOUBLE_EQ(request.page_width, c.width);
  EXPECT_DOUBLE_EQ(request.page_height, c.height);
  EXPECT_EQ(request.landscape, c.landscape);
}

// Size 0 gives 8.5 by 11 inches, while 1, 7 and the unknown 4294967295 give 8.27 by 11.69.
// Orientation 1 swaps width and height and sets landscape; 2 and 4294967295 stay portrait.
INSTANTIATE_TEST_SUITE_P(Pages, PdfPage,
                         ::testing::Values(PageCase{0, 0, 8.5, 11, false}, PageCase{7, 0, 8.27, 11.69, false},
                                           PageCase{1, 0, 8.27, 11.69, false}, PageCase{7, 1, 11.69, 8.27, true},
                                           PageCase{0, 1, 11, 8.5, true}, PageCase{0, 2, 8.5, 11, false},
                                           PageCase{4294967295u, 4294967295u, 8.27, 11.69, false}));

// What the fake web view does with a print; `kept` may hold `done` for later.
using Printer = std::function<void(const PdfPrintRequest&, PdfPrintDone done, PdfPrintDone& kept)>;

// The plain successful print: the fake PDF is written at the requested output before success is
// reported. The kept slot is left alone.
void write_pdf(const PdfPrintRequest& request, const PdfPrintDone& done, PdfPrintDone&) {
  testing::write_text_file(request.output, "%PDF-1.4 fake");
  done(Status{});
}

struct PrintCase {
  std::string name;
  json args;
  Printer printer;
  std::vector<std::string> existing;  // files already in the documents folder
  bool ok;
  // The expected answer text depends on `ok`.
  std::string text;          // the answer's fileName, or the rejection
  std::vector<json> events;  // payloads of orvane-download-progress

  friend void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }
};

// The event sent before printing starts, carrying the requested name with no bytes and no total.
json preparing(const std::string& name) {
  return {{"fileName", name}, {"downloaded", 0}, {"total", nullptr}, {"percent", 0}, {"state", "preparing"}};
}
// The event after the PDF is stored, where both downloaded and total equal the stored file's size.
json done_event(const std::string& name, std::uint64_t size) {
  return {{"fileName", name}, {"downloaded", size}, {"total", size}, {"percent", 100}, {"state", "done"}};
}

// The timeout handed to print_document_body, so "NoOutcomeInTime" fails after 300 ms instead of
// the product's PRINT_TIMEOUT.
constexpr std::chrono::milliseconds SHORT_WAIT{300};

// The error_code overload makes a missing folder give an empty list. Sorting lets the result be
// compared with a sorted expectation.
std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The command through the in-process shell: the page calls it, the fake web
// view prints, and the page's listener records the progress events.
class PrintDocumentShell : public ::testing::Test {
 protected:
  shell::Builder builder() {
    auto builder = testing::builder_with_scheme();
    builder.invoke_handler([this](shell::Invoke& call) { return dispatch_from(table_, call, runtime_); });
    return builder;
  }

  // The job captures `printer` by reference, which holds only because on_ui runs the job before it
  // returns. Installing on the UI thread keeps `requests_` and `kept_` on that thread alone.
  void set_printer(Printer printer) {
    app_.runtime().on_ui([&] {
      app_.runtime().set_print_handler(
          [this, printer](shell::WebView& webview, const PdfPrintRequest& request, PdfPrintDone done) {
            EXPECT_EQ(webview.label(), "main");
            requests_.push_back(request);
            printer(request, std::move(done), kept_);
          });
    });
  }

  // Where the command stores documents: the temp home's "orvane" folder, shown to the page as
  // "~/orvane".
  fs::path folder() const { return temp_.path() / "home" / "orvane"; }

  testing::TempDir temp_;
  AsyncRuntime runtime_{2, 1};
  const std::vector<CommandRow> table_{
      {"print_document", CommandMode::kAsync,
       async_runner<PrintDocumentArgs>(read_print_document_args, print_document_body(SHORT_WAIT), true)}};
  std::vector<PdfPrintRequest> requests_;  // UI thread
  PdfPrintDone kept_;                      // UI thread
  // Declared last, because builder() needs `table_` and `runtime_` to be initialized first.
  test::ListeningApp app_{builder(), temp_.path(), "orvane-download-progress"};
};

class PrintDocumentCommand : public PrintDocumentShell, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintDocumentCommand, AnswersTheDocumentOrTheFailure) {
  const PrintCase& c = GetParam();
  // Files already there take names, so the stored PDF must get a numbered one.
  for (const auto& name : c.existing) testing::write_text_file(folder() / name, "taken");
  set_printer(c.printer);
  testing::PageReply reply = app_.runtime().invoke("main", "print_document", c.args).get();
  ASSERT_EQ(reply.ok, c.ok) << reply.value;
  if (c.ok) {
    EXPECT_EQ(reply.value, (json{{"path", (folder() / c.text).string()},
                                 {"fileName", c.text},
                                 {"folder", "~/orvane"},
                                 {"platform", "desktop"},
                                 {"shared", false}}));
    EXPECT_EQ(testing::read_text_file(folder() / c.text), "%PDF-1.4 fake");
  } else {
    EXPECT_EQ(reply.value, c.text);
  }
  // The events keep the requested name even when the answer names a numbered file.
  EXPECT_EQ(app_.events(), c.events);
  // Nothing but the stored PDF joins what was there: no temporary folder or file.
  std::vector<std::string> expected = c.existing;
  if (c.ok) expected.push_back(c.text);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_of(folder()), expected);
  // A late outcome after the wait has ended goes nowhere.
  app_.runtime().on_ui([&] {
    // std::exchange clears `kept_` before calling it, so a held completion runs once and nothing
    // is held past the test.
    if (kept_) std::exchange(kept_, nullptr)(Status{});
  });
}

// The padded name trims to "Invoice 7.pdf"; page size 7 with orientation 0 is a portrait print.
const json kArgs = {{"fileName", " Invoice 7 "}, {"pageSize", 7}, {"pageOrientation", 0}};
// The fake PDF's byte count, the size a done event reports.
const std::uint64_t kFakeSize = std::string("%PDF-1.4 fake").size();

// Every failure sends only the preparing event. "ArgumentMissing" sends none, because its
// arguments are refused before the body runs. A completion dropped without being called and one
// held past SHORT_WAIT give different rejection texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintDocumentCommand,
    ::testing::Values(
        PrintCase{"Printed",
                  kArgs,
                  write_pdf,
                  {},
                  true,
                  "Invoice 7.pdf",
                  {preparing("Invoice 7.pdf"), done_event("Invoice 7.pdf", kFakeSize)}},
        PrintCase{"TakenNameGetsTheNextNumber",
                  kArgs,
                  write_pdf,
                  {"Invoice 7.pdf", "Invoice 7 (2).pdf"},
                  true,
                  "Invoice 7 (3).pdf",
                  {preparing("Invoice 7.pdf"), done_event("Invoice 7.pdf", kFakeSize)}},
        PrintCase{
            "PrintFails",
            kArgs,
            [](const PdfPrintRequest&, const PdfPrintDone& done, PdfPrintDone&) { done(make_error("engine said no")); },
            {},
            false,
            "engine said no",
            {preparing("Invoice 7.pdf")}},
        PrintCase{"SuccessWithoutAFile",
                  kArgs,
                  [](const PdfPrintRequest&, const PdfPrintDone& done, PdfPrintDone&) { done(Status{}); },
                  {},
                  false,
                  "The document PDF was not created.",
                  {preparing("Invoice 7.pdf")}},
        PrintCase{"CompletionDroppedUncalled",
                  kArgs,
                  [](const PdfPrintRequest&, const PdfPrintDone&, PdfPrintDone&) {},
                  {},
                  false,
                  "the document print did not complete",
                  {preparing("Invoice 7.pdf")}},
        PrintCase{"NoOutcomeInTime",
                  kArgs,
                  [](const PdfPrintRequest&, PdfPrintDone done, PdfPrintDone& kept) { kept = std::move(done); },
                  {},
                  false,
                  "the document took too long to save",
                  {preparing("Invoice 7.pdf")}},
        PrintCase{"ArgumentMissing",
                  {{"fileName", "a"}, {"pageSize", 7}},
                  write_pdf,
                  {},
                  false,
                  "invalid args `pageOrientation` for command `print_document`: command print_document missing "
                  "required key pageOrientation",
                  {}}));

TEST_F(PrintDocumentShell, TheWebViewGetsThePageAndAPrivatePathOfItsOwn) {
  set_printer(write_pdf);
  json args = {{"fileName", "Statement"}, {"pageSize", 0}, {"pageOrientation", 1}};
  testing::PageReply reply = app_.runtime().invoke("main", "print_document", args).get();
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value["path"], (folder() / "Statement.pdf").string());
  auto requests = app_.runtime().on_ui([&] { return requests_; });
  ASSERT_EQ(requests.size(), 1u);
  // A folder made for this print alone, in the documents folder, gone afterwards.
  EXPECT_EQ(requests[0].output.filename(), "Statement.pdf");
  // The private folder is a direct child of the documents folder, and the check below shows it is
  // removed after the file is moved out.
  EXPECT_EQ(requests[0].output.parent_path().parent_path(), folder());
  EXPECT_FALSE(fs::exists(requests[0].output.parent_path()));
  // Size 0 in landscape swaps 8.5 by 11 into 11 by 8.5.
  EXPECT_DOUBLE_EQ(requests[0].page_width, 11);
  EXPECT_DOUBLE_EQ(requests[0].page_height, 8.5);
  EXPECT_TRUE(requests[0].landscape);
}

TEST_F(PrintDocumentShell, AFolderThatCannotBeCreatedFailsBeforeAnyEvent) {
  // A file at the folder's path makes creating the folder fail. The answer starts with "could not
  // create <folder>: ", and neither the preparing event nor the printer is reached.
  testing::write_text_file(folder(), "a file where the folder belongs");
  set_printer(write_pdf);
  testing::PageReply reply = app_.runtime().invoke("main", "print_document", kArgs).get();
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.value.get<std::string>().rfind("could not create " + folder().string() + ": ", 0), 0u) << reply.value;
  EXPECT_TRUE(app_.events().empty());
  EXPECT_TRUE(app_.runtime().on_ui([&] { return requests_.empty(); }));
}

// Prints that overlap with one file name: the engine gets them one at a time,
// and each answer names a PDF of its own holding what that print wrote.
class OverlappingPrints : public PrintDocumentShell, public ::testing::WithParamInterface<int> {};

TEST_P(OverlappingPrints, EachKeepsItsOwnPdfUnderItsOwnName) {
  const int calls = GetParam();
  // Shared counters: `printed` gives each print content of its own, and `in_engine` counts prints
  // currently inside the handler.
  auto printed = std::make_shared<int>(0);
  auto in_engine = std::make_shared<int>(0);
  set_printer([printed, in_engine](const PdfPrintRequest& request, const PdfPrintDone& done, PdfPrintDone&) {
    // Fails if a second print enters the handler before the first has completed.
    EXPECT_EQ(++*in_engine, 1);
    testing::write_text_file(request.output, "%PDF print " + std::to_string(++*printed));
    --*in_engine;
    done(Status{});
  });
  std::vector<std::future<testing::PageReply>> replies;
  replies.reserve(static_cast<std::size_t>(calls));
  for (int call = 0; call < calls; ++call) {
    replies.push_back(app_.runtime().invoke("main", "print_document", kArgs));
  }
  std::set<std::string> names;
  std::set<std::string> contents;
  for (auto& reply : replies) {
    testing::PageReply answer = reply.get();
    ASSERT_TRUE(answer.ok) << answer.value;
    names.insert(answer.value["fileName"].get<std::string>());
    contents.insert(testing::read_text_file(answer.value["path"].get<std::string>()).value_or(""));
  }
  // Distinct names and distinct contents show that no answer points at another print's file, and
  // the folder holds exactly those files.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(calls));
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(calls));
  EXPECT_EQ(entries_of(folder()), std::vector<std::string>(names.begin(), names.end()));
}

INSTANTIATE_TEST_SUITE_P(Calls, OverlappingPrints, ::testing::Values(2, 8, 32));

TEST_F(PrintDocumentShell, LongNamesArePrintedWithinTheFileSystemsLimit) {
  auto repeat = [](std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  set_printer(write_pdf);
  // These names are long in bytes: 82 three-byte characters plus ".pdf" is 250 bytes, 100 of them
  // is 300, 200 two-byte characters is 400, and 255 'x' plus ".pdf" is 259. Each one must be
  // stored within 255 bytes.
  const std::string names[] = {repeat("\u6587", 82) + ".pdf", repeat("\u6587", 100),
                               repeat("\u0436", 200),         repeat("\u0421\u0447\u0451\u0442 ", 30),
                               std::string(255, 'x'),         "a." + std::string(253, 'x')};
  for (const std::string& name : names) {
    // The second copy takes a numbered name, which must still fit within 255 bytes.
    for (int copy = 1; copy <= 2; ++copy) {
      json args = {{"fileName", name}, {"pageSize", 7}, {"pageOrientation", 0}};
      testing::PageReply reply = app_.runtime().invoke("main", "print_document", args).get();
      ASSERT_TRUE(reply.ok) << name << ": " << reply.value;
      const std::string stored = reply.value["fileName"].get<std::string>();
      EXPECT_LE(stored.size(), 255u);
      EXPECT_EQ(testing::read_text_file(folder() / stored), "%PDF-1.4 fake");
    }
  }
  // Two files for each name: nothing is overwritten.
  EXPECT_EQ(entries_of(folder()).size(), 2 * std::size(names));
}

// The page that asked is loaded again, so the answer is taken from the command itself.
TEST_F(PrintDocumentShell, APrintWhoseWebProcessIsLostIsAnsweredAtOnce) {
  // Holding the completion keeps the print pending until the web process is lost.
  set_printer([](const PdfPrintRequest&, PdfPrintDone done, PdfPrintDone& kept) { kept = std::move(done); });
  auto window = app_.runtime().on_ui([&] { return app_.runtime().find_window("main"); });
  auto printed = std::async(std::launch::async, [&] {
    // Called directly with PRINT_TIMEOUT, so a prompt answer can come only from the loss of the
    // process, not from a timeout.
    return print_document(app_.runtime().handle(), window, PrintDocumentArgs{"a", 7, 0}, PRINT_TIMEOUT);
  });
  // Once the engine holds the print, the page's process goes.
  while (app_.runtime().on_ui([&] { return requests_.empty(); })) std::this_thread::yield();
  app_.runtime().lose_web_process("main");
  Result<documents::DocumentResult> answer = printed.get();
  ASSERT_FALSE(answer);
  // The error is the shell's lost-process text, and the empty folder shows that no private folder
  // or file is left behind.
  EXPECT_EQ(answer.error(), shell::WEB_PROCESS_LOST_PRINT_ERROR);
  EXPECT_TRUE(entries_of(folder()).empty());
}

// The window's job queue refuses the job: nothing is printed or waited for.
TEST_F(PrintDocumentShell, AJobThatCannotBePostedIsAnsweredAtOnce) {
  shell::WindowConfig config;
  config.label = "gone";
  auto window = std::make_shared<shell::Window>(std::make_shared<shell::AppShared>(), config);
  // A window marked closed refuses posted jobs, so the print cannot start.
  window->mark_closed();
  PrintDocumentArgs args{"a", 7, 0};
  auto printed = print_document(app_.runtime().handle(), window, args, PRINT_TIMEOUT);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "could not start the document print: the window \"gone\" and its web view are gone");
  // The preparing event, named "a.pdf", still goes out before the job is refused.
  EXPECT_EQ(app_.events(), std::vector<json>{preparing("a.pdf")});
}

}  // namespace
}  // namespace orvane::lib
