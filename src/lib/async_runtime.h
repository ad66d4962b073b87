// The async task runtime: worker threads for command tasks and a separate
// pool for blocking work (file and network I/O, the update check), so that a
// long download never holds a worker.
//
// Thread-safe. The program's runtime (shared()) starts on first use and is
// never stopped: work still running when the process ends is dropped with it.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "common/result.h"

namespace orvane::lib {

// Threads of the blocking pool: as many blocking jobs run at once, the rest wait.
inline constexpr std::size_t BLOCKING_THREADS = 32;

// The runtime's description of a job that ended by an exception.
std::string describe_abnormal_end(std::exception_ptr error);

class AsyncRuntime {
 public:
  // Starts `workers` task threads and `blocking_threads` blocking threads
  // (each at least 1). The destructor waits for the blocking jobs, then for
  // the tasks; a blocking job spawned by a task after that wait began is dropped.
  AsyncRuntime(std::size_t workers, std::size_t blocking_threads);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // One worker per logical processor and BLOCKING_THREADS blocking threads.
  static AsyncRuntime& shared();

  // Runs `task` on a worker. An exception that escapes it is logged and dropped.
  template <typename Task>
  void spawn(Task task) {
    asio::post(workers_, [task = std::move(task)]() mutable { run_guarded(task); });
  }

  // Runs `job` on the blocking pool, then `then` on a worker with the job's
  // value, or with the description of its abnormal end (an exception) as the
  // error. The worker is not held while the job runs.
  template <typename Job, typename Then>
  void spawn_blocking(Job job, Then then) {
    using Value = std::invoke_result_t<Job&>;
    static_assert(!std::is_void_v<Value>, "a blocking job gives a value");
    asio::post(blocking_, [this, job = std::move(job), then = std::move(then)]() mutable {
      auto outcome = std::make_shared<Result<Value>>(Error{});
      try {
        *outcome = Result<Value>(job());
      } catch (...) {
        *outcome = Result<Value>(Error{describe_abnormal_end(std::current_exception())});
      }
      spawn([outcome, then = std::move(then)]() mutable { then(std::move(*outcome)); });
    });
  }

  bool on_worker_thread() const { return workers_.get_executor().running_in_this_thread(); }
  bool on_blocking_thread() const { return blocking_.get_executor().running_in_this_thread(); }

 private:
  template <typename Task>
  static void run_guarded(Task& task) {
    try {
      task();
    } catch (...) {
      log_escaped(std::current_exception());
    }
  }
  static void log_escaped(std::exception_ptr error);

  mutable asio::thread_pool workers_;
  mutable asio::thread_pool blocking_;
};

}  // namespace orvane::lib
