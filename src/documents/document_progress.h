// The progress event "orvane-download-progress" and the throttle through which
// a save or a download sends its "downloading" events. Events are best effort:
// a failed emission never fails a command.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::documents {

inline constexpr std::string_view DOCUMENT_PROGRESS_EVENT = "orvane-download-progress";
inline constexpr std::chrono::milliseconds PROGRESS_INTERVAL{120};

// Sends an event with its payload as JSON text to every listener. Called from
// the thread that does the work; must be callable from any thread.
using ProgressEmitter = std::function<Status(std::string_view event, const std::string& payload_json)>;

// Emits DOCUMENT_PROGRESS_EVENT; a payload that cannot be written or an event
// that cannot be delivered is dropped.
void emit_document_progress(const ProgressEmitter& emit, std::string_view file_name, std::uint64_t downloaded,
                            std::optional<std::uint64_t> total, std::optional<std::uint8_t> percent,
                            std::string_view state);

// The "done" event of a stored file: its size as both counts, percent 100.
void emit_document_done(const ProgressEmitter& emit, std::string_view file_name, std::uint64_t size);

// floor(downloaded * 100 / total) capped at 100, the product saturating;
// none when total is none or 0.
std::optional<std::uint8_t> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total);

// One transfer's "downloading" events: the first report emits, later ones at
// most every PROGRESS_INTERVAL, except a report that reaches a known total.
// Used from one thread only.
class DocumentProgressTracker {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  DocumentProgressTracker(ProgressEmitter emit, std::string file_name, Clock clock = {});

  void report(std::uint64_t downloaded, std::optional<std::uint64_t> total);

 private:
  std::chrono::steady_clock::time_point now() const;

  ProgressEmitter emit_;
  std::string file_name_;
  Clock clock_;
  std::chrono::steady_clock::time_point last_event_;
};

}  // namespace orvane::documents
