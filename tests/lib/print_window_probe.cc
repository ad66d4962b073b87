// The print_document command in a real WebKitGTK window. Usage:
//   lib_print_window_probe <fileName> <pageSize> <pageOrientation>
//     one print; the answer as {"ok": ..., "value": ...}
//   lib_print_window_probe --many <count> <fileName>
//     <count> prints at once, call i with page size (i % 2 ? 0 : 7) and
//     orientation (i / 2 % 2); {"answers": [{"ok": ..., "value": ...}, ...]}
//   lib_print_window_probe --kill-during-print <fileName> <fd>
//     the page asks for a print; the probe writes {"printing": true} and
//     starts it only once a byte can be read from <fd>, so that the caller
//     can stop the web process first. Its own answer is written as
//     {"printed": {"ok": ..., "value": ...}} and the page shown again as
//     {"reloaded": true}; then the window closes.
//   lib_print_window_probe --direct <output path>
//     the web view's own print to that path
// Each report is one JSON line on standard output. Every page load, records
// of the shell ({"warning": "..."} from warnings up, {"record": "..."} below)
// and, with each load, the file printer's
// label in the user's language ({"load": n, "filePrinterLabel": "..."}) are
// reported too.
#include <libintl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <nlohmann/json.hpp>

#include "../shell/test_context.h"
#include "../support/guarded_main.h"
#include "common/log.h"
#include "lib/async_runtime.h"
#include "lib/dispatch.h"
#include "lib/page_args.h"
#include "lib/print_document_command.h"
#include "shell/shell.h"

namespace {

using nlohmann::json;
using namespace orvane;

constexpr const char* PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>print probe</title>
<style>body { background: #123456; color: #fff; font: 40px sans-serif; }</style></head>
<body><h1>Orvane print probe</h1><p>Invoice 42, total 1,234.00</p><p id="print">not printed</p><script>
const bridge = window.__ORVANE_BRIDGE__;
let prints = 0;
window.addEventListener('beforeprint', () => {
  document.getElementById('print').textContent = 'print number ' + (++prints);
});
const settled = (promise) => promise.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
window.addEventListener('load', () => setTimeout(async () => {
  const load = await bridge.invoke('loaded');
  const asked = JSON.parse(decodeURIComponent(location.hash.slice(1)));
  if (load > 1) return bridge.invoke('report', { reloaded: true });
  if (asked.mode === 'many') {
    const calls = [];
    for (let i = 0; i < asked.count; ++i) {
      const args = { fileName: asked.fileName, pageSize: i % 2 ? 0 : 7, pageOrientation: Math.floor(i / 2) % 2 };
      calls.push(settled(bridge.invoke('print_document', args)));
    }
    return bridge.invoke('report', { answers: await Promise.all(calls) });
  }
  if (asked.mode === 'kill') {
    return bridge.invoke('print_and_report', { fileName: asked.fileName, pageSize: 7, pageOrientation: 0 });
  }
  bridge.invoke('report', await settled(bridge.invoke(asked.command, asked.args)));
}, 100));
</script></body></html>)HTML";

std::mutex output_mutex;

void write_line(const json& line) {
  std::lock_guard lock(output_mutex);
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// The shell's records, one line each.
class RecordLines : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    write_line({{message.level < spdlog::level::warn ? "record" : "warning",
                 std::string(message.payload.data(), message.payload.size())}});
  }
  void flush_() override {}
};

void serve(const shell::SchemeRequestContext&, const shell::HttpRequest&, const shell::Responder& responder) {
  std::string page = PAGE;
  responder.respond(shell::HttpResponse{200, {{"Content-Type", "text/html"}}, {page.begin(), page.end()}});
}

const std::vector<lib::CommandRow>& rows() {
  static const std::vector<lib::CommandRow> table{
      {"print_document", lib::CommandMode::kAsync,
       lib::async_runner<lib::PrintDocumentArgs>(lib::read_print_document_args, lib::print_document_body(), true)}};
  return table;
}

