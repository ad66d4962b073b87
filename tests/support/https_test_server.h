// An HTTPS server on 127.0.0.1 for tests of the network clients. It presents
// a fresh certificate for 127.0.0.1 issued by a test authority (its own, or
// one shared with other servers) whose certificate is in a PEM file for the
// client's CA option; it serves fixed routes one connection at a time, and
// stops with its object.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

class TestCertificateAuthority;

struct HttpsRoute {
  HttpsRoute() = default;
  HttpsRoute(int status, std::string body, std::optional<std::size_t> declared_length = std::nullopt,
             std::string location = {}, std::shared_future<void> hold = {})
      : status(status),
        body(std::move(body)),
        declared_length(declared_length),
        location(std::move(location)),
        hold(std::move(hold)) {}

  int status = 200;
  std::string body;
  // Sent as Content-Length instead of the body's length (to cut a body short).
  std::optional<std::size_t> declared_length;
  // "Location" header of a redirect.
  std::string location;
  // When set, the reply waits until the future is ready.
  std::shared_future<void> hold;
};

struct HttpsRequest {
  std::string path;
  std::string head;  // request line and headers as received
  std::chrono::steady_clock::time_point received;
};

class HttpsTestServer {
 public:
  // With an authority of its own, whose certificate goes into `cert_dir`.
  explicit HttpsTestServer(const std::filesystem::path& cert_dir);
  // Presents a certificate issued by `authority`; `ca_file()` is the authority's.
  explicit HttpsTestServer(const TestCertificateAuthority& authority);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // "https://127.0.0.1:<port>"
  std::string base_url() const;
  const std::filesystem::path& ca_file() const;

  // Replaces the route of `path`; unknown paths answer 404.
  void set_route(const std::string& path, HttpsRoute route);
  void remove_route(const std::string& path);
  std::vector<HttpsRequest> requests() const;
  // Requests received so far, counted as they arrive.
  std::size_t request_count() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::testing
