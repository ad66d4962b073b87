// Debian packages made at test time, laid out as dpkg-deb writes them.
#pragma once

#include <string>
#include <string_view>

namespace orvane::testing {

// An ar archive whose first member is "debian-binary" ("2.0\n"), followed by
// a "data.tar" member holding `payload`. GNU ar writes member names with a
// closing "/"; dpkg-deb without.
std::string debian_package_bytes(std::string_view payload = "payload", bool gnu_names = false);

}  // namespace orvane::testing
