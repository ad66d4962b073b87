#include "support/https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <csignal>
#include <thread>

namespace orvane::testing {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("https test server: ") + what);
}

EVP_PKEY* make_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  require(key != nullptr, "key generation");
  return key;
}

X509* make_certificate(EVP_PKEY* key) {
  X509* cert = X509_new();
  require(cert != nullptr, "certificate");
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(ext != nullptr, "certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  require(X509_sign(cert, key, EVP_sha256()) > 0, "certificate signature");
  return cert;
}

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

  void serve() {
    while (!stopping.load()) {
      const int client = accept(listener, nullptr, nullptr);
      if (client < 0) {
        if (stopping.load()) return;
        continue;
      }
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
    const size_t start = head.find(' ') + 1;
    std::string path = head.substr(start, head.find(' ', start) - start);
    path = path.substr(0, path.find('?'));
    ++request_count;
    HttpsRoute route(404, "not found");
    {
      std::lock_guard lock(mutex);
      requests.push_back({path, head});
      if (auto found = routes.find(path); found != routes.end()) route = found->second;
    }
    if (route.hold.valid()) route.hold.wait();
    std::string out = "HTTP/1.1 " + std::to_string(route.status) + " " + status_text(route.status) + "\r\n";
    out += "Content-Length: " + std::to_string(route.declared_length.value_or(route.body.size())) + "\r\n";
    if (!route.location.empty()) out += "Location: " + route.location + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += route.body;
    for (size_t sent = 0; sent < out.size();) {
      const int written = SSL_write(ssl, out.data() + sent, static_cast<int>(out.size() - sent));
      if (written <= 0) return;
      sent += static_cast<size_t>(written);
    }
  }
};

HttpsTestServer::HttpsTestServer(const std::filesystem::path& cert_dir) : state_(std::make_unique<State>()) {
  // A client that stops reading (a body over its limit) must not end the test
  // process through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  EVP_PKEY* key = make_key();
  X509* cert = make_certificate(key);
  state_->ca_file = cert_dir / "server-cert.pem";
  FILE* pem = std::fopen(state_->ca_file.c_str(), "w");
  require(pem != nullptr && PEM_write_X509(pem, cert) == 1, "writing the certificate");
  std::fclose(pem);

  state_->ctx = SSL_CTX_new(TLS_server_method());
  require(state_->ctx != nullptr && SSL_CTX_use_certificate(state_->ctx, cert) == 1 &&
              SSL_CTX_use_PrivateKey(state_->ctx, key) == 1,
          "TLS context");
  X509_free(cert);
  EVP_PKEY_free(key);

  state_->listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  require(state_->listener >= 0 && bind(state_->listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              listen(state_->listener, 16) == 0 &&
              getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length) == 0,
          "listening socket");
  state_->port = ntohs(address.sin_port);
  state_->thread = std::thread([state = state_.get()] { state->serve(); });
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
