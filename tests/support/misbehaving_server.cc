/*
 * Runs a set of loopback servers whose answers break HTTP in chosen ways, to test how the network
 * clients fail, and lists those cases with the error texts a client should report. The constructor
 * issues a test CA and server certificate, opens five listeners, and starts one accepting thread
 * per listener. Each accepted connection then gets its own thread. Tests register routes by path
 * with serve, serve_raw or misbehave. answer looks the path up under the mutex and sends a normal
 * reply, the raw bytes, a 404 or the chosen misbehaviour. Request counts and proxied request lines
 * are kept under the same mutex. The destructor stops the accept loops, shuts every connection
 * socket to wake blocked threads, joins all threads and only then closes descriptors.
 */
#include "support/misbehaving_server.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "support/loopback_tls.h"
#include "support/test_certificate_authority.h"

namespace orvane::testing {

using namespace std::chrono_literals;

// The documents flag adds allow-list expectations. With it set, redirects to other loopback
// spellings expect a refusal, and a redirect off the list is added as a case of its own.
std::vector<MisbehaviourCase> misbehaviour_cases(bool documents) {
  const std::vector<std::string> timed_out{"timed out"};
  // Each case lists alternative texts, and named_by accepts an error that contains any one of
  // them.
  std::vector<MisbehaviourCase> cases{
      {"SilentAfterAccept", Misbehaviour::silent_after_accept, {"timed out: no connection within"}},
      {"SilentAfterRequest", Misbehaviour::silent_after_request, {"timed out: fewer than 1024 bytes"}},
      {"OneByteASecond", Misbehaviour::drip, {"timed out: fewer than 1024 bytes"}},
      // Small requests meet their size limit first, large ones their time limit.
      {"EndlessBody", Misbehaviour::endless_body, {"timed out: the request took longer than", "larger than"}},
      {"HugeAnnouncedLength", Misbehaviour::huge_length, {"larger than"}},
      {"RedirectLoop", Misbehaviour::redirect_loop, {"too many redirects"}},
      {"RedirectToFile",
       Misbehaviour::redirect_to_file,
       {"redirect to file:///etc/passwd refused: only http and https are followed"}},
      {"HttpsToHttp", Misbehaviour::redirect_to_http, {"refused: an https request does not continue over plain http"}},
      {"BadStatusLine", Misbehaviour::bad_status_line, {"invalid HTTP status line"}},
      {"CutOffStatusLine", Misbehaviour::cut_status_line, {"invalid HTTP status line"}},
      {"TrailerFlood", Misbehaviour::trailer_flood, {"the response headers are larger than 256 KiB"}, true},
      {"HeaderFlood", Misbehaviour::header_flood, {"the response headers are larger than 256 KiB"}, true},
      {"HugeHeaderLine", Misbehaviour::huge_header_line, {"a response header line is at least 100 KiB long"}, true},
      {"HugeTrailerLine", Misbehaviour::huge_trailer_line, {"a response trailer line is at least 4 KiB long"}, true},
      // The updater answers every status outside 2xx with its own texts.
      {"RedirectWithoutLocation",
       Misbehaviour::redirect_no_location,
       {"http status: 302, a redirect without a location", "Could not fetch a valid release JSON from the remote",
        "`Download request failed with status: 302 Found`"}},
      {"MultipleChoicesWithoutLocation",
       Misbehaviour::multiple_choices,
       {"http status: 300, a redirect without a location", "Could not fetch a valid release JSON from the remote",
        "`Download request failed with status: 300 Multiple Choices`"}},
  };
  // A response counts only when it arrived whole. A status names itself
  // alone, in the updater's own texts there.
  const auto status = [](const std::string& code, const std::string& reason) {
    // The three texts match the client's wording and the updater's two wordings of a non-2xx
    // status. For example, status("304", "Not Modified") gives "http status: 304" and "`Download
    // request failed with status: 304 Not Modified`".
    return std::vector<std::string>{"http status: " + code, "Could not fetch a valid release JSON from the remote",
                                    "`Download request failed with status: " + code + " " + reason + "`"};
  };
  const std::vector<std::string> cut_off{"the connection closed before the response headers ended"};
  const std::vector<std::string> conflicting{"the response has conflicting Content-Length values"};
  // The last three cases expect no error text. With an empty list, named_by matches nothing.
  const std::vector<MisbehaviourCase> broken{
      {"NotModified", Misbehaviour::not_modified, status("304", "Not Modified"), false, true},
      {"ClosedAfterTheStatusLine", Misbehaviour::closed_after_status, cut_off, false, true},
      {"ClosedInsideAHeaderLine", Misbehaviour::closed_in_header, cut_off, false, true},
      {"SwitchingProtocols", Misbehaviour::switching_protocols, status("101", "Switching Protocols"), false, true},
      {"ConflictingLengthsLongerFirst", Misbehaviour::lengths_long_first, conflicting, false, true},
      {"ConflictingLengthsShorterFirst", Misbehaviour::lengths_short_first, conflicting, false, true},
      {"RepeatedLength", Misbehaviour::repeated_length, {}},
      {"ChunkedWithALength", Misbehaviour::chunked_with_length, {}},
      {"RedirectToLocalhost", Misbehaviour::redirect_to_localhost, {}},
  };
  cases.insert(cases.end(), broken.begin(), broken.end());
  // Loopback hosts go direct whatever the proxy says; documents only come
  // from the loopback hosts of their allow list.
  const std::vector<std::string> off_list =
      documents ? std::vector<std::string>{"refused: document URL host is not allowed"} : std::vector<std::string>{};
  // When documents is false, off_list is empty, so these two cases match no error text, like the
  // three at the end of the broken list.
  cases.push_back({"RedirectToAnotherLoopbackAddress", Misbehaviour::redirect_to_alias, off_list});
  cases.push_back({"RedirectToAMappedLoopbackAddress", Misbehaviour::redirect_to_mapped, off_list});
  if (documents) {
    cases.push_back(
        {"RedirectOffTheAllowList", Misbehaviour::redirect_off_list, {"refused: document URL host is not allowed"}});
  }
  return cases;
}

// With cause_at_end, the text must end with one of the parts; otherwise, containing one is enough.
// An empty any_of list matches no text.
bool MisbehaviourCase::named_by(const std::string& text) const {
  return std::any_of(any_of.begin(), any_of.end(), [&](const std::string& part) {
    return cause_at_end ? text.ends_with(part) : text.find(part) != std::string::npos;
  });
}

TransferPolicy quick_transfer_policy() {
  // One set of limits is used for both members of the policy.
  const TransferLimits quick{1'500ms, 1'024, 3'000ms, 6'000ms};
  return TransferPolicy{quick, quick};
}

namespace {

// The enumerators double as indexes into State's listeners and ports arrays, so there must be
// exactly five and kListeners must name each.
enum Listener { kHttps, kHttp, kSilent, kProxy, kAlias };
constexpr Listener kListeners[] = {kHttps, kHttp, kSilent, kProxy, kAlias};

// What a flood sends at most, so that it ends by itself even when a client
// takes all of it.
constexpr std::size_t kFloodBytes = std::size_t{256} * 1024 * 1024;
// One header or trailer line of ten mebibytes, far beyond the 100 KiB and 4 KiB at which the cases
// expect a refusal.
constexpr std::size_t kHugeLineBytes = std::size_t{10} * 1024 * 1024;

// One accepted connection, over TLS or plain.
struct Connection {
  int fd;
  SSL* ssl = nullptr;

