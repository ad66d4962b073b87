// Page listeners of native events, per window. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::shell {

struct EventListener {
  std::string window_label;
  std::string event;
  std::uint64_t id = 0;
  long long handler = 0;  // the page's callback number
};

class EventBus {
 public:
  // Returns the new listener's event id (never 0).
  std::uint64_t listen(const std::string& window_label, const std::string& event, long long handler);
  // False when no listener of that window has this event and id.
  bool unlisten(const std::string& window_label, const std::string& event, std::uint64_t id);
  // Drops every listener of a window, e.g. when its page is replaced.
  void forget_window(const std::string& window_label);
  std::vector<EventListener> listeners_of(const std::string& event) const;

 private:
  std::vector<EventListener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Event names the pages may use: non-empty, letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(const std::string& name);

}  // namespace orvane::shell
