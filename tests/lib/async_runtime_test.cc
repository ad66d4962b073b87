/*
 * Tests AsyncRuntime on its own. spawn runs a task on a worker thread, and spawn_blocking runs a
 * job on the blocking pool and passes its Result to a completion on a worker. A thrown exception
 * becomes an error text or a logged warning, and shared() yields a single program-wide instance.
 * Each test waits on a promise set from a runtime thread, so it blocks until the work has run.
 */
#include "lib/async_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/log_records.h"

namespace orvane::lib {
namespace {

using namespace std::chrono_literals;

// The task must see itself on a worker and not on the blocking pool, while the test thread is
// neither.
TEST(AsyncRuntime, SpawnRunsTheTaskOnAWorker) {
  AsyncRuntime runtime(2, 1);
  std::promise<bool> on_worker;
  runtime.spawn([&] { on_worker.set_value(runtime.on_worker_thread() && !runtime.on_blocking_thread()); });
  EXPECT_TRUE(on_worker.get_future().get());
  EXPECT_FALSE(runtime.on_worker_thread());
}

// Written by the job and the completion on runtime threads, and read only after the `done` promise
// is fulfilled, which orders those writes before the reads.
struct Where {
  bool job_on_blocking = false;
  bool then_on_worker = false;
  std::string outcome;
};

TEST(AsyncRuntime, BlockingJobRunsOnThePoolAndItsValueReachesAWorker) {
  AsyncRuntime runtime(1, 1);
  Where where;
  std::promise<void> done;
  runtime.spawn_blocking(
      [&] {
        where.job_on_blocking = runtime.on_blocking_thread();
        return std::string("value");
      },
      [&](Result<std::string> outcome) {
        where.then_on_worker = runtime.on_worker_thread();
        where.outcome = outcome ? *outcome : "error " + outcome.error();
        done.set_value();
      });
  done.get_future().get();
  EXPECT_TRUE(where.job_on_blocking);
  EXPECT_TRUE(where.then_on_worker);
  EXPECT_EQ(where.outcome, "value");
}

// An exception derived from std::exception is described by its what() text; any other thrown type,
// such as the int 42, gets the fixed unknown-type description. Both reach the completion as an
// error Result.
TEST(AsyncRuntime, AnAbnormalEndIsDescribedByItsException) {
  struct Case {
    std::function<int()> job;
    std::string description;
  };
  const std::vector<Case> cases{
      {[]() -> int { throw std::runtime_error("disk on fire"); }, "the job threw an exception: disk on fire"},
      {[]() -> int { throw 42; }, "the job threw an exception of unknown type"},
  };
  AsyncRuntime runtime(1, 1);
  for (const auto& c : cases) {
    std::promise<std::string> got;
    runtime.spawn_blocking(c.job,
                           [&](const Result<int>& outcome) { got.set_value(outcome ? "value" : outcome.error()); });
    EXPECT_EQ(got.get_future().get(), c.description);
  }
}

// One worker: the task after the one that threw runs on the same thread.
TEST(AsyncRuntime, AnExceptionEscapingATaskIsLoggedAndTheWorkerTakesTheNextTask) {
  // Captures records for the runtime's log target; the expected text is exactly one warning line.
  testing::LogRecords log("orvane_lib::runtime");
  AsyncRuntime runtime(1, 1);
  std::atomic<bool> threw{false};
  runtime.spawn([&] {
    threw = true;
    throw std::runtime_error("lost");
  });
  std::promise<void> next;
  // With one worker, this task can only run if the worker survived the exception; the 30-second
  // bound turns a dead worker into a failure, not a hang.
  runtime.spawn([&] { next.set_value(); });
  ASSERT_EQ(next.get_future().wait_for(30s), std::future_status::ready) << "the worker never took the next task";
  EXPECT_TRUE(threw);
  EXPECT_EQ(log.text(), "warning|the job threw an exception: lost\n");
}

// A worker waiting on a blocking job does not hold the job back, and many
// jobs in flight all come back.
TEST(AsyncRuntime, TasksAndBlockingJobsRunSideBySide) {
  // Sixteen tasks each start a blocking job returning its index, and each completion adds it to
  // `sum`. The last completion to bring `left` to zero fulfils `all`, so the sum must be 1+2+…+16
  // = 16·17/2 = 136.
  AsyncRuntime runtime(1, 4);
  constexpr int kJobs = 16;
  std::atomic<int> sum{0};
  std::atomic<int> left{kJobs};
  std::promise<void> all;
  for (int i = 1; i <= kJobs; ++i) {
    runtime.spawn([&, i] {
      runtime.spawn_blocking([i] { return i; },
                             [&](Result<int> v) {
                               sum += *v;
                               if (--left == 0) all.set_value();
                             });
    });
  }
  all.get_future().get();
  EXPECT_EQ(sum.load(), kJobs * (kJobs + 1) / 2);
}

TEST(AsyncRuntime, TheProgramsRuntimeIsOneObject) {
  // Two calls return the same reference, and a task spawned on it runs on one of its workers.
  EXPECT_EQ(&AsyncRuntime::shared(), &AsyncRuntime::shared());
  std::promise<bool> on_worker;
  AsyncRuntime::shared().spawn([&] { on_worker.set_value(AsyncRuntime::shared().on_worker_thread()); });
  EXPECT_TRUE(on_worker.get_future().get());
}

}  // namespace
}  // namespace orvane::lib
