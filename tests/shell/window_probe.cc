// A small program on the shell's WebKitGTK backend for the window tests.
// Usage: shell_window_probe [--automation] [<mode> [value]]. It opens one window on
// orvane://localhost/index.html?mode=<mode>&value=<value>; the page runs the
// mode's script and calls "report" with what it saw; the program prints one
// JSON line per report and closes the window, which ends the program.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/guarded_main.h"
#include "probe_context.h"
#include "shell/shell.h"

namespace {

using nlohmann::json;
using namespace orvane::shell;
using orvane::Status;

// The page reads mode and value from its own query; each mode reports once through the bridge,
// except idle, which leaves the page for automation to drive.
constexpr const char* PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>probe page</title></head>
<body><script>
const params = new URLSearchParams(location.search);
const mode = params.get('mode');
const value = params.get('value');
const bridge = window.__ORVANE_BRIDGE__;
const report = (data) => bridge.invoke('report', data);
const fail = (e) => report({ error: String(e) });
async function main() {
  if (mode === 'fetch') {
    const response = await fetch('/custom?x=1', { method: 'POST', headers: { 'X-Asked': 'yes' }, body: 'ping' });
    return report({ status: response.status, statusText: response.statusText,
                    probe: response.headers.get('X-Orvane-Probe'), type: response.headers.get('Content-Type'),
                    body: await response.text(), width: window.innerWidth, height: window.innerHeight });
  }
  if (mode === 'storage-write') { localStorage.setItem('probe', value); return report({ wrote: value }); }
  if (mode === 'storage-read') return report({ read: localStorage.getItem('probe') });
  if (mode === 'invoke') {
    const out = {};
    await bridge.invoke('nope').catch((e) => { out.unknown = e; });
    await bridge.invoke('plugin:updater|check').catch((e) => { out.refused = e; });
    out.bytes = await bridge.invoke('count', new Uint8Array([1, 2, 3, 250]));
    out.echo = await bridge.invoke('echo', { text: '<\/script>"\u2028' });
    await bridge.invoke('echo\ud800').catch((e) => { out.loneName = e; });
    await bridge.invoke('echo', { text: 'a\udc00' }).then((v) => { out.loneArg = v; }, (e) => { out.loneArg = e; });
    out.foreign = typeof window.webkit.messageHandlers.orvaneIpc;
    return report(out);
  }
  if (mode === 'events') {
    const got = new Promise((resolve) => {
      const handler = bridge.registerCallback((event) => resolve(event), false);
      bridge.invoke('core:event|listen', { event: 'probe-event', target: { kind: 'Any' }, handler })
        .then((id) => bridge.invoke('emit-later', { id }));
    });
    return report({ event: await got });
  }
  if (mode === 'idle') return null;
  return report({ error: 'unknown mode ' + mode });
}
main().catch(fail);
</script></body></html>)HTML";

// window_test reads these lines through a pipe, so each one is flushed as soon as it is written.
void print(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// Answers by path, ignoring the query: /custom echoes the method, X-Asked header, body and the
// asking web view's label with 202; /index.html serves PAGE; anything else gets a 404.
void serve(const SchemeRequestContext& ctx, const HttpRequest& request, const Responder& responder) {
  auto path = request.url.substr(0, request.url.find('?'));
  if (path == "orvane://localhost/custom") {
    std::string asked;
    // Names are compared exactly; if X-Asked appears more than once, the last one wins.
    for (const auto& [name, value] : request.headers) {
      if (name == "X-Asked") asked = value;
    }
    std::string body = "probe body: " + request.method + " " + asked + " " +
                       std::string(request.body.begin(), request.body.end()) + " from " + ctx.webview_label;
    responder.respond(HttpResponse{202,
                                   {{"X-Orvane-Probe", "first"}, {"Content-Type", "text/plain"}},
                                   std::vector<std::uint8_t>(body.begin(), body.end())});
    return;
  }
  if (path == "orvane://localhost/index.html") {
    std::string page = PAGE;
    responder.respond(HttpResponse{200, {{"Content-Type", "text/html"}}, {page.begin(), page.end()}});
    return;
  }
  responder.respond(HttpResponse{404, {{"Content-Type", "text/plain"}}, {'N', 'o'}});
}

// Finds the top-level window with this title and returns its size, plus the first default icon's
// width, height and first four pixel bytes; null when no window has that title.
json window_facts(const std::string& title) {
  for (GList* l = gtk_window_list_toplevels(); l; l = l->next) {
    GtkWindow* window = GTK_WINDOW(l->data);
    if (title != gtk_window_get_title(window)) continue;
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    json icon = nullptr;
    if (GList* icons = gtk_window_get_default_icon_list()) {
      auto* pixbuf = GDK_PIXBUF(icons->data);
      guchar* pixel = gdk_pixbuf_get_pixels(pixbuf);
      icon = {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), pixel[0], pixel[1], pixel[2], pixel[3]};
      g_list_free(icons);
    }
    return {{"title", title}, {"width", width}, {"height", height}, {"icon", icon}};
  }
  return nullptr;
}

