// Documents from the application page in the real window: saves and a
// download land in ~/orvane with the progress events the page hears, prints
// of an invoice and a stock sheet become PDFs of their paper and text (read
// back with poppler's tools), and a receipt prints through its hidden frame.
#include <algorithm>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_fixture.h"
#include "support/asset_files.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Upper bound for every wait on page notices, events and the receipt frame.
constexpr auto kSettle = 60s;
constexpr const char* kProgressEvent = "orvane-download-progress";
constexpr const char* kNoticeText = "#notice .notice-text";

// On failure this returns a parenthesised message instead of the output, so later text searches
// fail with the reason shown in the test log.
std::string tool_output(const std::vector<std::string>& argv) {
  auto run = run_program(argv, current_environment(), 60s);
  if (!run) return "(" + run.error() + ")";
  if (!run->status.exited || run->status.code != 0) return "(" + argv[0] + " failed: " + run->stderr_text + ")";
  return run->stdout_text;
}

struct PdfPage {
  double width = 0;  // points
  double height = 0;
  int pages = 0;
};

// Fields stay zero when pdfinfo fails or its output does not match, so the page and size
// expectations fail rather than the test crashing.
PdfPage pdf_page(const fs::path& pdf) {
  const std::string info = tool_output({"pdfinfo", pdf.string()});
  PdfPage page;
  std::smatch match;
  if (std::regex_search(info, match, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"))) {
    page.width = std::stod(match[1]);
    page.height = std::stod(match[2]);
  }
  if (std::regex_search(info, match, std::regex(R"(Pages:\s+([0-9]+))"))) page.pages = std::stoi(match[1]);
  return page;
}

// total and percent are Json so that an expected "preparing" event can carry null for total.
Json event(const std::string& file, std::uint64_t downloaded, Json total, Json percent, const std::string& state) {
  return {{"fileName", file}, {"downloaded", downloaded}, {"total", total}, {"percent", percent}, {"state", state}};
}

class DocumentsTest : public ProgramWithProductHost {
 protected:
  // Listening and recording start here, before any click, so the first events and notices of each
  // test are captured.
  void SetUp() override {
    ProgramWithProductHost::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    start();
    ASSERT_TRUE(page().open_application(true).ok());
    ASSERT_TRUE(page().listen(kProgressEvent).ok());
    ASSERT_TRUE(page().record_texts(kNoticeText).ok());
  }

  fs::path documents() const { return profile_.home() / "orvane"; }

  void click(const std::string& css) {
    auto button = session().find_element(css);
    ASSERT_TRUE(button.ok()) << button.error();
    ASSERT_TRUE(session().click(*button).ok()) << css;
  }

  // The events the page heard for `file`, in order.
  Json heard_for(const std::string& file) {
    Json events = Json::array();
    for (const auto& payload : page().heard(kProgressEvent)) {
      // Payloads without fileName default to "" and are skipped.
      if (payload.value("fileName", "") == file) events.push_back(payload);
    }
    return events;
  }

  // Clicks a print button and waits for the page to tell where it went.
  void print_from_page(const std::string& css) {
    // Counting first keeps an earlier "Saved to ~/orvane" notice from satisfying this wait;
    // std::min guards against fewer recorded texts than before.
    const std::size_t before = page().recorded_texts(kNoticeText).size();
    click(css);
    ASSERT_TRUE(wait_until(
        [&] {
          const auto texts = page().recorded_texts(kNoticeText);
          return std::find(texts.begin() + std::min(before, texts.size()), texts.end(), "Saved to ~/orvane") !=
                 texts.end();
        },
        kSettle))
        << css;
  }
};

TEST_F(DocumentsTest, SavesAndDownloadsLandInTheDocumentsFolderWithTheirEvents) {
  // The page's own save, with its notice driven by the events.
  const std::string report = "Item,Quantity\nTest item,2\n";
  // The report is 26 bytes, so both expected events carry 26, 26 and 100 percent.
  click("#save-sample-report");
  ASSERT_TRUE(page().wait_for_text(kNoticeText, "Saved to ~/orvane", kSettle));
  EXPECT_EQ(testing::read_text_file(documents() / "sample-report.csv"), report);
  const auto size = report.size();
  EXPECT_EQ(heard_for("sample-report.csv"), Json::array({event("sample-report.csv", size, size, 100, "downloading"),
                                                         event("sample-report.csv", size, size, 100, "done")}));
  const auto notices = page().recorded_texts(kNoticeText);
  for (const char* text : {"Saving document\u2026", "Downloading sample-report.csv \u00b7 100%"}) {
    EXPECT_NE(std::find(notices.begin(), notices.end(), text), notices.end()) << text;
  }

  // A requested name with separators is made safe; a second save takes the
  // next free name while its events keep the requested one.
  const Json bytes = {37, 80, 68, 70, 0, 255};
  // Both saves request the same name; the separators in "Q1/report:final.pdf" come out as "-", and
  // the second save finds that name taken and gets " (2)".
  for (const char* stored : {"Q1-report-final.pdf", "Q1-report-final (2).pdf"}) {
    auto saved = session().invoke("save_document",
                                  {{"fileName", "Q1/report:final.pdf"}, {"data", bytes}, {"mimeType", nullptr}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, Json({{"path", (documents() / stored).string()},
                            {"fileName", stored},
                            {"folder", "~/orvane"},
                            {"platform", "desktop"},
                            {"shared", false}}));
    // The explicit length 6 is needed because the literal contains a NUL, which would otherwise
    // end the string early.
    EXPECT_EQ(testing::read_text_file(documents() / stored), std::string("%PDF\0\xff", 6));
  }
  // Both saves report under the first stored name, two events each, so four events in all.
  EXPECT_EQ(heard_for("Q1-report-final.pdf").size(), 4u);

  // A download over HTTPS from the loopback host, trusted through the test CA.
  std::string body(300'000, '\0');
  // Each byte depends on its position, so a dropped, repeated or reordered chunk changes the file.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
  // The route is percent-encoded; the stored file name has "%20" decoded to a space.
  host_->server().set_route("/documents/statement%20march.pdf", {200, body});
  auto downloaded = session().invoke("download_document", {{"url", host_->url("/documents/statement%20march.pdf")}});
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_EQ((*downloaded)["fileName"], "statement march.pdf");
  EXPECT_EQ(testing::read_text_file(documents() / "statement march.pdf"), body);
  const Json events = heard_for("statement march.pdf");
  // Only the first event and the last two are fixed; the number of events in between is not
  // checked.
  ASSERT_GE(events.size(), 2u) << events.dump();
  EXPECT_EQ(events[0]["state"], "downloading");
  EXPECT_EQ(events[0]["total"], body.size());
  EXPECT_EQ(events[events.size() - 2], event("statement march.pdf", body.size(), body.size(), 100, "downloading"));
  EXPECT_EQ(events.back(), event("statement march.pdf", body.size(), body.size(), 100, "done"));

  auto refused = session().invoke("download_document", {{"url", host_->url("/documents/missing.pdf")}});
  ASSERT_FALSE(refused.ok());
  // A 404 must surface as this exact error text, and the test server has no route for missing.pdf.
  EXPECT_EQ(refused.error(), "document request failed: http status: 404");
}

TEST_F(DocumentsTest, PrintsBecomePdfsOfTheirPaperAndAReceiptPrintsThroughItsFrame) {
  struct Print {
    const char* button;
    const char* file;
    double width, height;  // points
    std::vector<std::string> text;
  };
  // Expected page sizes in points, checked within 1.5 points.
  const Print prints[] = {
      {"#print-sample-invoice", "sample-invoice.pdf", 612, 792, {"Invoice INV-0001", "Total due: 300.00"}},
      {"#print-sample-stock-sheet",
       "sample-stock-sheet.pdf",
       841.68,
       595.44,
       {"Stock sheet", "Test item: 12 in stock"}},
  };
  for (const Print& print : prints) {
    SCOPED_TRACE(print.file);
    print_from_page(print.button);
    const fs::path pdf = documents() / print.file;
    ASSERT_TRUE(fs::is_regular_file(pdf));
    const PdfPage page_size = pdf_page(pdf);
    EXPECT_EQ(page_size.pages, 1);
    EXPECT_NEAR(page_size.width, print.width, 1.5);
    EXPECT_NEAR(page_size.height, print.height, 1.5);
    const std::string text = tool_output({"pdftotext", "-layout", pdf.string(), "-"});
    for (const auto& line : print.text) EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    // This text appears on the page outside the print area, so finding it means the whole page was
    // printed.
    EXPECT_EQ(text.find("Your workspace"), std::string::npos) << "more than the print area was printed:\n" << text;
    const auto size = fs::file_size(pdf);
    // Prints report a "preparing" event with nothing known yet, then "done" with the finished
    // PDF's size on disk.
    EXPECT_EQ(heard_for(print.file),
              Json::array({event(print.file, 0, nullptr, 0, "preparing"), event(print.file, size, size, 100, "done")}));
    // With -singlefile, pdftoppm writes exactly first_page plus ".png", a 60 dpi image of page 1
    // kept in the output folder.
    const fs::path first_page = output_folder() / (fs::path(print.file).stem().string() + "-page-1");
    tool_output(
        {"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf.string(), first_page.string()});
    EXPECT_TRUE(fs::exists(first_page.string() + ".png"));
  }

  // The receipt: the page fills its hidden frame and prints that frame with
  // the web view's own print, then removes the frame.
  auto hooked = session().execute(R"(
    window.__receiptPrints = [];
    document.addEventListener('load', (event) => {
      const frame = event.target;
      if (!frame || frame.id !== 'drelvo-receipt-print') return;
      const view = frame.contentWindow;
      const print = view.print.bind(view);
      view.print = () => {
        window.__receiptPrints.push({text: view.document.body.innerText, width: frame.getBoundingClientRect().width,
                                     left: frame.getBoundingClientRect().left});
        print();
      };
    }, true);)");
  // The listener captures on document because frame load events do not bubble; it wraps the
  // frame's print to record its text and position before calling the real print.
  ASSERT_TRUE(hooked.ok()) << hooked.error();
  click("#print-test-receipt");
  // Exactly one recorded print means the frame printed once.
  ASSERT_TRUE(page().wait_for("return window.__receiptPrints.length === 1;", kSettle));
  const Json receipt = page().value_of("return window.__receiptPrints[0];");
  const std::string text = receipt.value("text", "");
  for (const char* part : {"Orvane demo shop", "R-0001", "Test item", "Walk-in customer", "350.00"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
  }
  EXPECT_LT(receipt.value("left", 0.0), -9000.0) << "the frame is not off the screen";
  // The frame must also be removed once it has printed.
  EXPECT_TRUE(page().wait_for("return document.getElementById('drelvo-receipt-print') === null;", kSettle));
  // Receipt printing must not produce a document file.
  EXPECT_FALSE(fs::exists(documents() / "receipt.pdf"));
}

}  // namespace
}  // namespace orvane::e2e
