// A web view's prints: one at a time reaches the backend, and all of them
// are answered at once when the page's web process is lost.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

using testing::InProcessApp;

using Log = std::vector<std::string>;

// Logs "name: ok", "name: <error>", or "name: dropped" when it goes uncalled.
PdfPrintDone logged(std::shared_ptr<Log> log, std::string name) {
  struct Guard {
    std::shared_ptr<Log> log;
    std::string name;
    bool called = false;
    ~Guard() {
      if (!called) log->push_back(name + ": dropped");
    }
  };
  auto guard = std::make_shared<Guard>();
  guard->log = std::move(log);
  guard->name = std::move(name);
  return [guard](const Status& outcome) {
    guard->called = true;
    guard->log->push_back(guard->name + ": " + (outcome ? std::string("ok") : outcome.error()));
  };
}

PdfPrintRequest request_for(const std::string& name) {
  PdfPrintRequest request;
  request.output = "/printed/" + name + ".pdf";
  return request;
}

// The backend keeps every print it is given; the test answers them.
class PrintQueue : public ::testing::Test {
 protected:
  PrintQueue() {
    app_.runtime().on_ui([&] {
      app_.runtime().set_print_handler([this](WebView&, const PdfPrintRequest& request, PdfPrintDone done) {
        started_.push_back(request.output.stem());
        in_backend_.push_back(std::move(done));
      });
    });
  }

  void print(const std::string& name) {
    app_.runtime().on_ui(
        [&] { app_.runtime().find_window("main")->webview().print_to_pdf(request_for(name), logged(log_, name)); });
  }
  // Runs `answer` on the backend's oldest print, then lets the UI jobs it posted run.
  void backend(const std::function<void(PdfPrintDone&)>& answer) {
    app_.runtime().on_ui([&] {
      PdfPrintDone done = std::move(in_backend_.front());
      in_backend_.erase(in_backend_.begin());
      answer(done);
    });
    app_.runtime().on_ui([] {});
  }
  std::vector<std::string> started() {
    return app_.runtime().on_ui([&] { return started_; });
  }
  Log log() {
    return app_.runtime().on_ui([&] { return *log_; });
  }

  InProcessApp app_{testing::builder_with_scheme(), testing::test_context()};
  std::vector<std::string> started_;                    // UI thread
  std::vector<PdfPrintDone> in_backend_;                // UI thread
  std::shared_ptr<Log> log_ = std::make_shared<Log>();  // UI thread
};

TEST_F(PrintQueue, OnePrintAtATimeReachesTheBackend) {
  print("a");
  print("b");
  print("c");
  EXPECT_EQ(started(), std::vector<std::string>{"a"});

  backend([](PdfPrintDone& done) { done(Status{}); });
  EXPECT_EQ(started(), (std::vector<std::string>{"a", "b"}));
  // A print the backend lets go of unanswered ends its turn too.
  backend([](PdfPrintDone& done) { done = nullptr; });
  EXPECT_EQ(started(), (std::vector<std::string>{"a", "b", "c"}));
  backend([](PdfPrintDone& done) { done(make_error("engine said no")); });

  EXPECT_EQ(log(), (Log{"a: ok", "b: dropped", "c: engine said no"}));
  print("d");
  EXPECT_EQ(started(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(PrintQueue, ALostWebProcessFailsEveryPrintAtOnceAndLoadsThePageAgain) {
  auto records = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  logger("orvane_shell")->sinks().push_back(records);
  print("a");
  print("b");

  app_.runtime().lose_web_process("main");
  EXPECT_EQ(log(), (Log{"a: " + std::string(WEB_PROCESS_LOST_PRINT_ERROR),
                        "b: " + std::string(WEB_PROCESS_LOST_PRINT_ERROR)}));
  app_.runtime().on_ui([] {});
  EXPECT_EQ(app_.runtime().reloads("main"), std::vector<std::string>{"orvane://localhost/index.html"});

  // The engine's late word on the lost print goes nowhere, and the next print starts at once.
  print("c");
  EXPECT_EQ(started(), (std::vector<std::string>{"a", "c"}));
  backend([](PdfPrintDone& done) { done(Status{}); });
  backend([](PdfPrintDone& done) { done(Status{}); });
  EXPECT_EQ(log().back(), "c: ok");
  EXPECT_EQ(log().size(), 3u);

  logger("orvane_shell")->sinks().pop_back();
  const std::vector<std::string> lines = records->last_formatted();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("[warning]"), std::string::npos) << lines.back();
  EXPECT_NE(lines.back().find("the web process of window main ended (it crashed); loading "
                              "orvane://localhost/index.html again"),
            std::string::npos)
      << lines.back();
}

TEST_F(PrintQueue, ClosingTheWindowDropsItsPrintsUnanswered) {
  print("a");
  print("b");
  app_.runtime().on_ui([&] {
    auto window = app_.runtime().find_window("main");
    // Keeps the application running for the rest of the test.
    WindowConfig other = window->config();
    other.label = "other";
    ASSERT_TRUE(app_.runtime().create_window(other));
    ASSERT_TRUE(window->close());
  });
  // The running one as well: the caller need not wait for the engine to let go.
  EXPECT_EQ(log(), (Log{"a: dropped", "b: dropped"}));
  backend([](PdfPrintDone& done) { done(Status{}); });
  EXPECT_EQ(log(), (Log{"a: dropped", "b: dropped"}));
}

}  // namespace
}  // namespace orvane::shell
