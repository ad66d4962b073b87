// Runs a CurlGet under the program's transfer rules, the same for every
// request: the time limits of one TransferLimits; redirects followed hop by
// hop by this code, never by libcurl, so that each hop is checked before it is
// requested (at most MAX_REDIRECTS; http and https only; never from https to
// plain http; plus the caller's own rule); and an optional body limit, which
// refuses an announced length over it before the body is read.
//
// A request succeeds only when its final response arrived whole: a header
// block that ended, a status other than 101 (which switches to another
// protocol), no Content-Length values that differ (identical repeats are one
// value; a Transfer-Encoding overrides them all, as RFC 9112 says), and the
// body to the end its framing gives.
//
// Callers see the header lines of every response on the way except the blank
// line that ends a redirect, and the body of the final response only. All
// header lines of the request, trailers included, count against
// MAX_HEADER_BYTES; trailers reach no caller. One transfer runs on one thread;
// it must not outlive its CurlGet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/curl_get.h"
#include "common/result.h"
#include "common/stall_watch.h"
#include "common/transfer_limits.h"

namespace orvane {

class CurlTransfer {
 public:
  // The same shape as libcurl's header and write callbacks.
  using Callback = std::size_t (*)(char* data, std::size_t size, std::size_t count, void* user);

  CurlTransfer(CurlGet& get, const TransferLimits& limits);
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  void on_header(Callback callback, void* user);
  void on_body(Callback callback, void* user);
  void check_hops(HopCheck check);
  // Largest accepted body of a 2xx response; one byte more fails the read.
  void limit_body(std::uint64_t limit);
  // A final 3xx response, one that is not followed, fails the request: for
  // clients that fail on error statuses, 2xx is then the only success.
  void refuse_final_redirects() { refuse_redirects_ = true; }

  // Runs the request to its end. A failure of this code's own rules comes
  // back as a libcurl code with the text of error_text().
  CURLcode perform();

  // The text for a failed perform(): this code's own, else libcurl's.
  std::string error_text(CURLcode code) const;
  // The body was refused for the limit (announced or counted).
  bool body_over_limit() const { return over_limit_; }
  // The final response's header block has ended: a failure from here on is
  // one of its body.
  bool headers_complete() const { return headers_complete_; }
  // The request failed on the final response's status (a 101, or a 3xx that
  // is not followed): a whole header block arrived, with that status.
  bool status_refused() const { return status_refused_; }
  // The Content-Length of the response whose header block ended last: its one
  // value without surrounding white space, or none when the header is absent
  // or a Transfer-Encoding frames the body.
  const std::optional<std::string>& content_length() const { return content_length_; }
  // That value as a number of bytes (decimal digits, an optional '+'), else none.
  std::optional<std::uint64_t> announced() const;

 private:
  static std::size_t header_thunk(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t body_thunk(char* data, std::size_t size, std::size_t count, void* user);
  static int progress_thunk(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  std::size_t take_header(char* data, std::size_t length);
  std::size_t take_body(char* data, std::size_t length);
  void start_response();
  void take_lengths(std::string_view value);
  // Checks a header block that ended; false fails the transfer (or ends a
  // redirect hop).
  bool end_header_block();
  bool refuse_status(long status);
  // The URL of the next hop from a Location, or the refusal as the error.
  Result<std::string> next_hop(const std::string& location);
  void refuse_body();
  // This code's text for a failure that libcurl words as running out of
  // memory, or empty.
  std::string oversized_line(CURLcode code) const;

  CurlGet& get_;
  TransferLimits limits_;
  StallWatch watch_;
  Callback header_callback_ = nullptr;
  void* header_user_ = nullptr;
  Callback body_callback_ = nullptr;
  void* body_user_ = nullptr;
  HopCheck hop_check_;
  std::optional<std::uint64_t> body_limit_;

  // The response being read.
  std::optional<std::string> location_;
  std::vector<std::string> lengths_;  // every Content-Length value, in order
  bool transfer_encoded_ = false;
  std::optional<std::string> content_length_;
  std::uint64_t body_bytes_ = 0;
  std::optional<std::string> redirect_to_;
  bool headers_complete_ = false;
  bool status_refused_ = false;

  std::uint64_t header_bytes_ = 0;
  bool https_seen_ = false;
  bool over_limit_ = false;
  bool refuse_redirects_ = false;
  std::string failure_;
};

// "30 seconds", "1 second", "30 minutes", "250 milliseconds".
std::string describe_duration(std::chrono::milliseconds duration);

}  // namespace orvane