  // Both paths return zero or less when the peer has closed or on error, so callers treat any such
  // value as the end.
  int read(char* buffer, int size) const {
    return ssl != nullptr ? SSL_read(ssl, buffer, size) : static_cast<int>(recv(fd, buffer, size, 0));
  }

  bool write(std::string_view data) const {
    while (!data.empty()) {
      // At most 1 MiB goes out per call, which keeps the size within int for SSL_write. The loop
      // resends after partial writes.
      const int piece = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
      const int written = ssl != nullptr ? SSL_write(ssl, data.data(), piece)
                                         : static_cast<int>(send(fd, data.data(), piece, MSG_NOSIGNAL));
      if (written <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }
};

struct Route {
  std::optional<Misbehaviour> behaviour;  // none: a normal answer
  // Shared, so a route copied out under the mutex still holds its body after serve replaces the
  // route.
  std::shared_ptr<const std::string> body;
  bool raw = false;  // the body is the whole response
};

std::string head(const std::string& status, const std::string& headers = {}) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n";
}

std::string length_of(const std::string& body) { return std::to_string(body.size()); }

// `body` in chunks of at most 1,000 bytes, with the last chunk and no trailer.
std::string chunked(const std::string& body) {
  // Chunk sizes are written in lowercase hex without leading zeros. For example, a 2,500-byte body
  // gives chunks of 3e8, 3e8 and 1f4 bytes, then the final 0 chunk.
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += 1'000) {
    const std::size_t size = std::min<std::size_t>(1'000, body.size() - at);
    std::string digits;
    for (std::size_t n = size; n != 0; n >>= 4) digits.insert(digits.begin(), HEX[n & 0xf]);
    out += digits + "\r\n" + body.substr(at, size) + "\r\n";
  }
  return out + "0\r\n\r\n";
}

std::string redirect(const std::string& location) {
  return head("302 Found", "Location: " + location + "\r\nContent-Length: 0\r\n");
}

// A 200 answer with a chunked body of five bytes, up to its last chunk: the
// trailer section follows.
std::string before_trailers() {
  // The final 0 chunk line is sent but not the blank line that would end the trailers, so whatever
  // follows is read as trailer lines.
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n0\r\n";
}

// `piece` over and over, about `bytes` of it, unless the client leaves or the
// server stops first (then false). Sent in batches, so that the server's own
// memory stays small.
bool repeat(const Connection& connection, const std::atomic<bool>& stopping, const std::string& piece,
            std::size_t bytes) {
  // A batch holds whole copies of piece totalling at least 64 KiB. For example, a 98-byte trailer
  // line gives 669 copies, 65,562 bytes.
  std::string batch;
  while (batch.size() < 65'536) batch += piece;
  // The total grows by whole batches, so it can pass bytes by less than one batch.
  for (std::size_t sent = 0; sent < bytes; sent += batch.size()) {
    if (stopping.load() || !connection.write(batch)) return false;
  }
  return true;
}

}  // namespace

// Every thread reaches State through a raw pointer, which outlives them all because the destructor
// joins each thread before state_ is freed.
struct MisbehavingServer::State {
  std::unique_ptr<TestCertificateAuthority> authority;
  std::filesystem::path ca_file;
  SSL_CTX* ctx = nullptr;
  int listeners[5] = {-1, -1, -1, -1, -1};
  // The arrays are indexed by Listener and hold -1 and 0 until the constructor fills them.
  std::uint16_t ports[5] = {0, 0, 0, 0, 0};
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::map<std::string, Route> routes;
  std::map<std::string, std::size_t> counts;
  std::size_t plain = 0;
  std::vector<std::string> proxied;
  std::vector<std::thread> acceptors;
  std::vector<std::thread> connections;
  // Every accepted socket stays here so the destructor can shut and close it; serve never closes
  // its own.
  std::vector<int> fds;

