/*
 * Builds the status records that answer native-update commands and turns them, along with download
 * progress, into compact JSON. Each named constructor goes through base, which fills in the
 * platform, current version, state word and message; only available_release adds release details.
 * Serialization builds an ordered_json so that keys come out in the listed order, with null
 * standing for each absent optional.
 */
#include "native_update/native_update_status.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace orvane::native_update {
namespace {

NativeUpdateStatus base(std::string_view platform, std::string_view current_version, std::string state,
                        std::string message) {
  NativeUpdateStatus status;
  status.platform = std::string(platform);
  status.current_version = std::string(current_version);
  status.state = std::move(state);
  status.message = std::move(message);
  return status;
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Never throws: the texts come from the strict reader or are constants, and
// an ill-formed byte would be replaced rather than fail the answer.
std::string compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

NativeUpdateStatus NativeUpdateStatus::up_to_date(std::string_view platform, std::string_view current_version) {
  return base(platform, current_version, "up_to_date", "You are using the latest app version.");
}

NativeUpdateStatus NativeUpdateStatus::available_release(std::string_view platform, std::string_view current_version,
                                                         const updater::Release& release) {
  // The message embeds the release's version text as given. In every constructor here, supported
  // stays true and size and install_permission stay absent.
  NativeUpdateStatus status =
      base(platform, current_version, "available", "Orvane " + release.version + " is available.");
  status.available = true;
  status.version = release.version;
  status.notes = release.notes;
  // When the release has no date, the date field stays absent and serializes as null.
  if (release.date) status.date = release_date_text(*release.date);
  return status;
}

NativeUpdateStatus NativeUpdateStatus::installing(std::string_view platform, std::string_view current_version) {
  return base(platform, current_version, "installing", "Installing the native update.");
}

NativeUpdateStatus NativeUpdateStatus::unavailable(std::string_view platform, std::string_view current_version) {
  return base(platform, current_version, "unavailable", "Native download is managed by the desktop updater.");
}

std::string serialize_native_update_status(const NativeUpdateStatus& status) {
  nlohmann::ordered_json value = {
      {"supported", status.supported},
      {"platform", status.platform},
      {"currentVersion", status.current_version},
      {"available", status.available},
      {"version", optional_text(status.version)},
      {"notes", optional_text(status.notes)},
      {"date", optional_text(status.date)},
      {"size", status.size ? nlohmann::ordered_json(*status.size) : nlohmann::ordered_json(nullptr)},
      {"installPermission", status.install_permission ? nlohmann::ordered_json(*status.install_permission)
                                                      : nlohmann::ordered_json(nullptr)},
      {"state", status.state},
      {"message", status.message},
  };
  std::string out;
  out.reserve(128);
  out += compact(value);
  return out;
}

// Returns the JSON value itself; serialize_native_update_progress dumps this same value compactly.
nlohmann::ordered_json native_update_progress_json(const NativeUpdateProgress& progress) {
  return {
      {"downloaded", progress.downloaded},
      {"total", progress.total ? nlohmann::ordered_json(*progress.total) : nlohmann::ordered_json(nullptr)},
      {"percent", progress.percent},
  };
}

std::string serialize_native_update_progress(const NativeUpdateProgress& progress) {
  return compact(native_update_progress_json(progress));
}

std::string release_date_text(const updater::ReleaseDate& date) {
  // The hour uses %d, so 9 prints as "9". Month, day, minute and second are padded to two digits
  // and the year to four.
  char head[64];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %d:%02d:%02d.", date.year, date.month, date.day, date.hour,
                date.minute, date.second);
  char nanos[16];
  std::snprintf(nanos, sizeof nanos, "%09u", static_cast<unsigned>(date.nanosecond));
  std::string fraction = nanos;
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // The sign comes from the signed offset and the parts from its magnitude, so -19800 seconds
  // gives " -05:30:00".
  const int offset = std::abs(date.offset_seconds);
  char zone[32];
  std::snprintf(zone, sizeof zone, " %c%02d:%02d:%02d", date.offset_seconds < 0 ? '-' : '+', offset / 3600,
                offset / 60 % 60, offset % 60);
  return head + fraction + zone;
}

}  // namespace orvane::native_update
