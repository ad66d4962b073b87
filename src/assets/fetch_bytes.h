// The asset store's only network access: one GET read wholly into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/http_client.h"
#include "common/result.h"

namespace orvane::assets {

// Sends "Cache-Control: no-cache" and "Accept: */*" and runs within the time
// limits of `size`. Errors: "request failed for {url}: {cause}" (no response,
// a status of 400 or more: "http status: {code}", a refused redirect, a time
// limit) and "could not read response from {url}: {cause}" (body unreadable,
// stalled or longer than `limit`).
Result<std::vector<std::uint8_t>> fetch_bytes_limited(HttpClient& client, const std::string& url, std::uint64_t limit,
                                                      TransferSize size);

}  // namespace orvane::assets
