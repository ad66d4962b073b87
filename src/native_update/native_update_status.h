// The records of native update: the status that answers every native-update
// command and the payload of the download progress event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/release_feed.h"

namespace orvane::native_update {

inline constexpr const char* LOG_TARGET = "orvane_lib::native_update";
inline constexpr std::string_view PLATFORM = updater::OS_WORD;
inline constexpr std::string_view PROGRESS_EVENT = "native-update-progress";

struct NativeUpdateStatus {
  bool supported = true;
  std::string platform;
  std::string current_version;
  bool available = false;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::optional<std::uint64_t> size;
  std::optional<bool> install_permission;
  std::string state;
  std::string message;

  // No newer release: "up_to_date", "You are using the latest app version."
  static NativeUpdateStatus up_to_date(std::string_view platform, std::string_view current_version);
  // A newer release: "available", "Orvane {version} is available."
  static NativeUpdateStatus available_release(std::string_view platform, std::string_view current_version,
                                              const updater::Release& release);
  // The install step returned: "installing", "Installing the native update."
  static NativeUpdateStatus installing(std::string_view platform, std::string_view current_version);
  // "unavailable", "Native download is managed by the desktop updater."
  static NativeUpdateStatus unavailable(std::string_view platform, std::string_view current_version);
};

struct NativeUpdateProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::uint8_t percent = 0;
};

// Compact JSON, keys in field order, null for an absent value.
std::string serialize_native_update_status(const NativeUpdateStatus& status);
std::string serialize_native_update_progress(const NativeUpdateProgress& progress);
nlohmann::ordered_json native_update_progress_json(const NativeUpdateProgress& progress);

// "2025-03-07 9:05:02.25 +03:00:00": date, hour without a leading zero,
// nanoseconds without trailing zeros (at least one digit), UTC offset.
std::string release_date_text(const updater::ReleaseDate& date);

}  // namespace orvane::native_update
