// Restart: clean up, start this executable again with the same arguments,
// end this process with status 0 whatever the start's outcome.
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/log.h"
#include "shell/app_handle.h"
#include "shell/app_shared.h"
#include "shell/process_args.h"
#include "shell/runtime.h"

extern char** environ;

namespace orvane::shell {

namespace {

constexpr const char* LOG_TARGET = "orvane_shell";

}  // namespace

void AppHandle::restart() const {
  if (shared_->on_ui_thread()) {
    if (Runtime* runtime = shared_->runtime()) runtime->shutdown();
  }
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.emplace_back("orvane");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) ORVANE_WARN(LOG_TARGET, "could not start the new process: error {}", rc);
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
  std::exit(0);
}

}  // namespace orvane::shell
