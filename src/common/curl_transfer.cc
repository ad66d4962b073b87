/*
 * Runs one CurlGet through libcurl under a total deadline, a connect timeout, a stall watch, a cap
 * on header bytes and an optional body cap, and follows redirects itself. The constructor points
 * libcurl's header, body and progress callbacks at thunks that forward to this instance. At the
 * blank line ending each header block, take_header decides whether to go on, stop for a redirect,
 * or fail. perform runs curl_easy_perform once per hop, resetting per-hop state, and next_hop vets
 * each Location before go_to. failure_ holds the program's own reason, which error_text prefers
 * over libcurl's text.
 */
#include "common/curl_transfer.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace orvane {
namespace {

using Clock = StallWatch::Clock;

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  // The size check comes first, so strncasecmp never reads past the end of `text`.
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view trim(std::string_view text) {
  // Header lines arrive with their CRLF ending, so "Location: /x\r\n" trims to "/x".
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Decimal digits with an optional '+', as libcurl reads them; anything else
// announces nothing.
std::optional<std::uint64_t> announced_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The empty check follows the '+' removal, so "" and "+" announce nothing. A trailing character
  // ("10 ") or a value too large for 64 bits also yields none.
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

// Two Content-Length values say the same: the same text or the same number.
bool same_length(std::string_view a, std::string_view b) {
  // "10" and "010" match by number, and two identical non-numbers match by text. A number against
  // a non-number never matches.
  if (a == b) return true;
  const std::optional<std::uint64_t> first = announced_length(a);
  return first && first == announced_length(b);
}

constexpr const char* CONFLICTING_LENGTHS = "the response has conflicting Content-Length values";
constexpr const char* HEADERS_CUT_OFF = "the connection closed before the response headers ended";

// libcurl takes odd status lines as they come: "HTTP/2-1 302" is -1.
constexpr const char* INVALID_STATUS = "invalid HTTP status line";
bool is_valid_status(long status) { return status >= 100 && status <= 999; }

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Integer division, so the KiB count rounds down.
const std::string HEADERS_TOO_LARGE =
    "the response headers are larger than " + std::to_string(MAX_HEADER_BYTES / 1024) + " KiB";

// libcurl holds a header line whole before anyone sees it, and fails one of
// CURL_MAX_HTTP_HEADER bytes or more (a trailer line: 4 KiB or more) as out
// of memory.
const std::string HEADER_LINE_TOO_LARGE =
    "a response header line is at least " + std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KiB long";
constexpr const char* TRAILER_LINE_TOO_LARGE = "a response trailer line is at least 4 KiB long";
constexpr const char* CURL_TRAILER_TOO_LARGE = "Out of memory in chunked-encoding";

// The text for a final status that the transfer refuses: 101, or a 3xx that
// is not followed. Only the redirect statuses speak of a location; 304 and
// the retired 305 and 306 name their status alone.
std::string refused_status_text(long status, bool has_location) {
  std::string text = "http status: " + std::to_string(status);
  // 304 gives "http status: 304", while 302 without a Location gives "http status: 302, a redirect
  // without a location".
  if (status != 300 && !is_redirect(status)) return text;
  return text + (has_location ? ", a redirect that is not followed" : ", a redirect without a location");
}

// A URL as libcurl's URL API parses it, with any scheme.
class ParsedUrl {
 public:
  // `reference` resolved against `base` when there is one, as libcurl
  // resolves a Location itself.
  ParsedUrl(const char* reference, const char* base = nullptr) : url_(curl_url()) {
    // Every scheme is accepted so that next_hop can name a refused scheme, and URLENCODE with
    // ALLOW_SPACE lets a Location that contains spaces still parse.
    constexpr unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    // The base is set first so that a relative reference resolves against it. If either step
    // fails, ok_ stays false and every part() is empty.
    ok_ = url_ != nullptr && (base == nullptr || curl_url_set(url_, CURLUPART_URL, base, flags) == CURLUE_OK) &&
          curl_url_set(url_, CURLUPART_URL, reference, flags) == CURLUE_OK;
  }
  ~ParsedUrl() { curl_url_cleanup(url_); }
  ParsedUrl(const ParsedUrl&) = delete;
  ParsedUrl& operator=(const ParsedUrl&) = delete;

  // Empty when the URL did not parse; the scheme comes in lower case.
  std::string part(CURLUPart which) const {
    std::string text;
    char* value = nullptr;
    if (ok_ && curl_url_get(url_, which, &value, 0) == CURLUE_OK) text = value;
    curl_free(value);
    return text;
  }

 private:
  CURLU* url_;
  bool ok_ = false;
};

std::string plural(long long count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

std::string describe_duration(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  // 120000 gives "2 minutes", 90000 gives "90 seconds", 1500 gives "1500 milliseconds", and 0
  // gives "0 seconds".
  if (ms >= 60'000 && ms % 60'000 == 0) return plural(ms / 60'000, "minute");
  if (ms % 1'000 == 0) return plural(ms / 1'000, "second");
  return plural(ms, "millisecond");
}

CurlTransfer::CurlTransfer(CurlGet& get, const TransferLimits& limits)
    : get_(get), limits_(limits), watch_(limits.stall_bytes, limits.stall_window) {
  CURL* curl = get_.handle();
  if (curl == nullptr) return;
  // Kept off because perform follows redirects itself through next_hop. CONNECT headers are
  // suppressed so that a proxy's "HTTP/" line never reaches take_header as a response start.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_thunk);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, body_thunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  // libcurl calls the progress callback only while NOPROGRESS is 0, and it keeps calling during
  // silence, which is what lets the stall watch fire.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_thunk);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  // Only the connect limit is set here; the total limit is set again for each hop in perform.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
}

void CurlTransfer::on_header(Callback callback, void* user) {
  header_callback_ = callback;
  header_user_ = user;
}

void CurlTransfer::on_body(Callback callback, void* user) {
  body_callback_ = callback;
  body_user_ = user;
}

void CurlTransfer::check_hops(HopCheck check) { hop_check_ = std::move(check); }

void CurlTransfer::limit_body(std::uint64_t limit) { body_limit_ = limit; }

// Returning a count other than `size * count` makes libcurl abort the transfer, which is how
// take_header and take_body stop it.
std::size_t CurlTransfer::header_thunk(char* data, std::size_t size, std::size_t count, void* user) {
  return static_cast<CurlTransfer*>(user)->take_header(data, size * count);
}

std::size_t CurlTransfer::body_thunk(char* data, std::size_t size, std::size_t count, void* user) {
  return static_cast<CurlTransfer*>(user)->take_body(data, size * count);
}

// A nonzero return aborts the transfer, and the reason is recorded in failure_ first.
int CurlTransfer::progress_thunk(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* self = static_cast<CurlTransfer*>(user);
  if (!self->watch_.stalled(Clock::now())) return 0;
  self->failure_ = "timed out: fewer than " + std::to_string(self->limits_.stall_bytes) + " bytes received within " +
                   describe_duration(self->limits_.stall_window);
  return 1;
}

std::size_t CurlTransfer::take_header(char* data, std::size_t length) {
  // Header bytes feed the stall watch too.
  watch_.add(length, Clock::now());
  header_bytes_ += length;
  // header_bytes_ is reset only in perform, so the cap covers every hop and every interim response
  // together.
  if (header_bytes_ > MAX_HEADER_BYTES) {
    failure_ = HEADERS_TOO_LARGE;
    return 0;
  }
  // A trailer: none of the program's requests reads one.
  if (headers_complete_) return length;
  const std::string_view line(data, length);
  // Each status line opens a new block (a 1xx interim response or a new hop), so that response's
  // fields start over.
  if (starts_with_no_case(line, "HTTP/")) {
    start_response();
  } else if (starts_with_no_case(line, "location:")) {
    // The Location value starts after the 9 characters of "location:", and a later Location line
    // replaces an earlier one.
    location_ = std::string(trim(line.substr(9)));
  } else if (starts_with_no_case(line, "content-length:")) {
    // The value starts after the 15 characters of "content-length:". Values from repeated lines
    // accumulate so their agreement can be checked.
    take_lengths(trim(line.substr(15)));
  } else if (starts_with_no_case(line, "transfer-encoding:")) {
    transfer_encoded_ = true;
  } else if (trim(line).empty() && !end_header_block()) {
    return 0;
  }
  // The caller's header callback sees the same bytes, and its return value goes straight back to
  // libcurl.
  return header_callback_ != nullptr ? header_callback_(data, 1, length, header_user_) : length;
}

void CurlTransfer::start_response() {
  location_.reset();
  lengths_.clear();
  transfer_encoded_ = false;
  content_length_.reset();
}

void CurlTransfer::take_lengths(std::string_view value) {
  // One field may hold a list of values ("10, 10").
  if (value.empty()) lengths_.emplace_back();
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view item = trim(value.substr(0, comma));
    if (!item.empty()) lengths_.emplace_back(item);
    value.remove_prefix(comma == std::string_view::npos ? value.size() : comma + 1);
  }
}

bool CurlTransfer::end_header_block() {
  // This is the status line of the block that just ended.
  const long status = get_.status();
  if (!is_valid_status(status)) {
    failure_ = INVALID_STATUS;
    return false;
  }
  // A switch to another protocol is no HTTP response to read a body from.
  if (status == 101) return refuse_status(status);
  // An interim 1xx such as 100 leaves headers_complete_ false, so the final block is still parsed.
  if (status < 200) return true;
  // A transfer coding frames the body and overrides any Content-Length; with
  // none, differing lengths leave the body's end unknown.
  if (!transfer_encoded_ && !lengths_.empty()) {
    const bool agree = std::all_of(lengths_.begin(), lengths_.end(),
                                   [this](const std::string& length) { return same_length(length, lengths_.front()); });
    if (!agree) {
      failure_ = CONFLICTING_LENGTHS;
      return false;
    }
    // Under a transfer coding content_length_ stays reset, so only take_body's running count
    // limits the body.
    content_length_ = lengths_.front();
  }
  const bool has_location = location_ && !location_->empty();
  // A redirect status without a Location does not end the hop. It is refused at 861 when
  // refuse_redirects_ is set, and otherwise its body is read as the response.
  if (is_redirect(status) && has_location) {
    // Ends this hop before its body; perform() decides on the next one.
    redirect_to_ = std::move(location_);
    return false;
  }
  if (refuse_redirects_ && status >= 300 && status < 400) return refuse_status(status);
  headers_complete_ = true;
  const std::optional<std::uint64_t> length = announced();
  // Only a 2xx response with an announced length is refused early, so a limit of 1000 with a
  // Content-Length of 5000 fails before any body byte. Other responses are capped in take_body.
  if (status >= 200 && status < 300 && body_limit_ && length && *length > *body_limit_) {
    refuse_body();
    return false;
  }
  return true;
}

std::optional<std::uint64_t> CurlTransfer::announced() const {
  return content_length_ ? announced_length(*content_length_) : std::nullopt;
}

bool CurlTransfer::refuse_status(long status) {
  status_refused_ = true;
  failure_ = refused_status_text(status, location_ && !location_->empty());
  return false;
}

std::size_t CurlTransfer::take_body(char* data, std::size_t length) {
  watch_.add(length, Clock::now());
  // The check is written as a subtraction so the sum cannot overflow, and body_bytes_ never passes
  // the limit. With a limit of 100, 90 bytes taken and a 20-byte chunk, 20 > 10 and the body is
  // refused.
  if (body_limit_ && length > *body_limit_ - body_bytes_) {
    refuse_body();
    return 0;
  }
  body_bytes_ += length;
  return body_callback_ != nullptr ? body_callback_(data, 1, length, body_user_) : length;
}

std::string CurlTransfer::oversized_line(CURLcode code) const {
  // libcurl reports an oversized header line as out of memory. An oversized trailer is known only
  // by its exact error text.
  if (code == CURLE_OUT_OF_MEMORY && !headers_complete_) return HEADER_LINE_TOO_LARGE;
  if (code == CURLE_RECV_ERROR && headers_complete_ && get_.error_text(code) == CURL_TRAILER_TOO_LARGE) {
    return TRAILER_LINE_TOO_LARGE;
  }
  return {};
}

void CurlTransfer::refuse_body() {
  over_limit_ = true;
  failure_ = "the response body is larger than request limit: " + std::to_string(*body_limit_);
}

Result<std::string> CurlTransfer::next_hop(const std::string& location) {
  char* from = nullptr;
  // The effective URL is the one of the hop that just answered. https_seen_ stays set for all
  // later hops, so https to http is refused even after several hops.
  curl_easy_getinfo(get_.handle(), CURLINFO_EFFECTIVE_URL, &from);
  if (from != nullptr && ParsedUrl(from).part(CURLUPART_SCHEME) == "https") https_seen_ = true;
  const ParsedUrl resolved(location.c_str(), from);
  // The location is resolved against the hop that sent it; an empty result means it did not parse.
  const std::string to = resolved.part(CURLUPART_URL);
  if (to.empty()) return make_error("redirect to " + location + " refused: not a valid URL");
  const std::string scheme = resolved.part(CURLUPART_SCHEME);
  const std::string refused = "redirect to " + to + " refused: ";
  if (scheme != "http" && scheme != "https") return make_error(refused + "only http and https are followed");
  if (https_seen_ && scheme == "http") {
    return make_error(refused + "an https request does not continue over plain http");
  }
  // The hop check can refuse the target or replace it, and its result is returned as it is.
  if (hop_check_) return hop_check_(to);
  return to;
}

CURLcode CurlTransfer::perform() {
  CURL* curl = get_.handle();
  if (curl == nullptr) return CURLE_FAILED_INIT;
  const Clock::time_point start = Clock::now();
  // One deadline covers all hops together.
  const Clock::time_point deadline = start + limits_.total;
  watch_.start(start);
  header_bytes_ = 0;
  for (int redirects = 0;;) {
    // Rounding up means 0.4 ms left still counts as 1 ms, so only a deadline already passed stops
    // here.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      failure_ = "timed out: the request took longer than " + describe_duration(limits_.total);
      return CURLE_OPERATION_TIMEDOUT;
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    redirect_to_.reset();
    start_response();
    body_bytes_ = 0;
    headers_complete_ = false;

    const CURLcode code = curl_easy_perform(curl);
    // libcurl's code gets a program reason only when no callback already set one, and
    // oversized_line may find none.
    if (code != CURLE_OK && failure_.empty()) failure_ = oversized_line(code);
    // libcurl ends a response cut off before its header block ended without
    // an error: its status was never checked, and there is no response.
    if (code == CURLE_OK && !is_valid_status(get_.status())) {
      failure_ = INVALID_STATUS;
      return CURLE_WEIRD_SERVER_REPLY;
    }
    if (code == CURLE_OK && !headers_complete_) {
      failure_ = HEADERS_CUT_OFF;
      return CURLE_GOT_NOTHING;
    }
    // When the hop ended for a redirect, the abort code libcurl returned is ignored.
    if (!redirect_to_) {
      if (code == CURLE_OPERATION_TIMEDOUT && failure_.empty()) {
        curl_off_t connected = 0, handshaken = 0;
        char* scheme = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &handshaken);
        curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme);
        const bool tls = scheme != nullptr && strcasecmp(scheme, "https") == 0;
        // libcurl's timeout is blamed on connecting only when no connection (or, for https, no TLS
        // handshake) completed and the connect limit was tighter than the time left. With a total
        // of 30 s, a connect limit of 10 s and 25 s left, it reads "no connection within 10
        // seconds"; with 5 s left it names the total.
        const bool up = connected > 0 && (!tls || handshaken > 0);
        failure_ = !up && limits_.connect < left
                       ? "timed out: no connection within " + describe_duration(limits_.connect)
                       : "timed out: the request took longer than " + describe_duration(limits_.total);
      }
      return code;
    }
    // The check comes before the increment, so MAX_REDIRECTS hops may follow the first request.
    if (redirects == MAX_REDIRECTS) {
      failure_ = "too many redirects";
      return CURLE_TOO_MANY_REDIRECTS;
    }
    ++redirects;
    Result<std::string> next = next_hop(*redirect_to_);
    if (!next) {
      failure_ = next.error();
      // Every refused hop is reported as CURLE_UNSUPPORTED_PROTOCOL, whatever the reason, and
      // failure_ carries the detail.
      return CURLE_UNSUPPORTED_PROTOCOL;
    }
    // go_to also chooses direct or proxied for the new host.
    get_.go_to(*next);
  }
}

std::string CurlTransfer::error_text(CURLcode code) const {
  return failure_.empty() ? get_.error_text(code) : failure_;
}

}  // namespace orvane
