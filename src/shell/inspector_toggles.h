// The toggles of one web view's inspector, applied in order against the one
// inspector. The engine opens an inspector some time after it is asked to,
// and a second request before then opens a second one; so a change is asked
// of the engine only when it has carried out the one before, and toggles
// that arrive meanwhile only flip the state wanted. After any sequence at
// most one inspector is open, and it is open when the toggles were odd in
// number. UI thread only.
#pragma once

#include <functional>
#include <vector>

namespace orvane::shell {

class InspectorToggles {
 public:
  // What the caller is to ask of the engine now.
  enum class Step { none, open, close };
  // Runs once the inspector is as the toggles so far want it.
  using Done = std::function<void()>;

  Step toggle(Done done);
  // The engine reports the inspector's state: after a change asked of it, or
  // of its own accord (the user closed the inspector's window). A report of
  // the state already known is no news.
  Step on_state(bool open);
  // The engine will not carry out the change under way (its page's process
  // ended): the inspector stays as `open` says, and waiting toggles end.
  void on_abandoned(bool open);
  // A change asked of the engine is under way.
  bool changing() const { return asked_; }

 private:
  Step next();
  void finish();

  bool open_ = false;    // as the engine last reported it
  bool wanted_ = false;  // after every toggle taken so far
  bool asked_ = false;   // a change asked of the engine is under way
  std::vector<Done> waiting_;
};

}  // namespace orvane::shell
