// The updater component as the commands use it: check the release feed for a
// newer release, then download, verify and hand over to its installer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app_context.h"
#include "updater/installer_launch.h"
#include "updater/release_feed.h"
#include "updater/release_http.h"
#include "updater/updater_settings.h"

namespace orvane::updater {

// The component's own user agent.
inline constexpr std::string_view USER_AGENT = "orvane-updater/1.0.4";

// Largest release feed and installer accepted.
inline constexpr std::uint64_t FEED_LIMIT = 1'048'576;
inline constexpr std::uint64_t INSTALLER_LIMIT = 1'073'741'824;

class Updater {
 public:
  Updater(UpdaterSettings settings, shell::SemVer current_version, std::shared_ptr<ReleaseHttp> http,
          HandOver hand_over);

  // Tries the endpoints in order; the first that answers decides. None when
  // the feed answers "204 No Content" or offers no higher version.
  Result<std::optional<Release>> check() const;

  // Streams the installer into a private file reporting every chunk,
  // verifies its signature from that file and hands that same file over.
  // Returns only on failure (the file is removed), or when the hand-over's
  // exit returns.
  Status download_and_install(const Release& release, const ChunkFn& on_chunk,
                              const std::function<void()>& on_end) const;

 private:
  UpdaterSettings settings_;
  shell::SemVer current_version_;
  std::shared_ptr<ReleaseHttp> http_;
  HandOver hand_over_;
};

// "`Download request failed with status: 404 Not Found`".
std::string download_status_text(long status, const std::string& reason);

}  // namespace orvane::updater
