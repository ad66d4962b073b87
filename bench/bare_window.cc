// The baseline of bench_window_fetch: a bare WebKitGTK window whose own
// `orvane` scheme handler reads each file from a folder on disk, on the UI
// thread, and answers with the same headers as the program. Driven by
// WebKitWebDriver like the program: bench_bare_window --automation --root=<folder>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_response.h"

namespace {

namespace fs = std::filesystem;

// State that every callback shares. main passes a pointer to its local instance as user data, so
// the pointer stays valid while gtk_main runs.
struct Bare {
  fs::path root;
  WebKitWebContext* context = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

// "orvane://localhost/a/b.js?x" gives "a/b.js"; nothing gives "index.html".
std::string request_path(std::string uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  const auto host = uri.find("://");
  const auto slash = host == std::string::npos ? std::string::npos : uri.find('/', host + 3);
  std::string path = slash == std::string::npos ? std::string() : uri.substr(slash + 1);
  return path.empty() ? "index.html" : path;
}

// Runs on the UI thread for each request and always finishes it with a response. The response
// stays the not-found one unless the file is read.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* bare = static_cast<Bare*>(data);
  const std::string path = request_path(webkit_uri_scheme_request_get_uri(request));
  orvane::shell::HttpResponse response = orvane::assets::not_found_response();
  // A path holding ".." anywhere, even inside a name like "a..b.js", keeps the not-found answer
  // without touching the disk.
  if (path.find("..") == std::string::npos) {
    gchar* contents = nullptr;
    gsize length = 0;
    // Reads the whole file at once, resolved under the root folder. A read failure discards its
    // error and leaves the not-found response.
    if (g_file_get_contents((bare->root / path).c_str(), &contents, &length, nullptr)) {
      // The bytes are copied into the vector before the GLib buffer is freed. The headers are
      // chosen from the path.
      response = orvane::assets::asset_response(std::vector<std::uint8_t>(contents, contents + length), path);
      g_free(contents);
    }
  }
  // The stream keeps its own reference to the bytes, so the local reference can be dropped at
  // once. The same holds for the stream once the response holds it.
  GBytes* body = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  g_object_unref(stream);
  // The reason phrase comes from libsoup's table for the status code.
  webkit_uri_scheme_response_set_status(answer, response.status, soup_status_get_phrase(response.status));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // Content-Type goes both into the header list and into the response's own content type.
    if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(answer, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
}

// Every automation session gets the one view that main built, so WebDriver drives that window
// rather than a new one.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) { return static_cast<Bare*>(data)->view; }

// Names the application for the automation session and hands the same Bare pointer on to
// create-web-view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bench-bare-window");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

int main(int argc, char** argv) {
  Bare bare;
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    // Skips the seven characters of "--root=". A later --root= replaces an earlier one, and other
    // arguments are left for gtk_init.
    if (std::strncmp(argv[i], "--root=", 7) == 0) bare.root = argv[i] + 7;
  }
  // Without a root folder, prints usage and exits with status 2 before GTK starts.
  if (bare.root.empty()) {
    std::fprintf(stderr, "usage: %s [--automation] --root=<folder>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  // As the program's context: a persistent profile of its own, no page
  // cache and a small memory cache.
  const fs::path base = fs::path(g_get_user_data_dir()) / "bench-bare-window";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
  bare.context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(bare.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme is registered before any view exists, so the first load at the end of main already
  // reaches on_request.
  webkit_web_context_register_uri_scheme(bare.context, "orvane", on_request, &bare, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(bare.context);
  // Marks the scheme as secure and CORS-enabled on this context.
  webkit_security_manager_register_uri_scheme_as_secure(security, "orvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvane");
  // Automation is allowed only when --automation is given. Only then does a session get its view
  // through on_automation_started.
  if (automation) {
    webkit_web_context_set_automation_allowed(bare.context, TRUE);
    g_signal_connect(bare.context, "automation-started", G_CALLBACK(on_automation_started), &bare);
  }

  // The view is tied to this context, and its automation flag matches the command line.
  bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", bare.context,
                                           "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  bare.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(bare.window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(bare.window), GTK_WIDGET(bare.view));
  // Closing the window ends gtk_main, after which main returns 0.
  g_signal_connect(bare.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(bare.window);
  webkit_web_view_load_uri(bare.view, "orvane://localhost/index.html");
  gtk_main();
  return 0;
}
