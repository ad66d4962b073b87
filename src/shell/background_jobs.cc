#include "shell/background_jobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace orvane::shell {

struct BackgroundJobs::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::size_t threads_wanted = 0;
  std::size_t threads_started = 0;
  bool stopped = false;

  // The threads hold the queue, not the object, so that they may outlive it.
  static void work(const std::shared_ptr<Queue>& queue) {
    std::unique_lock lock(queue->mutex);
    for (;;) {
      queue->wake.wait(lock, [&] { return queue->stopped || !queue->jobs.empty(); });
      if (queue->stopped) return;
      auto job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
    }
  }
};

BackgroundJobs::BackgroundJobs(std::size_t threads) : queue_(std::make_shared<Queue>()) {
  queue_->threads_wanted = threads > 0 ? threads : 1;
}

BackgroundJobs::~BackgroundJobs() {
  std::lock_guard lock(queue_->mutex);
  queue_->stopped = true;
  queue_->jobs.clear();
  queue_->wake.notify_all();
}

void BackgroundJobs::post(std::function<void()> job) {
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back(std::move(job));
  // One more thread while some are still to start and none is idle.
  if (queue_->threads_started < queue_->threads_wanted && queue_->jobs.size() > 0) {
    ++queue_->threads_started;
    std::thread([queue = queue_] { Queue::work(queue); }).detach();
  }
  queue_->wake.notify_one();
}

}  // namespace orvane::shell