  std::string base(Listener listener, const char* host = "127.0.0.1") const {
    // Only kHttp and kProxy are plain; kHttps, kSilent and kAlias are written as https. host is
    // used as given, so an IPv6 literal must come with its brackets.
    const bool plain = listener == kHttp || listener == kProxy;
    return std::string(plain ? "http" : "https") + "://" + host + ":" + std::to_string(ports[listener]);
  }

  // False once the server stops.
  bool pause(std::chrono::milliseconds duration) const {
    // Sleeps in 10 ms steps, so a stopping server ends the wait within one step.
    for (auto waited = 0ms; waited < duration; waited += 10ms) {
      if (stopping.load()) return false;
      std::this_thread::sleep_for(10ms);
    }
    return !stopping.load();
  }

  // Reads and drops whatever comes until the peer leaves or the server stops.
  void wait_for_close(const Connection& connection) const {
    char buffer[4096];
    while (!stopping.load()) {
      pollfd polled{connection.fd, POLLIN, 0};
      // The 50 ms poll timeout lets the loop notice stopping. A read of zero or less means the
      // peer left.
      if (poll(&polled, 1, 50) > 0 && connection.read(buffer, sizeof buffer) <= 0) return;
    }
  }

  void accept_loop(Listener listener) {
    while (!stopping.load()) {
      const int fd = accept(listeners[listener], nullptr, nullptr);
      // accept fails once the destructor shuts the listener, and the loop condition then sees
      // stopping and ends.
      if (fd < 0) continue;
      // fds and connections change only under the mutex, and the destructor reads them only after
      // every acceptor has been joined.
      std::lock_guard lock(mutex);
      fds.push_back(fd);
      connections.emplace_back([this, fd, listener] { serve(fd, listener); });
    }
  }

