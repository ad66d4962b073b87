// Custom URL-scheme handlers: called on the UI thread, one request at a time;
// a handler may answer later, from any thread, through its responder.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/http.h"

namespace orvane::shell {

class AppHandle;

struct SchemeRequestContext {
  AppHandle& app;
  std::string webview_label;  // the requesting web view
};

// One-shot and thread-safe: the first respond() finishes the request with status, headers
// (all of them, in order) and body passed to the web view unchanged; later
// calls are ignored. A responder released without responding finishes the
// request with an empty 500, so a request never hangs.
class Responder {
 public:
  using Sink = std::function<void(HttpResponse)>;
  explicit Responder(Sink sink);

  void respond(HttpResponse response) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using SchemeHandler =
    std::function<void(const SchemeRequestContext& ctx, const HttpRequest& request, Responder responder)>;

}  // namespace orvane::shell
