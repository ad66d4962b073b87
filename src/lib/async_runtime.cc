#include "lib/async_runtime.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "common/log.h"

namespace orvane::lib {

namespace {

constexpr const char* LOG_TARGET = "orvane_lib::runtime";

}  // namespace

std::string describe_abnormal_end(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return std::string("the job threw an exception: ") + e.what();
  } catch (...) {
    return "the job threw an exception of unknown type";
  }
}

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking_threads)
    : workers_(std::max<std::size_t>(workers, 1)), blocking_(std::max<std::size_t>(blocking_threads, 1)) {}

AsyncRuntime::~AsyncRuntime() {
  // Blocking jobs hand their results to the workers, so they finish first.
  blocking_.join();
  workers_.join();
}

AsyncRuntime& AsyncRuntime::shared() {
  // Never destroyed: joining at exit would wait for downloads in flight.
  static AsyncRuntime* runtime = new AsyncRuntime(std::thread::hardware_concurrency(), BLOCKING_THREADS);
  return *runtime;
}

void AsyncRuntime::log_escaped(std::exception_ptr error) {
  ORVANE_WARN(LOG_TARGET, "{}", describe_abnormal_end(std::move(error)));
}

}  // namespace orvane::lib
