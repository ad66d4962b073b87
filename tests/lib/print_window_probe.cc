// The print_document command in a real WebKitGTK window. Usage:
// lib_print_window_probe <fileName> <pageSize> <pageOrientation>, or
// lib_print_window_probe --direct <output path> for the web view's own print
// to that path. The page asks for the print once it has loaded and reports
// the answer; the program prints it as one JSON line ({"ok": ..., "value":
// ...}) and closes the window.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/async_runtime.h"
#include "lib/dispatch.h"
#include "lib/page_args.h"
#include "lib/print_document_command.h"
#include "shell/shell.h"
#include "../shell/test_context.h"

namespace {

using nlohmann::json;
using namespace orvane;

constexpr const char* PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>print probe</title>
<style>body { background: #123456; color: #fff; font: 40px sans-serif; }</style></head>
<body><h1>Orvane print probe</h1><p>Invoice 42, total 1,234.00</p><script>
const bridge = window.__ORVANE_BRIDGE__;
window.addEventListener('load', () => setTimeout(() => {
  const asked = JSON.parse(decodeURIComponent(location.hash.slice(1)));
  bridge.invoke(asked.command, asked.args)
    .then((value) => bridge.invoke('report', { ok: true, value }),
          (error) => bridge.invoke('report', { ok: false, value: error }));
}, 100));
</script></body></html>)HTML";

void serve(const shell::SchemeRequestContext&, const shell::HttpRequest&, shell::Responder responder) {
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
  call.window->webview().print_to_pdf(request, [resolver = call.resolver](Status status) {
    if (status) return resolver.resolve(json("printed"));
    resolver.reject_text(status.error());
  });
}

bool commands(shell::Invoke& call) {
  if (call.command == "print_direct") {
    print_direct(call);
    return true;
  }
  if (call.command != "report") return lib::dispatch_from(rows(), call, lib::AsyncRuntime::shared());
  std::printf("%s\n", std::get<json>(call.payload).dump().c_str());
  std::fflush(stdout);
  call.resolver.resolve(json(nullptr));
  (void)call.window->close();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  json asked;
  if (argc == 3 && std::string(argv[1]) == "--direct") {
    asked = {{"command", "print_direct"}, {"args", {{"output", argv[2]}}}};
  } else if (argc == 4) {
    asked = {{"command", "print_document"},
             {"args", {{"fileName", argv[1]}, {"pageSize", std::stoul(argv[2])}, {"pageOrientation", std::stoul(argv[3])}}}};
  } else {
    std::fprintf(stderr, "usage: %s <fileName> <pageSize> <pageOrientation> | --direct <output path>\n", argv[0]);
    return 2;
  }
  std::string fragment;
  for (unsigned char c : asked.dump()) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    fragment += hex;
  }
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
