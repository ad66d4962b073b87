/*
 * Builds progress records, writes them as JSON, and hands them to the emitter, dropping any
 * failure. progress_percent derives the percentage, saturating on overflow.
 * DocumentProgressTracker throttles "downloading" events, reading time from an optional injected
 * clock or from steady_clock.
 */
#include "documents/document_progress.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "documents/document_records.h"

namespace orvane::documents {

void emit_document_progress(const ProgressEmitter& emit, std::string_view file_name, std::uint64_t downloaded,
                            std::optional<std::uint64_t> total, std::optional<std::uint8_t> percent,
                            std::string_view state) {
  // An emitter with no target means no events, checked before any payload is built.
  if (!emit) return;
  DocumentProgress record{std::string(file_name), downloaded, total, percent, std::string(state)};
  Result<std::string> payload = document_progress_json(record);
  if (!payload) return;
  (void)emit(DOCUMENT_PROGRESS_EVENT, *payload);
}

void emit_document_done(const ProgressEmitter& emit, std::string_view file_name, std::uint64_t size) {
  emit_document_progress(emit, file_name, size, size, std::uint8_t{100}, "done");
}

std::optional<std::uint8_t> progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  // A zero total would divide by zero, so it gives no percentage.
  if (!total || *total == 0) return std::nullopt;
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  // 50 of 200 gives 5000 / 200 = 25; a count above the total is capped at 100.
  const std::uint64_t scaled = downloaded > MAX / 100 ? MAX : downloaded * 100;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(scaled / *total, 100));
}

DocumentProgressTracker::DocumentProgressTracker(ProgressEmitter emit, std::string file_name, Clock clock)
    : emit_(std::move(emit)), file_name_(std::move(file_name)), clock_(std::move(clock)) {
  // One second in the past, so that the first report always emits.
  last_event_ = now() - std::chrono::seconds(1);
}

std::chrono::steady_clock::time_point DocumentProgressTracker::now() const {
  // A clock without a target falls back to the steady clock.
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void DocumentProgressTracker::report(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  const auto current = now();
  // Reports at 0 ms and 130 ms emit and one at 50 ms is skipped; a report equal to its total emits
  // anyway and restarts the interval.
  const bool interval_passed = current - last_event_ >= PROGRESS_INTERVAL;
  const bool reached_total = total && downloaded == *total;
  if (!interval_passed && !reached_total) return;
  last_event_ = current;
  emit_document_progress(emit_, file_name_, downloaded, total, progress_percent(downloaded, total), "downloading");
}

}  // namespace orvane::documents
