/*
 * Tests the shell's windows, URI schemes and printing through an in-process runtime. Each test
 * builds an InProcessApp from a Builder and an AppContext. It reaches the UI thread through
 * runtime.on_ui, which runs a callable there and returns its result. Window handles are looked up
 * on the UI thread and then used from other threads to post UI jobs, which run later on the UI
 * thread with the window's WebView. The tests check four things: job delivery and refusal after
 * close, creation from a WindowConfig, scheme handler answers reaching the page unchanged, and PDF
 * printing through a handler set on the runtime.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

using testing::InProcessApp;
using testing::test_context;

// Copies the first window of the test context and changes only its label and title, so the app
// opens a "main" and a "second" window.
AppContext two_windows() {
  auto context = test_context();
  auto second = context.windows.front();
  second.label = "second";
  second.title = "Second";
  context.windows.push_back(second);
  return context;
}

TEST(ShellWindows, UiJobsRunOnTheUiThreadUntilTheWindowCloses) {
  InProcessApp app(Builder::with_defaults(), two_windows());
  auto& runtime = app.runtime();
  // find_window is called inside on_ui here and below, so lookup happens on the UI thread.
  auto window = runtime.on_ui([&] { return runtime.find_window("second"); });
  ASSERT_NE(window, nullptr);
  // Records the UI thread's id so the job's thread can be compared with it.
  auto ui_thread = runtime.on_ui([] { return std::this_thread::get_id(); });

  std::promise<std::pair<std::string, std::thread::id>> ran;
  // Posting from a separate thread makes the job cross threads; the promise carries the label and
  // thread id back because the job runs later, on the UI thread.
  std::thread([&] {
    Status posted = window->post_ui_job([&](WebView& webview) {
      ran.set_value({webview.label(), std::this_thread::get_id()});
    });
    EXPECT_TRUE(posted.ok());
  }).join();
  // Blocks until the UI thread has run the job.
  auto [label, thread] = ran.get_future().get();
  EXPECT_EQ(label, "second");
  EXPECT_EQ(thread, ui_thread);

  // A job queued before the close never runs; one posted after it is refused.
  std::atomic<bool> late_ran{false};
  // Posting and closing in one UI-thread call means the queued job cannot run before close, so it
  // is expected to be discarded.
  runtime.on_ui([&] {
    EXPECT_TRUE(window->post_ui_job([&](WebView&) { late_ran = true; }).ok());
    EXPECT_TRUE(window->close().ok());
  });
  Status refused = window->post_ui_job([](WebView&) {});
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the window \"second\" and its web view are gone");
  // An empty round trip lets any job still queued run first, so a false late_ran means the job was
  // dropped, not merely pending.
  runtime.on_ui([] {});
  EXPECT_FALSE(late_ran.load());
  EXPECT_EQ(runtime.on_ui([&] { return runtime.find_window("second"); }), nullptr);
  // The other window keeps the application running.
  EXPECT_NE(runtime.on_ui([&] { return runtime.find_window("main"); }), nullptr);
}

TEST(ShellWindows, CreatedFromTheRecord) {
  auto builder = Builder::with_defaults();
  builder.register_uri_scheme("orvane", [](const SchemeRequestContext&, const HttpRequest&, const Responder&) {});
  auto context = test_context();
  // With create false no window opens at startup, which leaves the label "main" free for
  // create_window.
  context.windows.front().create = false;
  InProcessApp app(std::move(builder), context);
  auto& runtime = app.runtime();
  auto handle = runtime.handle();

  WindowConfig config;
  config.label = "main";
  config.title = "Orvane";
  config.url = "native/setup.html";
  auto created = runtime.on_ui([&] { return handle.create_window(config); });
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(runtime.title("main"), "Orvane");
  EXPECT_EQ(runtime.on_ui([&] { return (*created)->webview().url(); }), "orvane://localhost/native/setup.html");

  // A second creation with the same label is refused, and the error names the label.
  auto again = runtime.on_ui([&] { return handle.create_window(config); });
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "a window labelled \"main\" already exists");

  // Only the UI thread creates windows.
  auto off_thread = handle.create_window(config);
  // Called from the test thread rather than through on_ui, creation fails.
  EXPECT_FALSE(off_thread.ok());
}

TEST(ShellSchemes, HandlerAnswersReachThePageUnchanged) {
  std::vector<std::string> seen;
  auto builder = Builder::with_defaults();
  builder.register_uri_scheme(
      "orvane", [&](const SchemeRequestContext& ctx, const HttpRequest& request, const Responder& responder) {
        seen.push_back(ctx.webview_label + " " + request.method + " " + request.url);
        // Returning without respond is expected to reach the page as status 500 with an empty
        // body.
        if (request.url.ends_with("/drop")) return;  // released without an answer
        // The headers are deliberately out of sorted order; the check below expects the same order
        // back.
        responder.respond(
            HttpResponse{201, {{"X-Second", "2"}, {"Content-Type", "text/plain"}, {"X-First", "1"}}, {'o', 'k'}});
      });
  InProcessApp app(std::move(builder), test_context());
  auto& runtime = app.runtime();

  auto answer = runtime.request("main", "orvane", HttpRequest{"POST", "orvane://localhost/a", {}, {}}).get();
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.headers, (std::vector<Header>{{"X-Second", "2"}, {"Content-Type", "text/plain"}, {"X-First", "1"}}));
  EXPECT_EQ(answer.body, (std::vector<std::uint8_t>{'o', 'k'}));

  auto dropped = runtime.request("main", "orvane", HttpRequest{"GET", "orvane://localhost/drop", {}, {}}).get();
  EXPECT_EQ(dropped.status, 500);
  EXPECT_TRUE(dropped.body.empty());

  // No handler is registered for "other", so the answer is 404 and the handler is not called,
  // which leaves two entries in seen.
  auto unknown = runtime.request("main", "other", HttpRequest{"GET", "other://localhost/", {}, {}}).get();
  EXPECT_EQ(unknown.status, 404);

  // A UI round trip before reading seen, which the handler appends to.
  runtime.on_ui([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"main POST orvane://localhost/a", "main GET orvane://localhost/drop"}));
}

TEST(ShellWindows, PrintGoesThroughTheBackendOnTheUiThread) {
  InProcessApp app(Builder::with_defaults(), test_context());
  auto& runtime = app.runtime();
  auto window = runtime.on_ui([&] { return runtime.find_window("main"); });

  // Posts a job that starts print_to_pdf on the UI thread and blocks on its completion callback,
  // so the captured locals request and done outlive the job.
  auto print = [&](const char* file) {
    std::promise<Status> done;
    PdfPrintRequest request;
    request.output = file;
    EXPECT_TRUE(window
                    ->post_ui_job([&](WebView& webview) {
                      webview.print_to_pdf(request, [&](Status status) { done.set_value(std::move(status)); });
                    })
                    .ok());
    return done.get_future().get();
  };
  Status unsupported = print("a.pdf");
  ASSERT_FALSE(unsupported.ok());
  EXPECT_EQ(unsupported.error(), "printing to PDF is not available in this shell");

  std::vector<std::string> printed;
  // The handler is installed on the UI thread; it records the label and the output path and
  // reports success.
  runtime.on_ui([&] {
    runtime.set_print_handler([&](WebView& webview, const PdfPrintRequest& request, const PdfPrintDone& done) {
      printed.push_back(webview.label() + " " + request.output.string());
      done(Status{});
    });
  });
  EXPECT_TRUE(print("b.pdf").ok());
  EXPECT_EQ(printed, (std::vector<std::string>{"main b.pdf"}));
}

}  // namespace
}  // namespace orvane::shell
