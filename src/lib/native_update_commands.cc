/*
 * Builds the async bodies of the native-update commands. The check and install bodies log the
 * request and hand a job to run_blocking, which runs it on the runtime's blocking pool and settles
 * the call's resolver with the serialized status or the error text. The updater component comes
 * from the UpdaterSource on each call, so a missing plugin or missing settings becomes that call's
 * rejection. The install body also turns chunk lengths into progress events through a
 * ProgressCounter, while the download body resolves at once without a job.
 */
#include "lib/native_update_commands.h"

#include <optional>
#include <utility>

#include "assets/shell_version.h"
#include "common/log.h"
#include "native_update/progress_counter.h"
#include "updater/semver.h"
#include "updater/updater_plugin.h"

namespace orvane::lib {
namespace {

using native_update::NativeUpdateStatus;
using native_update::PLATFORM;

// Runs `job` on the blocking pool and settles the call with its status;
// an abnormal end of the job rejects with "{command} task failed: {}".
void run_blocking(const AsyncCall& call, std::function<Result<NativeUpdateStatus>()> job) {
  call.runtime->spawn_blocking(
      std::move(job), [resolver = call.resolver, command = call.command](Result<Result<NativeUpdateStatus>> ended) {
        // A failed outer result means the job did not end normally; an error returned by the job
        // itself goes on to settle instead, after its own warning below.
        if (!ended) {
          ORVANE_WARN(native_update::LOG_TARGET, "{} task failed: {}", command, ended.error());
          return resolver.reject_text(command + " task failed: " + ended.error());
        }
        if (!ended.value()) ORVANE_WARN(native_update::LOG_TARGET, "{} failed: {}", command, ended.value().error());
        settle(resolver, ended.value(), native_update::serialize_native_update_status);
      });
}

}  // namespace

Result<std::shared_ptr<const updater::Updater>> updater_from_app(const shell::AppHandle& app) {
  std::shared_ptr<updater::UpdaterPlugin> plugin = app.try_state<updater::UpdaterPlugin>();
  if (!plugin) return make_error("state not registered: the updater");
  if (!plugin->settings()) return make_error("the updater is not set up");
  // The program's own version is parsed on every call, and a parse failure becomes that call's
  // error.
  Result<shell::SemVer> current = updater::parse_semver(assets::SHELL_VERSION);
  if (!current) return Error{current.error()};
  return std::make_shared<const updater::Updater>(*plugin->settings(), *current, updater::make_curl_release_http(),
                                                  updater::desktop_hand_over(app.data_dir()));
}

void emit_native_update_progress_event(const shell::AppHandle& app,
                                       const native_update::NativeUpdateProgress& progress) {
  const Status sent =
      app.emit(std::string(native_update::PROGRESS_EVENT), native_update::native_update_progress_json(progress));
  (void)sent;  // a lost event changes nothing
}

AsyncBody<NoArgs> native_update_check_body(UpdaterSource source) {
  return [source = std::move(source)](const AsyncCall& call, NoArgs) {
    ORVANE_INFO(native_update::LOG_TARGET, "native update check requested (platform={})", PLATFORM);
    run_blocking(call, [source, app = call.app]() -> Result<NativeUpdateStatus> {
      // The immediately invoked lambda lets a failed source and a failed check share one early
      // return.
      Result<std::optional<updater::Release>> release = [&]() -> Result<std::optional<updater::Release>> {
        auto component = source(app);
        if (!component) return Error{component.error()};
        return (*component)->check();
      }();
      if (!release) return Error{release.error()};
      // An empty optional from check means no newer release, which is answered as up to date
      // rather than rejected.
      if (!*release) return NativeUpdateStatus::up_to_date(PLATFORM, assets::SHELL_VERSION);
      return NativeUpdateStatus::available_release(PLATFORM, assets::SHELL_VERSION, **release);
    });
  };
}

AsyncBody<NoArgs> native_update_install_body(UpdaterSource source, ProgressEmit emit) {
  return [source = std::move(source), emit = std::move(emit)](const AsyncCall& call, NoArgs) {
    ORVANE_INFO(native_update::LOG_TARGET, "native update install requested (platform={})", PLATFORM);
    run_blocking(call, [source, emit, app = call.app]() -> Result<NativeUpdateStatus> {
      Status installed = [&]() -> Status {
        auto component = source(app);
        if (!component) return Error{component.error()};
        Result<std::optional<updater::Release>> release = (*component)->check();
        if (!release) return Error{release.error()};
        if (!*release) return make_error("No native update is available.");

        const shell::AppHandle events = app;
        // The first event reports zero bytes with no known total before any chunk arrives; each
        // later chunk adds its length to the counter, which yields the running totals.
        emit(events, native_update::NativeUpdateProgress{0, std::nullopt, 0});
        native_update::ProgressCounter counter;
        return (*component)
            ->download_and_install(
                **release,
                [&](std::size_t length, std::optional<std::uint64_t> total) {
                  emit(events, counter.add(length, total));
                },
                [] {});
      }();
      if (!installed) return Error{installed.error()};
      // "installing" reports only that download_and_install returned without error.
      return NativeUpdateStatus::installing(PLATFORM, assets::SHELL_VERSION);
    });
  };
}

AsyncBody<NoArgs> native_update_download_body() {
  return [](const AsyncCall& call, NoArgs) {
    ORVANE_INFO(native_update::LOG_TARGET, "native update download requested (platform={})", PLATFORM);
    // Resolves directly from the calling code, with no blocking job and no updater lookup.
    call.resolver.resolve(native_update::serialize_native_update_status(
        NativeUpdateStatus::unavailable(PLATFORM, assets::SHELL_VERSION)));
  };
}

}  // namespace orvane::lib
