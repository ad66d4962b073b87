// A program on the shell's WebKitGTK backend for the command-group window
// tests: one window "main" whose page may call every command of the app,
// path, window and web-view groups, the changes included, and of the image
// and resources groups. It waits to be
// driven through WebDriver (run it with --automation).
#include <string>
#include <vector>

#include "../support/guarded_main.h"
#include "config/access_control_data.h"
#include "probe_context.h"
#include "probe_page.h"
#include "shell/shell.h"

namespace {

using namespace orvane::shell;
namespace acl = orvane::config::acl;

void serve(const SchemeRequestContext&, const HttpRequest& request, const Responder& responder) {
  auto path = request.url.substr(0, request.url.find('?'));
  if (path == "orvane://localhost/index.html" || path == "orvane://localhost/frame.html") {
    std::string page = orvane::testing::PROBE_PAGE;
    responder.respond(HttpResponse{200, {{"Content-Type", "text/html"}}, {page.begin(), page.end()}});
    return;
  }
  responder.respond(HttpResponse{404, {{"Content-Type", "text/plain"}}, {'N', 'o'}});
}

// Every command of these groups, granted or not in the product.
void grant_all(AccessControlTables& access) {
  for (const auto& group : acl::GROUPS) {
    if (group.key != "core:app" && group.key != "core:path" && group.key != "core:window" &&
        group.key != "core:webview" && group.key != "core:image" && group.key != "core:resources") {
      continue;
    }
    for (const auto& command : group.commands) {
      access.allowed.push_back(ResolvedGrant{std::string(group.key), std::string(command.name), {"main"}});
    }
  }
}

}  // namespace

int run_main() {
  AppContext context = orvane::testing::probe_context("orvane://localhost/index.html");
  context.version_text = "2.3.4";
  context.version = SemVer{2, 3, 4, {}, {}};
  context.package_name = "orvane-probe";
  grant_all(context.access_control);

  auto builder = Builder::with_defaults();
  builder.register_uri_scheme("orvane", serve).setup([](AppHandle& app) -> orvane::Status {
    auto window = app.create_window(app.config().windows.front());
    if (!window) return orvane::make_error(window.error());
    return {};
  });
  orvane::Status status = std::move(builder).run(std::move(context));
  return status ? 0 : 1;
}

int main() {
  return orvane::testing::run_reporting_exceptions("core commands probe", [] { return run_main(); });
}
