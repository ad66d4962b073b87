// The asset store's only network access: one GET read wholly into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/http_client.h"
#include "common/result.h"

namespace orvane::assets {

// Sends "Cache-Control: no-cache" and "Accept: */*". Errors:
// "request failed for {url}: {cause}" (no response, or a status of 400 or
// more: "http status: {code}") and "could not read response from {url}: {cause}"
// (body unreadable or longer than `limit`).
Result<std::vector<std::uint8_t>> fetch_bytes_limited(HttpClient& client, const std::string& url,
                                                      std::uint64_t limit);

}  // namespace orvane::assets
