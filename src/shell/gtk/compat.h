// Differences between the WebKitGTK API versions we build against, kept in
// one place. Everything else in gtk/ uses these helpers.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::shell::gtk_compat {

// The text of a page message (a string value); empty for anything else.
inline std::string value_text(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

inline void evaluate_script(WebKitWebView* view, const std::string& script) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
#else
  webkit_web_view_run_javascript(view, script.c_str(), nullptr, nullptr, nullptr);
#endif
}

// Method and body of a scheme request; the body only from 2.40 on.
inline std::string request_method(WebKitURISchemeRequest* request) {
#if WEBKIT_CHECK_VERSION(2, 36, 0)
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return method ? method : "GET";
#else
  (void)request;
  return "GET";
#endif
}

inline std::vector<std::uint8_t> request_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> body;
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::uint8_t chunk[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
#else
  (void)request;
#endif
  return body;
}

// Raises and focuses `window` (shown again when minimised) with the X
// server's time on X11, where a zero time may be refused. False, and nothing
// done, when the window is gone, also when another X client destroyed it
// before GDK heard of it; the X errors of that case are trapped.
bool present(GtkWindow* window);

// After GTK's start: an X error about one of the program's windows that the
// X server no longer has (another client destroyed it, and GDK has not yet
// read of it) no longer ends the program; any other error is GDK's as before.
void survive_vanished_windows();

}  // namespace orvane::shell::gtk_compat
