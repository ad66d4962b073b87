/*
 * Turns one limited GET into its body bytes or an error text, sorting the client's outcomes into
 * the two messages the header lists.
 */
#include "assets/fetch_bytes.h"

#include <utility>

namespace orvane::assets {

Result<std::vector<std::uint8_t>> fetch_bytes_limited(HttpClient& client, const std::string& url, std::uint64_t limit,
                                                      TransferSize size) {
  HttpResponse response = client.get(HttpGet{url, {"Cache-Control: no-cache", "Accept: */*"}, limit, size});
  switch (response.outcome) {
    case HttpResponse::Outcome::ok: return std::move(response.body);
    case HttpResponse::Outcome::request_failed: return make_error("request failed for " + url + ": " + response.error);
    // A body failure breaks out to the closing return, which also catches any outcome value
    // outside the listed cases.
    case HttpResponse::Outcome::body_failed: break;
  }
  return make_error("could not read response from " + url + ": " + response.error);
}

}  // namespace orvane::assets
