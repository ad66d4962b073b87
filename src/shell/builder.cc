/*
 * Each adding method records a label in order_ and stores its part in assembly_, returning the
 * builder for chaining; run_with then moves the whole assembly into the runtime.
 */
#include "shell/builder.h"

#include <utility>

namespace orvane::shell {

Builder Builder::with_defaults() {
  Builder builder;
  builder.assembly_.command_handler = [](Invoke&) { return false; };
  builder.assembly_.setup = [](AppHandle&) { return Status{}; };
  return builder;
}

Builder& Builder::plugin(Plugin plugin) {
  // The label is built before the plugin is moved from.
  order_.push_back("plugin:" + plugin.name);
  assembly_.plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::register_uri_scheme(std::string name, SchemeHandler handler) {
  order_.push_back("scheme:" + name);
  assembly_.schemes.emplace_back(std::move(name), std::move(handler));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  // Replacing keeps only the last handler, but order_ records every call.
  order_.emplace_back("invoke_handler");
  assembly_.command_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  order_.emplace_back("setup");
  assembly_.setup = std::move(hook);
  return *this;
}

Status Builder::run_with(AppContext context, Runtime& runtime) {
  // assembly_ is moved out, so a builder's parts go to its first run only; order_ is kept.
  return runtime.run(std::move(assembly_), std::move(context));
}

}  // namespace orvane::shell
