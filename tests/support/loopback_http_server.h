// A plain HTTP server on a loopback address for tests of the network
// clients. Every request gets the same canned reply; connections are served
// one at a time, and the server stops with its object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

struct LoopbackReply {
  // Status line and headers without the blank line, e.g.
  // "HTTP/1.1 200 OK\r\nContent-Length: 3". "Connection: close" is added.
  std::string head;
  // The body, written in pieces from the same buffer so that large bodies
  // need no memory: `body_size` bytes of `body_byte`.
  std::uint64_t body_size = 0;
  char body_byte = 'x';
};

class LoopbackHttpServer {
 public:
  // `address` is "127.0.0.1" or "::1". started() is false when the address
  // cannot be bound (e.g. no IPv6 on the machine).
  explicit LoopbackHttpServer(const std::string& address = "127.0.0.1");
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool started() const;
  std::uint16_t port() const;
  void set_reply(LoopbackReply reply);
  // Request lines and headers as received, one entry per request.
  std::vector<std::string> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::testing
