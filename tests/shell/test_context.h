// A small application context for the shell's tests.
#pragma once

#include "shell/app_context.h"
#include "shell/builder.h"

namespace orvane::testing {

inline shell::AppContext test_context() {
  shell::AppContext context;
  context.product_name = "Orvane";
  context.identifier = "test.orvane.app";
  shell::WindowConfig main;
  main.label = "main";
  main.create = true;
  main.url = "orvane://localhost/index.html";
  context.windows.push_back(main);
  auto grant = [](std::string group, std::string command) {
    return shell::ResolvedGrant{std::move(group), std::move(command), {"main"}};
  };
  context.access_control.allowed = {grant("core:event", "listen"), grant("core:event", "unlisten"),
                                    grant("core:event", "emit"),   grant("core:event", "emit_to"),
                                    grant("core:window", "fly"),   grant("echo", "say")};
  return context;
}

// The defaults plus an "orvane" scheme that answers 404: pages of that
// scheme's origin are the ones allowed to call.
inline shell::Builder builder_with_scheme() {
  auto builder = shell::Builder::with_defaults();
  builder.register_uri_scheme(
      "orvane", [](const shell::SchemeRequestContext&, const shell::HttpRequest&, const shell::Responder& responder) {
        responder.respond({404, {}, {}});
      });
  return builder;
}

}  // namespace orvane::testing
