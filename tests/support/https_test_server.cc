/*
 * Runs a TLS server on loopback in one background thread. The thread accepts one connection at a
 * time, reads a request head and writes a canned reply from a route table. The test thread and the
 * server thread share State. The mutex guards the routes and the request log, while the request
 * count and the stop flag are atomics. The destructor sets the stop flag and shuts the listening
 * socket down to end a blocked accept. It then joins the thread before closing the socket and
 * freeing the TLS context.
 */
#include "support/https_test_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/loopback_tls.h"
#include "support/test_certificate_authority.h"

namespace orvane::testing {
namespace {

// Gives reason phrases for the statuses that routes use; any other status gets the word "Status".
std::string status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

struct HttpsTestServer::State {
  std::unique_ptr<TestCertificateAuthority> own_authority;
  std::filesystem::path ca_file;
  SSL_CTX* ctx = nullptr;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> request_count{0};
  mutable std::mutex mutex;
  std::map<std::string, HttpsRoute> routes;
  std::vector<HttpsRequest> requests;
  std::thread thread;

  // Presents a certificate of `authority` and starts serving.
  void start(const TestCertificateAuthority& authority) {
    // A client that stops reading (a body over its limit) must not end the
    // test process through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    ca_file = authority.ca_file();
    ctx = make_loopback_tls_context(authority);
    std::uint16_t bound = 0;
    listener = listen_on_loopback(bound);
    port = bound;
    // The thread starts last, because serve needs the context and listener set.
    thread = std::thread([this] { serve(); });
  }

  void serve() {
    while (!stopping.load()) {
      const int client = accept(listener, nullptr, nullptr);
      // A failed accept is retried unless the server is stopping.
      if (client < 0) {
        if (stopping.load()) return;
        continue;
      }
      // Connections are served one at a time, so a route waiting on hold delays every later
      // request.
      handle(client);
      close(client);
    }
  }

  void handle(int client) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char buffer[4096];
      // Reads until the blank line that ends the head; any body is not read, and a connection that
      // ends earlier gets no reply.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int read = SSL_read(ssl, buffer, sizeof buffer);
        if (read <= 0) break;
        head.append(buffer, read);
      }
      if (head.find("\r\n\r\n") != std::string::npos) reply(ssl, head);
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }

  void reply(SSL* ssl, const std::string& head) {
    // The path is the request line's second token; for example, "GET /a?x=1 HTTP/1.1" gives
    // "/a?x=1" and then "/a".
    const size_t start = head.find(' ') + 1;
    std::string path = head.substr(start, head.find(' ', start) - start);
    path = path.substr(0, path.find('?'));
    // The request is counted before the lookup and before any hold, so request_count includes
    // requests still waiting.
    ++request_count;
    // Unknown paths answer 404; the route is copied under the lock, so a later set_route leaves
    // this reply unchanged.
    HttpsRoute route(404, "not found");
    {
      std::lock_guard lock(mutex);
      requests.push_back({path, head, std::chrono::steady_clock::now()});
      if (auto found = routes.find(path); found != routes.end()) route = found->second;
    }
    // Waits outside the lock, so tests can still change routes and read requests meanwhile.
    if (route.hold.valid()) route.hold.wait();
    std::string out = "HTTP/1.1 " + std::to_string(route.status) + " " + status_text(route.status) + "\r\n";
    // A declared length overrides the body's size; for example, 100 with a 10-byte body promises
    // more than is sent.
    out += "Content-Length: " + std::to_string(route.declared_length.value_or(route.body.size())) + "\r\n";
    if (!route.location.empty()) out += "Location: " + route.location + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += route.body;
    // Loops because SSL_write may send only part of the data; it stops at the first error.
    for (size_t sent = 0; sent < out.size();) {
      const int written = SSL_write(ssl, out.data() + sent, static_cast<int>(out.size() - sent));
      if (written <= 0) return;
      sent += static_cast<size_t>(written);
    }
  }
};

HttpsTestServer::HttpsTestServer(const std::filesystem::path& cert_dir) : state_(std::make_unique<State>()) {
  // The authority is created before start, which reads its CA file.
  state_->own_authority = std::make_unique<TestCertificateAuthority>(cert_dir);
  state_->start(*state_->own_authority);
}

HttpsTestServer::HttpsTestServer(const TestCertificateAuthority& authority) : state_(std::make_unique<State>()) {
  state_->start(authority);
}

HttpsTestServer::~HttpsTestServer() {
  state_->stopping.store(true);
  shutdown(state_->listener, SHUT_RDWR);
  state_->thread.join();
  close(state_->listener);
  SSL_CTX_free(state_->ctx);
}

std::string HttpsTestServer::base_url() const { return "https://127.0.0.1:" + std::to_string(state_->port); }
const std::filesystem::path& HttpsTestServer::ca_file() const { return state_->ca_file; }

void HttpsTestServer::set_route(const std::string& path, HttpsRoute route) {
  std::lock_guard lock(state_->mutex);
  state_->routes[path] = std::move(route);
}

void HttpsTestServer::remove_route(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->routes.erase(path);
}

std::vector<HttpsRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t HttpsTestServer::request_count() const { return state_->request_count.load(); }

}  // namespace orvane::testing
