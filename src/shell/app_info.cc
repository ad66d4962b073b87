#include "shell/app_info.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace orvane::shell {

std::optional<std::string> user_locale() {
  std::string value;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* set = std::getenv(name);
    if (set && *set) {
      value = set;
      break;
    }
  }
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  for (char& c : value) {
    if (c == '_') c = '-';
  }
  return value;
}

std::optional<std::string> bundle_kind(const std::string& package_name, const std::filesystem::path& dpkg_info) {
  const char* appimage = std::getenv("APPIMAGE");
  if (appimage && *appimage) return "appimage";
  std::error_code error;
  auto self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  for (const std::string& list : {package_name + ".list", package_name + ":amd64.list"}) {
    std::ifstream in(dpkg_info / list);
    for (std::string line; std::getline(in, line);) {
      if (line == self.string()) return "deb";
    }
  }
  return std::nullopt;
}

}  // namespace orvane::shell
