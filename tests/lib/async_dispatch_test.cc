// The asynchronous road of the dispatcher, on a table of test rows.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "call_probe.h"
#include "lib/dispatch.h"
#include "lib/page_args.h"
#include "shell/window.h"

namespace orvane::lib {
namespace {

using nlohmann::json;
using test::CallProbe;

// Serializes only fileName and pageSize, so an echoed answer never carries pageOrientation even
// when the payload has it.
std::string args_json(const PrintDocumentArgs& args) {
  return json{{"fileName", args.file_name}, {"pageSize", args.page_size}}.dump();
}

// Answers its arguments from the worker it runs on.
void echo_body(const AsyncCall& call, const PrintDocumentArgs& args) { call.resolver.resolve(args_json(args)); }

// Answers from a blocking job, through the runtime.
void blocking_body(AsyncCall call, const PrintDocumentArgs& args) {
  // The body returns before the job ends, so the completion keeps its own copy of the resolver;
  // the job runs on the blocking pool and settle maps its text, unchanged, into the answer.
  call.runtime->spawn_blocking([args] { return args_json(args); },
                               [resolver = call.resolver](const Result<std::string>& answer) {
                                 settle(resolver, answer, [](const std::string& text) { return text; });
                               });
}

// Throws from inside the task; the dispatcher must turn this into a rejection and not lose the
// call.
void throwing_body(const AsyncCall&, NoArgs) { throw std::runtime_error("broken body"); }

// Reports whether it was given the calling window.
void window_body(const AsyncCall& call, NoArgs) { call.resolver.resolve(call.window ? "\"window\"" : "null"); }

// Built once on first use. takes_window asks the dispatcher to hand the body the calling window,
// and NOT_BUILT marks a row with no body, which dispatch refuses to handle.
const std::vector<CommandRow>& test_table() {
  static const std::vector<CommandRow> rows{
      {"echo", CommandMode::kAsync, async_runner<PrintDocumentArgs>(read_print_document_args, echo_body)},
      {"blocking", CommandMode::kAsync, async_runner<PrintDocumentArgs>(read_print_document_args, blocking_body)},
      {"window", CommandMode::kAsync, async_runner<NoArgs>(read_no_args, window_body, /*takes_window=*/true)},
      {"throws", CommandMode::kAsync, async_runner<NoArgs>(read_no_args, throwing_body)},
      {"unbuilt", CommandMode::kAsync, async_runner<NoArgs>(read_no_args, NOT_BUILT)},
  };
  return rows;
}

// Carries pageOrientation because the reader requires it, even though args_json leaves it out of
// the answer.
const json kArgs{{"fileName", "a.pdf"}, {"pageSize", 7u}, {"pageOrientation", 1u}};

class AsyncDispatch : public ::testing::Test {
 protected:
  shell::AppHandle app_ = test::detached_app();
  // One worker, so hold_worker can occupy all of them.
  AsyncRuntime runtime_{1, 1};

  bool dispatch(const CallProbe& probe, const std::string& command, shell::InvokePayload payload,
                std::shared_ptr<shell::Window> window = nullptr) {
    shell::Invoke call = probe.call(command, std::move(payload), app_, std::move(window));
    return dispatch_from(test_table(), call, runtime_);
  }

