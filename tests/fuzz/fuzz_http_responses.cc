// libFuzzer target: any bytes as what a web server answers (status line,
// headers such as Content-Length and Location, body), fetched by the release
// feed's client and by the document client from a loopback server. Every
// request, redirects included, goes to that server or another loopback
// address: it is also the proxy of every other URL, so nothing leaves the
// machine.
//
// What must hold whatever the server says: a release response's status has
// at most three digits, its reason is one line, a body only comes with a 2xx status and
// is the sum of its reported chunks, all of which saw the same announced
// length; the document sink hears of one response, before any chunk, with
// the header's value trimmed, and no chunk is larger than a read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "documents/document_fetch.h"
#include "updater/release_http.h"
#include "updater/updater.h"

namespace {

// Answers every connection with the current input, then closes it.
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  int port() const { return port_; }

  void answer_with(std::string_view response) {
    std::lock_guard lock(mutex_);
    response_ = std::string(response);
  }

 private:
  static bool readable(int fd, int timeout_ms) {
    pollfd poll_fd{fd, POLLIN, 0};
    return ::poll(&poll_fd, 1, timeout_ms) > 0;
  }

  void serve() {
    for (;;) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      // The request head, then the answer, then whatever the client still sends.
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && readable(connection, 2000)) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string response;
      {
        std::lock_guard lock(mutex_);
        response = response_;
      }
      for (std::size_t sent = 0; sent < response.size();) {
        const ssize_t n = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(connection, SHUT_WR);
      while (readable(connection, 2000) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

LoopbackServer* server = nullptr;

class RecordingSink final : public orvane::documents::DocumentBodySink {
 public:
  orvane::Status on_response(const std::optional<std::string>& content_length) override {
    if (++responses > 1 || chunks > 0) std::abort();
    if (content_length && !content_length->empty()) {
      const std::string_view ows = " \t\r\n";
      if (ows.find(content_length->front()) != std::string_view::npos ||
          ows.find(content_length->back()) != std::string_view::npos)
        std::abort();
    }
    return {};
  }
  orvane::Status on_chunk(const std::uint8_t*, std::size_t size) override {
    if (responses != 1 || size == 0 || size > orvane::documents::DOWNLOAD_CHUNK_BYTES) std::abort();
    ++chunks;
    return {};
  }

  int responses = 0;
  int chunks = 0;
};

void fetch_release(const std::string& url) {
  std::size_t reported = 0;
  std::optional<std::optional<std::uint64_t>> announced_seen;
  const orvane::updater::ChunkFn on_chunk = [&](std::size_t length, std::optional<std::uint64_t> announced) {
    if (announced_seen && *announced_seen != announced) std::abort();
    announced_seen = announced;
    reported += length;
  };
  auto response = orvane::updater::make_curl_release_http()->get(
      url, {"Accept: application/json"}, on_chunk, orvane::updater::BodySink(),
      {orvane::TransferSize::small, orvane::updater::FEED_LIMIT});
  if (!response) return;
  // libcurl reads up to three digits, and takes odd status lines as they come.
  if (response->status < 0 || response->status > 999) std::abort();
  if (response->reason.find('\n') != std::string::npos) std::abort();
  const bool success = response->status >= 200 && response->status < 300;
  if (!success && !response->body.empty()) std::abort();
  if (success && reported != response->body.size()) std::abort();
}

void fetch_document(const std::string& url) {
  using Kind = orvane::documents::DocumentFetchOutcome::Kind;
  RecordingSink sink;
  auto outcome = orvane::documents::make_curl_document_client()->get({url, {"Cache-Control: no-cache"}, {}}, sink);
  if (outcome.kind == Kind::ok && sink.responses != 1) std::abort();
  // Only an error status, a 3xx that is not followed or a switch of
  // protocols fails as a status.
  if (outcome.kind == Kind::request_failed && outcome.error.rfind("http status: ", 0) == 0) {
    const long status = std::strtol(outcome.error.c_str() + 13, nullptr, 10);
    if (status < 300 && status != 101) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  server = new LoopbackServer();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(server->port());
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::setenv(name, proxy.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  server->answer_with(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/app-releases/latest.json";
  fetch_release(url);
  fetch_document(url);
  return 0;
}