// Returning false leaves any other name to the shell, which the invoke mode's "nope" call relies
// on.
bool commands(Invoke& call) {
  if (call.command == "report") {
    json line = std::get<json>(call.payload);
    // The window is looked up by its configured title, so the report carries what GTK shows for
    // it.
    line["window"] = window_facts(call.window->config().title);
    print(line);
    call.resolver.resolve(json(nullptr));
    auto window = call.window;
    (void)window->close();
    // Posted after close: the printed status shows whether the shell still accepts UI jobs, and
    // the job's own line must not appear.
    Status late = window->post_ui_job([](WebView&) { print({{"job", "ran after close"}}); });
    print({{"post_after_close", late.ok() ? std::string("posted") : late.error()}});
    return true;
  }
  if (call.command == "count") {
    // Binary payloads arrive as bytes; -1 reports that the payload came as JSON instead.
    auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.payload);
    call.resolver.resolve(json(bytes ? static_cast<int>(bytes->size()) : -1));
    return true;
  }
  if (call.command == "echo") {
    call.resolver.resolve(std::get<json>(call.payload));
    return true;
  }
  if (call.command == "emit-later") {
    AppHandle app = call.app;
    auto id = std::get<json>(call.payload)["id"];
    // Emits from a detached worker thread, so the event reaches the page from outside the UI
    // thread; the copied resolver settles the call after the emit.
    std::thread([app, id, resolver = call.resolver] {
      (void)app.emit("probe-event", {{"from", "worker"}, {"listenId", id}});
      resolver.resolve(json(nullptr));
    }).detach();
    return true;
  }
  return false;
}

}  // namespace

int run_main(int argc, char** argv) {
  // Options ("--automation" from WebDriver) are skipped; a run without a mode idles.
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--", 0) != 0) words.emplace_back(argv[i]);
  }
  // With no words the mode is idle and the value empty, so the URL ends in ?mode=idle&value=.
  std::string mode = words.size() > 0 ? words[0] : "idle";
  std::string value = words.size() > 1 ? words[1] : "";
  AppContext context = orvane::testing::probe_context("orvane://localhost/index.html?mode=" + mode + "&value=" + value);
  // Grants listen and unlisten to the main window so the events mode may subscribe.
  for (const char* command : {"listen", "unlisten"}) {
    context.access_control.allowed.push_back(ResolvedGrant{"core:event", command, {"main"}});
  }

  auto builder = Builder::with_defaults();
  // setup prints the data and home folders, then opens the first configured window; a failure to
  // create it becomes the run's error.
  builder.register_uri_scheme("orvane", serve).invoke_handler(commands).setup([](AppHandle& app) -> Status {
    print({{"data_dir", app.data_dir().string()}, {"home_dir", app.home_dir().string()}});
    auto window = app.create_window(app.config().windows.front());
    if (!window) return orvane::make_error(window.error());
    return {};
  });
  // run returns when the app ends; a failed status, such as having no display, goes to stderr with
  // exit code 1.
  orvane::Status status = std::move(builder).run(std::move(context));
  if (!status) {
    std::fprintf(stderr, "error while running probe: %s\n", status.error().c_str());
    return 1;
  }
  print({{"exit", "ok"}});
  return 0;
}

int main(int argc, char** argv) {
  return orvane::testing::run_reporting_exceptions("window probe", [&] { return run_main(argc, argv); });
}
