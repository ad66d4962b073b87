// The desktop program's version and the asset interface level it offers.
// Stored bundles are stamped with SHELL_VERSION and checked against it.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvane::assets {

inline constexpr std::string_view SHELL_VERSION = "1.0.4";
inline constexpr std::uint32_t SHELL_API = 1;

// Logging target of the whole asset store.
inline constexpr const char* LOG_TARGET = "orvane_lib::assets";

}  // namespace orvane::assets
