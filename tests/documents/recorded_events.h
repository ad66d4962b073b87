// An emitter that records the progress events it is given, and the folder
// and file helpers the document tests share.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/document_progress.h"
#include "documents/document_save.h"

namespace orvane::documents::test {

class RecordedEvents {
 public:
  ProgressEmitter emitter() {
    return [this](std::string_view event, const std::string& payload) -> Status {
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(event), payload);
      return {};
    };
  }

  // The payloads, in order; every event must be orvane-download-progress.
  std::vector<std::string> payloads() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [event, payload] : events_) out.push_back(event == DOCUMENT_PROGRESS_EVENT ? payload : event);
    return out;
  }

  std::vector<nlohmann::json> parsed() const {
    std::vector<nlohmann::json> out;
    for (const std::string& payload : payloads()) out.push_back(nlohmann::json::parse(payload));
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

inline DocumentContext context_in(const std::filesystem::path& home, RecordedEvents& events) {
  return {[home]() -> Result<std::filesystem::path> { return home; }, events.emitter()};
}

// The whole file, empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Names of the entries of `dir`, sorted.
inline std::vector<std::string> entries_of(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace orvane::documents::test