  // Holds the only worker until the returned promise is set.
  std::promise<void> hold_worker() {
    // The task signals `holding`, then blocks on `release`. Waiting on `holding` before returning
    // guarantees the worker is busy, and the task never touches that local again after signalling.
    std::promise<void> release;
    std::promise<void> holding;
    runtime_.spawn([&holding, wait = release.get_future().share()] {
      holding.set_value();
      wait.wait();
    });
    holding.get_future().wait();
    return release;
  }
};

// The call is handled before its arguments are read: even arguments that
// cannot be read are answered later, from the task.
TEST_F(AsyncDispatch, ReturnsHandledBeforeTheArgumentsAreRead) {
  // With the only worker held, nothing can run the task, so a true return and no settle show that
  // dispatch answers before any reading; the fractional pageSize is refused only after release.
  CallProbe probe(&runtime_);
  std::promise<void> release = hold_worker();
  EXPECT_TRUE(dispatch(probe, "echo", json{{"fileName", "a.pdf"}, {"pageSize", 7.5}}));
  EXPECT_FALSE(probe.now());
  release.set_value();
  auto settled = probe.wait();
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->ok);
  EXPECT_TRUE(settled->on_worker);
  EXPECT_EQ(json::parse(settled->json),
            "invalid args `pageSize` for command `echo`: invalid type: floating point `7.5`, expected u32");
}

TEST_F(AsyncDispatch, SettlesFromARuntimeThread) {
  // "echo" settles from the task itself and "blocking" from the completion of a blocking job; both
  // must settle on a worker, never the test thread.
  for (const char* command : {"echo", "blocking"}) {
    CallProbe probe(&runtime_);
    ASSERT_TRUE(dispatch(probe, command, kArgs));
    auto settled = probe.wait();
    ASSERT_TRUE(settled) << command;
    EXPECT_TRUE(settled->ok);
    EXPECT_TRUE(settled->on_worker) << command;
    EXPECT_NE(settled->thread, std::this_thread::get_id());
    EXPECT_EQ(settled->json, R"({"fileName":"a.pdf","pageSize":7})");
  }
}

// Two calls queued behind one worker must each settle with their own fileName, so resolvers are
// not crossed.
TEST_F(AsyncDispatch, BackToBackCallsAreEachSettled) {
  CallProbe first(&runtime_), second(&runtime_);
  json other = kArgs;
  other["fileName"] = "b.pdf";
  ASSERT_TRUE(dispatch(first, "blocking", kArgs));
  ASSERT_TRUE(dispatch(second, "blocking", other));
  auto a = first.wait();
  auto b = second.wait();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(json::parse(a->json)["fileName"], "a.pdf");
  EXPECT_EQ(json::parse(b->json)["fileName"], "b.pdf");
}

TEST_F(AsyncDispatch, TakesTheCallingWindow) {
  auto window = std::make_shared<shell::Window>(std::make_shared<shell::AppShared>(), shell::WindowConfig{});
  struct Case {
    std::shared_ptr<shell::Window> window;
    bool ok;
    std::string json;
  };
  // Without a window the dispatcher refuses to take the `window` field; the answer is compared as
  // raw text, so the rejection appears as a quoted JSON string.
  const std::vector<Case> cases{
      {window, true, "\"window\""},
      {nullptr, false,
       "\"could not take field `window` of command `window`: the calling web view is not the only web view of "
       "its window\""},
  };
  for (const auto& c : cases) {
    CallProbe probe(&runtime_);
    ASSERT_TRUE(dispatch(probe, "window", json::object(), c.window));
    auto settled = probe.wait();
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->ok, c.ok);
    EXPECT_EQ(settled->json, c.json);
  }
}

// The body's exception is reported with the same description format the runtime uses for a
// blocking job.
TEST_F(AsyncDispatch, ABodyThatThrowsRejectsItsCall) {
  CallProbe probe(&runtime_);
  ASSERT_TRUE(dispatch(probe, "throws", json::object()));
  auto settled = probe.wait();
  ASSERT_TRUE(settled);
  EXPECT_FALSE(settled->ok);
  EXPECT_EQ(json::parse(settled->json), "the job threw an exception: broken body");
}

// Checked at once: an unbuilt row yields false and the resolver is never called.
TEST_F(AsyncDispatch, AnUnbuiltRowIsNotHandled) {
  CallProbe probe(&runtime_);
  EXPECT_FALSE(dispatch(probe, "unbuilt", json::object()));
  EXPECT_FALSE(probe.now());
}

}  // namespace
}  // namespace orvane::lib
