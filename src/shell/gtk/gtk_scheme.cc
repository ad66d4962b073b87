// Custom URL schemes on WebKitGTK: requests reach the application's handler on
// the UI thread; its answer, from whichever thread, is finished there with its
// status, headers and body unchanged.
#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

HttpRequest read_request(WebKitURISchemeRequest* request) {
  HttpRequest http;
  http.url = webkit_uri_scheme_request_get_uri(request);
  http.method = gtk_compat::request_method(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) http.headers.emplace_back(name, value);
  }
  http.body = gtk_compat::request_body(request);
  return http;
}

void finish(WebKitURISchemeRequest* request, HttpResponse& response) {
  // The stream takes the body as it is, without a copy.
  const auto length = static_cast<gint64>(response.body.size());
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);

  const char* phrase = soup_status_get_phrase(response.status);
  webkit_uri_scheme_response_set_status(answer, response.status, phrase ? phrase : "");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

struct PendingAnswer {
  WebKitURISchemeRequest* request;
  HttpResponse response;
};

gboolean finish_pending(gpointer data) {
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
  finish(pending->request, pending->response);
  g_object_unref(pending->request);
  return G_SOURCE_REMOVE;
}

}  // namespace

Status GtkRuntime::register_scheme_impl(const std::string& name) {
  webkit_web_context_register_uri_scheme(web_context(), name.c_str(), on_scheme_request, this, nullptr);
  // The scheme keeps its own origin: secure (so storage and fetch work as on
  // https) and CORS-enabled. Not "local": WebKit would then treat its pages
  // like file: ones and refuse their same-origin fetches.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context());
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  return {};
}

void GtkRuntime::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkRuntime*>(data);
  std::string label;
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "orvane-label"))) label = name;
  }
  std::string scheme = webkit_uri_scheme_request_get_scheme(request);
  HttpRequest http = read_request(request);
  g_object_ref(request);
  // The answer is always finished on the UI thread, whichever thread responds:
  // at once when the handler answers there, else by a source of the UI
  // thread's context (never run on the responding thread, even once that
  // context has no loop).
  Responder responder([request](HttpResponse response) {
    auto* pending = new PendingAnswer{request, std::move(response)};
    if (g_main_context_is_owner(g_main_context_default())) {
      finish_pending(pending);
      return;
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, finish_pending, pending, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  });
  self->Runtime::on_scheme_request(scheme, label, http, std::move(responder));
}

}  // namespace orvane::shell
