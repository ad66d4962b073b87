// Hosts from which documents may be downloaded. Entries match the host of a
// parsed URL exactly; a loopback entry also allows plain HTTP.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvane::documents {

// The product web host; saves also build their naming URL on it.
inline constexpr std::string_view DOCUMENT_PRODUCT_HOST = "orvane.cloud";

struct DocumentHost {
  std::string_view host;
  bool loopback;
};

inline constexpr std::array<DocumentHost, 6> DOCUMENT_HOSTS{{
    {"localhost", true},
    {"127.0.0.1", true},
    {"[::1]", true},  // as a parsed URL gives an IPv6 host
    {DOCUMENT_PRODUCT_HOST, false},
    {"www.orvane.cloud", false},
    {"api.orvane.cloud", false},
}};

// The entry equal to `host`, if any.
inline std::optional<DocumentHost> find_document_host(std::string_view host) {
  for (const DocumentHost& entry : DOCUMENT_HOSTS) {
    if (entry.host == host) return entry;
  }
  return std::nullopt;
}

}  // namespace orvane::documents
