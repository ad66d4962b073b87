// Loopback servers that misbehave the way hostile or broken peers do, for
// tests of the network clients' time, size, framing and redirect rules: an
// HTTPS and a plain HTTP listener that share their routes, a second HTTPS
// listener on 127.0.0.2, a listener that accepts connections and never says
// a word (not even TLS), and a proxy that records every request and answers
// it itself. Every connection is served
// on its own thread, so a stalled one never holds up the next; the destructor
// ends every connection and joins every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/transfer_limits.h"

namespace orvane::testing {

enum class Misbehaviour {
  silent_after_accept,   // redirects to the listener that accepts and never answers
  silent_after_request,  // reads the request, then never answers
  drip,                  // headers, then one byte a second
  endless_body,          // headers without a length, then a body without end
  huge_length,           // announces 1 TiB, sends a little, then nothing
  redirect_loop,         // redirects to itself
  redirect_to_file,      // redirects to file:///etc/passwd
  redirect_to_http,      // redirects to the same path on the plain HTTP listener
  redirect_off_list,     // redirects to https://127.0.0.2, a host on no allow list
  bad_status_line,       // "HTTP/2-1 302 Found", which libcurl reads as status -1
  cut_status_line,       // "HTTP/2068057", then the connection closes
  trailer_flood,         // a chunked body of 5 bytes, then trailer lines without end
  header_flood,          // header lines without end
  huge_header_line,      // one header line of 10 MiB
  huge_trailer_line,     // a chunked body of 5 bytes, then one trailer line of 10 MiB
  redirect_no_location,  // "302 Found" with a body and no Location
  multiple_choices,      // "300 Multiple Choices" with a body and no Location
  not_modified,          // "304 Not Modified"
  closed_after_status,   // "HTTP/1.1 200 OK", then the connection closes
  closed_in_header,      // the connection closes inside a header line
  switching_protocols,   // a final "101 Switching Protocols", then the route's body
  lengths_long_first,    // Content-Length of the body, then of 10, with the body
  lengths_short_first,   // Content-Length of 10, then of the body, with the body
  // These answer with the route's body whole: the request succeeds.
  repeated_length,        // the body's Content-Length twice, once as a list of two
  chunked_with_length,    // the body chunked, with a Content-Length of 5
  redirect_to_alias,      // redirects to the same path on https://127.0.0.2
  redirect_to_mapped,     // redirects to the same path on https://[::ffff:127.0.0.1]
  redirect_to_localhost,  // redirects to the same path on https://localhost
};

struct MisbehaviourCase {
  std::string name;
  Misbehaviour behaviour;
  // The error text holds one of these: a time-out, a size refusal, a refused
  // hop, a broken response. None at all: the request gets the route's body.
  std::vector<std::string> any_of;
  // Sends without end what a client might keep in memory: the test checks
  // that the peak memory stays flat. A flood ends by itself after 256 MiB.
  bool floods = false;
  // The text ends with one of `any_of`: it names the cause alone.
  bool cause_at_end = false;

  bool succeeds() const { return any_of.empty(); }
  // Whether `text` is the error this case expects.
  bool named_by(const std::string& text) const;

  friend void PrintTo(const MisbehaviourCase& c, std::ostream* os) { *os << c.name; }
};

// How far a test's peak memory may grow while a flood runs: far below the
// hundreds of MiB that keeping the flood would take.
inline constexpr std::uint64_t FLAT_MEMORY_BYTES = std::uint64_t{64} * 1024 * 1024;

// The table every request kind is run against, each case with the
// environment's proxy set to the server's recording proxy; `documents` adds
// the cases that only a document download refuses, and refuses the loopback
// hosts that are on no allow list.
std::vector<MisbehaviourCase> misbehaviour_cases(bool documents = false);

// Limits short enough for tests, in the product's order: 1.5 s to connect,
// 1,024 bytes per 3 s, 6 s in all, for small and large requests alike.
TransferPolicy quick_transfer_policy();

class MisbehavingServer {
 public:
  // `cert_dir` receives the certificate authority's file.
  explicit MisbehavingServer(const std::filesystem::path& cert_dir);
  ~MisbehavingServer();
  MisbehavingServer(const MisbehavingServer&) = delete;
  MisbehavingServer& operator=(const MisbehavingServer&) = delete;

  std::string https_url() const;  // "https://127.0.0.1:<port>"
  std::string alias_url() const;  // "https://127.0.0.2:<port>"
  std::string http_url() const;   // "http://127.0.0.1:<port>"
  std::string proxy_url() const;  // "http://127.0.0.1:<port>"
  const std::filesystem::path& ca_file() const;

  // `path` (without its query) answers 200 with `body` and its length.
  void serve(const std::string& path, std::string body);
  // `path` misbehaves; a behaviour that sends a body sends the one served
  // before. A redirect's target ("?direct") answers normally.
  void misbehave(const std::string& path, Misbehaviour behaviour);
  // `path` answers with `response` as it stands, then closes the connection.
  void serve_raw(const std::string& path, std::string response);
  // Requests that reached `path` on either listener so far.
  std::size_t requests_to(const std::string& path) const;
  // Requests that reached the plain HTTP listener so far.
  std::size_t plain_requests() const;
  // The first lines of the requests that reached the proxy so far. It answers
  // a GET with 200 and "from the proxy", a CONNECT with 403.
  std::vector<std::string> proxy_requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::testing
