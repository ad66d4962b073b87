// Facts about the running application that need no window system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::shell {

// The user's language as a BCP 47 tag ("de-DE" from "de_DE.UTF-8"), from the
// first set of LC_ALL, LC_MESSAGES and LANG; none for "C", "POSIX" or nothing.
std::optional<std::string> user_locale();

// How this executable was installed: "appimage" when it runs from an
// AppImage, "deb" when the Debian package `package_name` lists it, as
// dpkg-query answers; none otherwise. A non-empty `dpkg_admin` is the dpkg
// database dpkg-query reads in place of the system's.
std::optional<std::string> bundle_kind(const std::string& package_name, const std::filesystem::path& dpkg_admin = {});

}  // namespace orvane::shell
