/*
 * Runs the inspector toggles through one state machine: toggle and on_state both end in next,
 * which asks the engine for one change at a time and, once the reported state equals the wanted
 * one, runs every waiting callback.
 */
#include "shell/inspector_toggles.h"

#include <utility>

namespace orvane::shell {

InspectorToggles::Step InspectorToggles::toggle(Done done) {
  wanted_ = !wanted_;
  waiting_.push_back(std::move(done));
  return next();
}

InspectorToggles::Step InspectorToggles::on_state(bool open) {
  if (open == open_) return Step::none;
  open_ = open;
  if (!asked_) {
    // The user's own change: it is the state from now on.
    wanted_ = open;
    return Step::none;
  }
  asked_ = false;
  return next();
}

void InspectorToggles::on_abandoned(bool open) {
  open_ = open;
  wanted_ = open;
  asked_ = false;
  finish();
}

InspectorToggles::Step InspectorToggles::next() {
  if (asked_) return Step::none;
  if (wanted_ == open_) {
    finish();
    return Step::none;
  }
  asked_ = true;
  return wanted_ ? Step::open : Step::close;
}

void InspectorToggles::finish() {
  // Callbacks run from a local list, so one that toggles again queues onto a fresh waiting_
  // instead of the list being walked while it grows.
  auto done = std::move(waiting_);
  waiting_.clear();
  for (auto& d : done) d();
}

}  // namespace orvane::shell
