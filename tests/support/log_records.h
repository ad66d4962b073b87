// The records of one logger as "level|text" lines, kept while the object
// lives. Records may come from any thread.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/log.h"

namespace orvane::testing {

class LogRecords {
 public:
  explicit LogRecords(std::string target)
      : target_(std::move(target)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    sink_->set_pattern("%l|%v");
    logger(target_)->sinks().push_back(sink_);
  }
  ~LogRecords() {
    auto& sinks = logger(target_)->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  LogRecords(const LogRecords&) = delete;
  LogRecords& operator=(const LogRecords&) = delete;

  // Every record so far, each ended by a newline.
  std::string text() const {
    std::string out;
    for (const std::string& line : sink_->last_formatted()) out += line;
    return out;
  }

 private:
  std::string target_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace orvane::testing
