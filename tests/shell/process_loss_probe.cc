// A program on the shell's WebKitGTK backend for the window test of lost web
// processes. Its page reports each load through the bridge ({"loaded": n});
// when the shell shows its own page in place of the page, the probe prints
// what that page says ({"stopped": {...}}) and follows its "try again" link,
// as a user's click would. One JSON line each on standard output.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/guarded_main.h"
#include "probe_context.h"
#include "shell/shell.h"

namespace {

using nlohmann::json;
using namespace orvane::shell;

// Served for every request to the scheme. Each load invokes "loaded" through the bridge, so each
// fresh web process reports once.
constexpr const char* PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>loss probe</title></head>
<body><script>window.__ORVANE_BRIDGE__.invoke('loaded');</script></body></html>)HTML";

// Flushes each line because the test reads the output file while the probe is still running.
void print(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// Answers any request with PAGE, whatever its path.
void serve(const SchemeRequestContext&, const HttpRequest& request, const Responder& responder) {
  std::string page = PAGE;
  responder.respond(HttpResponse{200, {{"Content-Type", "text/html"}}, {page.begin(), page.end()}});
  (void)request;
}

// loads counts across every web process: the test kills one after each of loads 1 to 3, then waits
// for load 4.
bool commands(Invoke& call) {
  static int loads = 0;
  if (call.command != "loaded") return false;
  print({{"loaded", ++loads}});
  call.resolver.resolve(json(nullptr));
  return true;
}

// Depth-first search for the first WebKitWebView, which may sit inside containers. The list from
// gtk_container_get_children is the caller's to free.
WebKitWebView* web_view_of(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l && !found; l = l->next) found = web_view_of(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

// Reads the shell's stopped page. Expects an h1 and an element with id "try-again".
constexpr const char* READ_STOPPED_PAGE =
    "JSON.stringify({title: document.title, heading: document.querySelector('h1').textContent,"
    " link: document.getElementById('try-again').href, text: document.getElementById('try-again').textContent})";

void on_read(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    print({{"error", error ? error->message : "no value"}});
    g_clear_error(&error);
    return;
  }
  char* text = jsc_value_to_string(value);
  // Parsing without exceptions, so unreadable text is printed as a discarded value instead of
  // throwing.
  print({{"stopped", json::parse(text, nullptr, false)}});
  g_free(text);
  g_object_unref(value);
  const char* click = "document.getElementById('try-again').click()";
  // Clicks the link as a user would; the test then waits for load 4.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), click, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (event != WEBKIT_LOAD_FINISHED || !uri || std::string(uri).rfind("data:", 0) != 0) return;
  webkit_web_view_evaluate_javascript(view, READ_STOPPED_PAGE, -1, nullptr, nullptr, nullptr, on_read, nullptr);
}

}  // namespace

int run_main() {
  AppContext context = orvane::testing::probe_context("orvane://localhost/index.html");
  auto builder = Builder::with_defaults();
  builder.register_uri_scheme("orvane", serve).invoke_handler(commands).setup([](AppHandle& app) -> orvane::Status {
    auto window = app.create_window(app.config().windows.front());
    if (!window) return orvane::make_error(window.error());
    // Runs after create_window, so the new view is among the toplevels and load-changed is
    // connected before any stopped page can load.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
      if (WebKitWebView* view = web_view_of(GTK_WIDGET(l->data))) {
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
      }
    }
    g_list_free(toplevels);
    return {};
  });
  // run blocks until the app ends; a failing status becomes exit code 1.
  orvane::Status status = std::move(builder).run(std::move(context));
  if (!status) {
    std::fprintf(stderr, "error while running probe: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}

// run_reporting_exceptions runs run_main under the name "process loss probe".
int main() {
  return orvane::testing::run_reporting_exceptions("process loss probe", [] { return run_main(); });
}