  // The thread of one connection. The socket is closed by the destructor, so
  // that it can wake every thread still waiting on one.
  void serve(int fd, Listener listener) {
    Connection connection{fd};
    // The silent listener never answers, not even a TLS handshake. It only waits for the client to
    // leave.
    if (listener == kSilent) return wait_for_close(connection);
    if (listener == kProxy) return proxy(connection);
    if (listener == kHttps || listener == kAlias) {
      connection.ssl = SSL_new(ctx);
      SSL_set_fd(connection.ssl, fd);
      if (SSL_accept(connection.ssl) == 1) answer(connection, listener);
      // Shutdown and free run even when the handshake failed, so the SSL object never outlives
      // this thread.
      SSL_shutdown(connection.ssl);
      SSL_free(connection.ssl);
    } else {
      answer(connection, listener);
    }
    // Half-closing marks the end of the response for the client while the descriptor stays open
    // for the destructor.
    shutdown(fd, SHUT_WR);
  }

  // The request's head, or empty when the peer left first.
  static std::string read_request(const Connection& connection) {
    std::string request;
    char buffer[4096];
    // Stops at the blank line or once 64 KiB have arrived, so a head without an end cannot grow
    // without bound. A longer head is answered from what has come.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65'536) {
      const int read = connection.read(buffer, sizeof buffer);
      if (read <= 0) return {};
      request.append(buffer, static_cast<std::size_t>(read));
    }
    return request;
  }

  void proxy(const Connection& connection) {
    const std::string request = read_request(connection);
    if (request.empty()) return;
    {
      std::lock_guard lock(mutex);
      // Only the request's first line is kept.
      proxied.push_back(request.substr(0, request.find("\r\n")));
    }
    // Tunnel requests are refused with 403. Any other request gets the fixed 14-byte body, so a
    // test can recognise a fetch that went through the proxy.
    if (request.starts_with("CONNECT ")) {
      connection.write(head("403 Forbidden", "Content-Length: 0\r\n"));
    } else {
      connection.write(head("200 OK", "Content-Length: 14\r\n")) && connection.write("from the proxy");
    }
  }

  // Looks up the route under the mutex but writes without holding it, so a slow or endless answer
  // never blocks other connections or the test's own calls.
  void answer(const Connection& connection, Listener listener) {
    const std::string request = read_request(connection);
    if (request.empty()) return;
    // The path is the text between the first two spaces. For example, "GET /feed.json?direct
    // HTTP/1.1" gives "/feed.json?direct", then "/feed.json" with direct set.
    const std::size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    // Redirects to other hosts append ?direct, so the target answers normally instead of repeating
    // the misbehaviour.
    const bool direct = path.ends_with("?direct");
    path = path.substr(0, path.find('?'));
    Route route;
    bool known = false;
    {
      std::lock_guard lock(mutex);
      // Every request is counted under its path without the query, including unknown paths that
      // get a 404.
      ++counts[path];
      if (listener == kHttp) ++plain;
      if (auto found = routes.find(path); found != routes.end()) {
        route = found->second;
        known = true;
      }
    }
    if (!known) {
      connection.write(head("404 Not Found", "Content-Length: 9\r\n")) && connection.write("not found");
    } else if (route.raw) {
      connection.write(*route.body);
    } else if (!route.behaviour || direct) {
      const std::string body = route.body ? *route.body : std::string();
      connection.write(head("200 OK", "Content-Length: " + length_of(body) + "\r\n")) && connection.write(body);
    } else {
      misbehave(connection, listener, path, *route.behaviour, route.body ? *route.body : std::string());
    }
  }

