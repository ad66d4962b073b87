// libFuzzer target: any bytes as a message the page's bridge posts to the
// call channel ("@token@" in the input stands for the bridge's token), taken
// through the shell's real channel (message reading, guarded command names,
// access checks, the event commands and their event names) to the
// dispatcher's matching and each command's argument readers. The program's
// own commands' bodies are not run: they would write files and reach the
// network.
//
// What must hold: every script the page receives hands its callback one
// JSON text that parses; arguments that are read are exactly what the page
// sent (the bytes of `data` as unsigned integers up to 255, texts unchanged);
// a refused argument is refused with the invalid-args text of its key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dispatch.h"
#include "lib/page_args.h"
#include "shell/builder.h"
#include "shell/test_context.h"
#include "support/shell/in_process_runtime.h"

namespace {

using nlohmann::json;
using namespace orvane;

constexpr std::string_view TOKEN_PLACEHOLDER = "@token@";

// The in-process backend, keeping nothing of what it evaluates: each script
// is checked and dropped.
class CheckingRuntime final : public testing::InProcessRuntime {
 protected:
  Status evaluate_script_impl(shell::WebView&, const std::string& script) override {
    static constexpr std::string_view PREFIX = "window.__ORVANE_BRIDGE__.__run(";
    if (!script.starts_with(PREFIX) || !script.ends_with(')')) std::abort();
    const std::string_view call(script.data() + PREFIX.size(), script.size() - PREFIX.size() - 1);
    const std::size_t comma = call.find(',');
    // The page chooses its callback numbers; a listener's may read as negative.
    const std::size_t digits = call.starts_with('-') ? 1 : 0;
    if (comma == std::string_view::npos || comma == digits || call.find_first_not_of("0123456789", digits) != comma)
      std::abort();
    const json literal = json::parse(call.substr(comma + 1), nullptr, false);
    if (!literal.is_string() || json::parse(literal.get<std::string>(), nullptr, false).is_discarded()) std::abort();
    return {};
  }
};

// The payload of the call being read, to compare the read arguments with.
const shell::InvokePayload* sent = nullptr;

const json* sent_value(std::string_view key) {
  const json* object = std::get_if<json>(sent);
  if (object == nullptr || !object->is_object()) return nullptr;
  auto found = object->find(key);
  return found == object->end() ? nullptr : &*found;
}

void expect_text(std::string_view key, const std::string& read) {
  const json* value = sent_value(key);
  if (value == nullptr || !value->is_string() || value->get<std::string>() != read) std::abort();
}

void expect_optional_text(std::string_view key, const std::optional<std::string>& read) {
  if (read) return expect_text(key, *read);
  const json* value = sent_value(key);
  if (value != nullptr && !value->is_null()) std::abort();
}

void expect_u32(std::string_view key, std::uint32_t read) {
  const json* value = sent_value(key);
  if (value == nullptr || !value->is_number_unsigned() || value->get<std::uint64_t>() != read) std::abort();
}

void check_args(const lib::AssetCheckArgs& args) {
  const json* value = sent_value("force");
  if (args.force ? (value == nullptr || *value != *args.force) : (value != nullptr && !value->is_null())) std::abort();
}

void check_args(const lib::SaveDocumentArgs& args) {
  expect_text("fileName", args.file_name);
  expect_optional_text("mimeType", args.mime_type);
  const json* data = sent_value("data");
  if (data == nullptr || !data->is_array() || data->size() != args.data.size()) std::abort();
  for (std::size_t i = 0; i < args.data.size(); ++i) {
    if (!(*data)[i].is_number_unsigned() || (*data)[i].get<std::uint64_t>() != args.data[i]) std::abort();
  }
}

void check_args(const lib::DownloadDocumentArgs& args) {
  expect_text("url", args.url);
  expect_optional_text("fileName", args.file_name);
}

void check_args(const lib::PrintDocumentArgs& args) {
  expect_text("fileName", args.file_name);
  expect_u32("pageSize", args.page_size);
  expect_u32("pageOrientation", args.page_orientation);
}

void check_args(const lib::NoArgs&) {}

// A row of the real table whose body only checks what was read. Rows run at
// once on the UI thread, so each input is done when its message is.
template <typename Args>
lib::CallRunner reading(Result<Args> (*read)(const lib::CommandArgs&), bool takes_window = false) {
  lib::CallRunner runner = lib::async_runner<Args>(
      read,
      [](lib::AsyncCall call, Args args) {
        check_args(args);
        call.resolver.resolve(json(nullptr));
      },
      takes_window);
  return [read, runner](shell::Invoke& call, lib::AsyncRuntime& runtime) {
    Result<Args> direct = read(lib::CommandArgs(call.command, call.payload));
    if (!direct && direct.error().rfind("invalid args `", 0) != 0) std::abort();
    sent = &call.payload;
    runner(call, runtime);
    sent = nullptr;
  };
}

lib::CallRunner answering() {
  return [](shell::Invoke& call, lib::AsyncRuntime&) { call.resolver.resolve(json(nullptr)); };
}

std::vector<lib::CommandRow> fuzz_table() {
  using enum lib::CommandMode;
  std::vector<lib::CommandRow> rows;
  for (const lib::CommandRow& row : lib::command_table()) {
    lib::CallRunner run = answering();
    if (row.name == "asset_check") run = reading(lib::read_asset_check_args);
    if (row.name == "save_document") run = reading(lib::read_save_document_args);
    if (row.name == "download_document") run = reading(lib::read_download_document_args);
    if (row.name == "print_document") run = reading(lib::read_print_document_args, true);
    if (row.name.starts_with("native_update_")) run = reading(lib::read_no_args);
    rows.push_back({row.name, kSync, run});
  }
  return rows;
}

// The tests' context with the event commands, the menu group and the
// commands that read numbers into the window system's integers granted; no
// command that closes the window: that would leave every later input
// without a page. Menu calls run whole (they change only the page's own
// menus); the window commands stop at the missing window system, after
// their arguments are read.
shell::AppContext fuzz_context() {
  shell::AppContext context = testing::test_context();
  std::erase_if(context.access_control.allowed,
                [](const shell::ResolvedGrant& grant) { return grant.group != "core:event"; });
  for (const char* command :
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_window_menu", "text", "set_text", "set_enabled", "set_accelerator", "set_checked"}) {
    context.access_control.allowed.push_back({"core:menu", command, {"main"}});
  }
  for (const char* command : {"set_size", "set_position", "monitor_from_point"}) {
    context.access_control.allowed.push_back({"core:window", command, {"main"}});
  }
  return context;
}

struct App {
  CheckingRuntime runtime;
  lib::AsyncRuntime async{1, 1};
  std::vector<lib::CommandRow> table = fuzz_table();

  App() {
    auto builder = testing::builder_with_scheme();
    builder.invoke_handler([this](shell::Invoke& call) { return lib::dispatch_from(table, call, async); });
    std::thread([this, builder = std::move(builder)]() mutable {
      (void)std::move(builder).run_with(fuzz_context(), runtime);
      std::abort();  // the loop never ends while fuzzing
    }).detach();
    runtime.wait_ready();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static App* app = new App();
  std::string body(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; (at = body.find(TOKEN_PLACEHOLDER, at)) != std::string::npos;) {
    body.replace(at, TOKEN_PLACEHOLDER.size(), app->runtime.token());
    at += app->runtime.token().size();
  }
  app->runtime.post_raw_message("main", body);
  // Replies are posted to the UI thread; this job runs after them. A fresh
  // page then forgets the listeners the message may have added.
  app->runtime.navigate("main", "orvane://localhost/index.html");
  return 0;
}
