// What becomes of a page whose web process ended abnormally: it is loaded
// again, unless its process was lost too often in a short time. A page that
// ends its process at every load would otherwise be loaded again for ever;
// the shell then shows a page of its own that offers to try again.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace orvane::shell {

// This many losses within LOSS_WINDOW stop the reloads.
inline constexpr std::size_t QUICK_LOSSES = 3;
inline constexpr std::chrono::seconds LOSS_WINDOW{30};

// The losses of one web view. UI thread only.
class ProcessLosses {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ProcessLosses(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Counts a loss now: true when the page may be loaded again, false when
  // this is the QUICK_LOSSES-th loss within LOSS_WINDOW.
  bool reload_after_loss();

 private:
  Clock clock_;
  std::deque<std::chrono::steady_clock::time_point> recent_;
};

// The shell's page shown in place of a page whose process was lost too
// often, as a data: URL: it says that the page stopped responding and links
// to `start_url` to try again.
std::string stopped_page_url(const std::string& title, const std::string& start_url);

}  // namespace orvane::shell