  void misbehave(const Connection& connection, Listener listener, const std::string& path, Misbehaviour behaviour,
                 const std::string& body) {
    // Each case writes its answer and returns, and serve then half-closes the connection.
    switch (behaviour) {
      // Sends the client on to the silent listener, where the connection is accepted but nothing
      // ever comes back.
      case Misbehaviour::silent_after_accept: connection.write(redirect(base(kSilent) + path)); return;
      case Misbehaviour::silent_after_request: return wait_for_close(connection);
      case Misbehaviour::drip:
        // A length within every request's limit, so only time can end it.
        if (!connection.write(head("200 OK", "Content-Length: 1000\r\n"))) return;
        // write fails once the client leaves, and pause returns false once the server stops;
        // either one ends the one-byte-a-second loop.
        while (connection.write("x") && pause(1'000ms)) {
        }
        return;
      case Misbehaviour::endless_body: {
        // Without Content-Length and with Connection: close, the body can end only when the
        // connection does. 16 KiB go out every 20 ms until then.
        if (!connection.write(head("200 OK"))) return;
        const std::string piece(std::size_t{16} * 1024, 'e');
        while (connection.write(piece) && pause(20ms)) {
        }
        return;
      }
      case Misbehaviour::huge_length:
        // The header announces far more than the 1,024 bytes that follow, and the connection then
        // stays open until the client leaves.
        if (connection.write(head("200 OK", "Content-Length: 1099511627776\r\n")) &&
            connection.write(std::string(1024, 'h'))) {
          wait_for_close(connection);
        }
        return;
      // Redirects to the very same URL on the same listener, so a client following redirects never
      // reaches a document.
      case Misbehaviour::redirect_loop: connection.write(redirect(base(listener) + path)); return;
      case Misbehaviour::redirect_to_file: connection.write(redirect("file:///etc/passwd")); return;
      case Misbehaviour::redirect_to_http: connection.write(redirect(base(kHttp) + path)); return;
      case Misbehaviour::redirect_off_list: connection.write(redirect(base(kHttps, "127.0.0.2") + path)); return;
      case Misbehaviour::bad_status_line:
        connection.write("HTTP/2-1 302 Found\r\nLocation: " + path + "\r\nContent-Length: 0\r\n\r\n");
        return;
      case Misbehaviour::cut_status_line: connection.write("HTTP/2068057\nx"); return;
      case Misbehaviour::trailer_flood:
        // && stops the flood when the opening part could not be sent.
        connection.write(before_trailers()) &&
            repeat(connection, stopping, "X-Tr: " + std::string(90, 't') + "\r\n", kFloodBytes);
        return;
      case Misbehaviour::header_flood:
        connection.write("HTTP/1.1 200 OK\r\n") &&
            repeat(connection, stopping, "X-H: " + std::string(90, 'h') + "\r\n", kFloodBytes);
        return;
      case Misbehaviour::huge_header_line:
        connection.write("HTTP/1.1 200 OK\r\nX-Huge: ") && repeat(connection, stopping, "h", kHugeLineBytes) &&
            connection.write("\r\nContent-Length: 0\r\n\r\n");
        return;
      case Misbehaviour::huge_trailer_line:
        connection.write(before_trailers() + "X-Huge: ") && repeat(connection, stopping, "t", kHugeLineBytes) &&
            connection.write("\r\n\r\n");
        return;
      case Misbehaviour::redirect_no_location:
        // The 302 and the 300 below carry a body but no Location, so there is nothing to follow.
        connection.write(head("302 Found", "Content-Length: 14\r\n") + "not a document");
        return;
      case Misbehaviour::multiple_choices:
        connection.write(head("300 Multiple Choices", "Content-Length: 14\r\n") + "not a document");
        return;
      case Misbehaviour::not_modified: connection.write(head("304 Not Modified")); return;
      case Misbehaviour::closed_after_status: connection.write("HTTP/1.1 200 OK\r\n"); return;
      case Misbehaviour::closed_in_header:
        connection.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Le");
        return;
      case Misbehaviour::switching_protocols:
        // After the 101, the body follows as if it were data of the upgraded protocol.
        connection.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nConnection: Upgrade\r\n\r\n" + body);
        return;
      case Misbehaviour::lengths_long_first:
        // Two Content-Length headers, the body's true length and 10, with the true one first here
        // and second in the next case.
        connection.write(head("200 OK", "Content-Length: " + length_of(body) + "\r\nContent-Length: 10\r\n") + body);
        return;
      case Misbehaviour::lengths_short_first:
        connection.write(head("200 OK", "Content-Length: 10\r\nContent-Length: " + length_of(body) + "\r\n") + body);
        return;
      case Misbehaviour::repeated_length:
        // The second header repeats the true length as a list, so all values agree. For example, a
        // 42-byte body gives "Content-Length: 42" and then "Content-Length: 42, 42".
        connection.write(head("200 OK", "Content-Length: " + length_of(body) + "\r\nContent-Length: " +
                                            length_of(body) + ", " + length_of(body) + "\r\n") +
                         body);
        return;
      case Misbehaviour::chunked_with_length:
        // Both framings at once: the body is chunked while a Content-Length of 5 is also sent.
        connection.write(head("200 OK", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n") + chunked(body));
        return;
      case Misbehaviour::redirect_to_alias:
        connection.write(redirect(base(kAlias, "127.0.0.2") + path + "?direct"));
        return;
      case Misbehaviour::redirect_to_mapped:
        connection.write(redirect(base(kHttps, "[::ffff:127.0.0.1]") + path + "?direct"));
        return;
      case Misbehaviour::redirect_to_localhost:
        connection.write(redirect(base(kHttps, "localhost") + path + "?direct"));
        return;
    }
  }
};

MisbehavingServer::MisbehavingServer(const std::filesystem::path& cert_dir) : state_(std::make_unique<State>()) {
  // A client that leaves in the middle of a write must not end the test
  // process through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // The CA file path is copied into State, so ca_file() can return a reference that lives as long
  // as the server.
  state_->authority = std::make_unique<TestCertificateAuthority>(cert_dir);
  state_->ca_file = state_->authority->ca_file();
  state_->ctx = make_loopback_tls_context(*state_->authority);
  // Each listener gets its own port and acceptor thread; only the alias listener binds 127.0.0.2.
  for (Listener listener : kListeners) {
    state_->listeners[listener] =
        listen_on_loopback(state_->ports[listener], listener == kAlias ? "127.0.0.2" : "127.0.0.1");
    state_->acceptors.emplace_back([state = state_.get(), listener] { state->accept_loop(listener); });
  }
}

MisbehavingServer::~MisbehavingServer() {
  // stopping is set before the shutdowns, so each woken accept loop sees it and ends instead of
  // retrying.
  state_->stopping.store(true);
  for (int listener : state_->listeners) shutdown(listener, SHUT_RDWR);
  for (std::thread& acceptor : state_->acceptors) acceptor.join();
  // No thread adds connections any more.
  for (int fd : state_->fds) shutdown(fd, SHUT_RDWR);
  // Connection threads block in read, poll or write; the shutdowns above make each of them return,
  // so these joins finish.
  for (std::thread& connection : state_->connections) connection.join();
  // Descriptors are closed only after every thread that used them has been joined, so no number is
  // reused while a thread still holds it.
  for (int fd : state_->fds) close(fd);
  for (int listener : state_->listeners) close(listener);
  SSL_CTX_free(state_->ctx);
}

std::string MisbehavingServer::https_url() const { return state_->base(kHttps); }
std::string MisbehavingServer::alias_url() const { return state_->base(kAlias, "127.0.0.2"); }
std::string MisbehavingServer::http_url() const { return state_->base(kHttp); }
std::string MisbehavingServer::proxy_url() const { return state_->base(kProxy); }
const std::filesystem::path& MisbehavingServer::ca_file() const { return state_->ca_file; }

// Replaces any route at the path, which also clears an earlier misbehaviour or raw flag.
void MisbehavingServer::serve(const std::string& path, std::string body) {
  std::lock_guard lock(state_->mutex);
  state_->routes[path] = Route{std::nullopt, std::make_shared<const std::string>(std::move(body))};
}

// The stored text is sent as the whole response, with no head added.
void MisbehavingServer::serve_raw(const std::string& path, std::string response) {
  std::lock_guard lock(state_->mutex);
  state_->routes[path] = Route{std::nullopt, std::make_shared<const std::string>(std::move(response)), true};
}

// Keeps any body already stored at the path, which some misbehaviours then send. raw is cleared
// because answer checks raw before the behaviour.
void MisbehavingServer::misbehave(const std::string& path, Misbehaviour behaviour) {
  std::lock_guard lock(state_->mutex);
  Route& route = state_->routes[path];
  route.behaviour = behaviour;
  route.raw = false;
}

// answer counts before looking up the route, so this includes requests with a query and requests
// for unknown paths.
std::size_t MisbehavingServer::requests_to(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->counts.find(path);
  return found == state_->counts.end() ? 0 : found->second;
}

// Counts only requests on the plain HTTP listener that sent a request head.
std::size_t MisbehavingServer::plain_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->plain;
}

std::vector<std::string> MisbehavingServer::proxy_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->proxied;
}

}  // namespace orvane::testing
