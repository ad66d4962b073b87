// Differences between the WebKitGTK API versions we build against, kept in
// one place. Everything else in gtk/ uses these helpers.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::shell::gtk_compat {

// Payload of "script-message-received": a WebKitJavascriptResult in the
// GTK 3 APIs (4.0, 4.1), a JSCValue in the GTK 4 API (6.0).
#if GTK_CHECK_VERSION(4, 0, 0)
using ScriptMessage = JSCValue;
inline JSCValue* script_message_value(ScriptMessage* message) { return message; }
#else
using ScriptMessage = WebKitJavascriptResult;
inline JSCValue* script_message_value(ScriptMessage* message) {
  return webkit_javascript_result_get_js_value(message);
}
#endif

inline std::string script_message_text(ScriptMessage* message) {
  JSCValue* value = script_message_value(message);
  if (!value || !jsc_value_is_string(value)) return {};
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

inline void evaluate_script(WebKitWebView* view, const std::string& script) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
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

}  // namespace orvane::shell::gtk_compat
