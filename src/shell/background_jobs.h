// A few threads for work that must not hold the UI thread (decoding images,
// writing large answers). Jobs run in the order posted, as many at once as
// there are threads; a job answers the page itself (a Resolver may settle
// from any thread) or posts its result back to the UI thread.
//
// Thread-safe. The threads start with the first job. Jobs still queued when
// the object goes are dropped; running ones finish on their own (a job that
// blocks, such as a read from a pipe, never holds up the end of the program).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace orvane::shell {

class BackgroundJobs {
 public:
  explicit BackgroundJobs(std::size_t threads);
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  void post(std::function<void()> job);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

}  // namespace orvane::shell