// The web view's print with the default page, answered on the UI thread.
void print_direct(shell::Invoke& call) {
  shell::PdfPrintRequest request;
  request.output = std::get<json>(call.payload).at("output").get<std::string>();
  call.window->webview().print_to_pdf(request, [resolver = call.resolver](const Status& status) {
    if (status) return resolver.resolve(json("printed"));
    resolver.reject_text(status.error());
  });
}

// Progress of --kill-during-print, on the UI thread: the window closes once
// the print was answered and the page is shown again.
struct KillRun {
  bool printed = false;
  bool reloaded = false;
};
KillRun kill_run;
int start_print_fd = -1;

void close_when_both_seen(const std::shared_ptr<shell::Window>& window) {
  if (kill_run.printed && kill_run.reloaded) (void)window->close();
}

// print_document answered here rather than to the page, which is gone by then.
void print_and_report(shell::Invoke& call) {
  auto args = lib::read_print_document_args(lib::CommandArgs(call.command, call.payload));
  if (!args) return call.resolver.reject_text(args.error());
  call.resolver.resolve(json(nullptr));
  write_line({{"printing", true}});
  std::thread([app = call.app, window = call.window, args = std::move(args)] {
    char go = 0;
    if (::read(start_print_fd, &go, 1) != 1) return;
    auto printed = lib::print_document(app, window, *args, std::chrono::seconds(60));
    json answer =
        printed ? json{{"ok", true}, {"value", printed->file_name}} : json{{"ok", false}, {"value", printed.error()}};
    write_line({{"printed", answer}});
    (void)window->post_ui_job([window](shell::WebView&) {
      kill_run.printed = true;
      close_when_both_seen(window);
    });
  }).detach();
}

int load_count = 0;
bool kill_mode = false;

bool commands(shell::Invoke& call) {
  const json& payload = std::get<json>(call.payload);
  if (call.command == "loaded") {
    write_line({{"load", ++load_count}, {"filePrinterLabel", dgettext("gtk30", "Print to File")}});
    call.resolver.resolve(json(load_count));
    return true;
  }
  if (call.command == "print_direct") {
    print_direct(call);
    return true;
  }
  if (call.command == "print_and_report") {
    print_and_report(call);
    return true;
  }
  if (call.command != "report") return lib::dispatch_from(rows(), call, lib::AsyncRuntime::shared());
  write_line(payload);
  call.resolver.resolve(json(nullptr));
  if (payload.contains("reloaded") && kill_mode) {
    kill_run.reloaded = true;
    close_when_both_seen(call.window);
    return true;
  }
  (void)call.window->close();
  return true;
}

}  // namespace

int run_main(int argc, char** argv) {
  json asked;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && mode == "--direct") {
    asked = {{"command", "print_direct"}, {"args", {{"output", argv[2]}}}};
  } else if (argc == 4 && mode == "--many") {
    asked = {{"mode", "many"}, {"count", std::stoi(argv[2])}, {"fileName", argv[3]}};
  } else if (argc == 4 && mode == "--kill-during-print") {
    asked = {{"mode", "kill"}, {"fileName", argv[2]}};
    kill_mode = true;
    start_print_fd = std::stoi(argv[3]);
  } else if (argc == 4) {
    asked = {
        {"command", "print_document"},
        {"args", {{"fileName", argv[1]}, {"pageSize", std::stoul(argv[2])}, {"pageOrientation", std::stoul(argv[3])}}}};
  } else {
    std::fprintf(stderr,
                 "usage: %s <fileName> <pageSize> <pageOrientation> | --many <count> <fileName> | "
                 "--kill-during-print <fileName> <fd> | --direct <output path>\n",
                 argv[0]);
    return 2;
  }
  std::string fragment;
  for (unsigned char c : asked.dump()) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    fragment += hex;
  }
  logger("orvane_shell")->sinks().push_back(std::make_shared<RecordLines>());
  shell::AppContext context = testing::test_context();
  context.windows.front().url = "orvane://localhost/index.html#" + fragment;

  auto builder = shell::Builder::with_defaults();
  builder.register_uri_scheme("orvane", serve).invoke_handler(commands);
  Status status = std::move(builder).run(std::move(context));
  if (!status) {
    std::fprintf(stderr, "error while running the print probe: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  return orvane::testing::run_reporting_exceptions("print window probe", [&] { return run_main(argc, argv); });
}
