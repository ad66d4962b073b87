/*
 * Keeps the pages' listeners in one vector in the order they were registered. listen hands out
 * increasing ids, unlisten and forget_window erase entries by match, and listeners_of copies out
 * the listeners of one event for its callers.
 */
#include "shell/event_bus.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace orvane::shell {

// Ids start at 1 and count up across all windows and events, so a listener's id is unique within
// the bus.
std::uint64_t EventBus::listen(const std::string& window_label, const std::string& event, long long handler) {
  std::uint64_t id = next_id_++;
  listeners_.push_back(EventListener{window_label, event, id, handler});
  return id;
}

bool EventBus::unlisten(const std::string& window_label, const std::string& event, std::uint64_t id) {
  // The window, event and id must all match, so one page cannot remove another window's listener
  // by id alone.
  auto removed = std::erase_if(listeners_, [&](const EventListener& l) {
    return l.window_label == window_label && l.event == event && l.id == id;
  });
  return removed > 0;
}

void EventBus::forget_window(const std::string& window_label) {
  std::erase_if(listeners_, [&](const EventListener& l) { return l.window_label == window_label; });
}

// Returns copies in registration order, so the caller can walk the result while the bus itself
// changes.
std::vector<EventListener> EventBus::listeners_of(const std::string& event) const {
  std::vector<EventListener> out;
  std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(out),
               [&](const EventListener& l) { return l.event == event; });
  return out;
}

// Each byte is tested as unsigned char, so bytes above 127 reach isalnum without a negative value.
bool is_valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_'; });
}

}  // namespace orvane::shell
