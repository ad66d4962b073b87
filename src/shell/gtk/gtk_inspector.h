// The web inspector of a WebKitGTK web view, toggled in order (inspector_toggles.h).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace orvane::shell {

// Opens the view's inspector, or closes it; `done` runs once the inspector is
// as this toggle and those before it want it. UI thread.
void toggle_inspector(WebKitWebView* view, std::function<void()> done);

}  // namespace orvane::shell
