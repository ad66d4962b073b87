/*
 * Runs a one-thread HTTP server on a loopback address. The constructor binds a listener to a
 * system-chosen port and starts a thread that takes connections one at a time. For each one it
 * reads the request head up to the blank line, records it, and writes the current canned reply
 * followed by a body of one repeated byte. State sits behind a pointer so the thread keeps a
 * stable address. Its mutex guards the reply and the recorded requests, which test code reads and
 * changes while the thread runs. The destructor shuts the listener to wake accept, then joins the
 * thread.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace orvane::testing {

struct LoopbackHttpServer::State {
  int listener = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  LoopbackReply reply;
  std::vector<std::string> requests;
  std::thread thread;

  // Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into an
  // error return instead of a SIGPIPE.
  static bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  void serve(int fd) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line ending the head has arrived. A peer that closes first gets no
    // reply, and nothing is recorded.
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    LoopbackReply answer;
    {
      std::lock_guard lock(mutex);
      requests.push_back(head.substr(0, head.find("\r\n\r\n")));
      // The reply is copied under the lock, so set_reply may change it while this answer is still
      // being written.
      answer = reply;
    }
    const std::string start = answer.head + "\r\nConnection: close\r\n\r\n";
    if (!send_all(fd, start.data(), start.size())) return;
    // The chunk is at most 64 KiB. For example, a body of 200,000 bytes goes out as three pieces
    // of 65,536 bytes and one of 3,392. A body_size of 0 gives an empty chunk and skips the loop.
    std::string chunk(std::min<std::uint64_t>(answer.body_size, 65536), answer.body_byte);
    for (std::uint64_t left = answer.body_size; left > 0;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
      if (!send_all(fd, chunk.data(), piece)) return;
      left -= piece;
    }
  }

  void loop() {
    while (!stopping) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) {
        // accept fails once the destructor has shut the listener, and stopping then ends the
        // thread. Other failures are retried.
        if (stopping) return;
        continue;
      }
      serve(fd);
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }
};

LoopbackHttpServer::LoopbackHttpServer(const std::string& address) : state_(std::make_unique<State>()) {
  // Any colon marks an IPv6 literal such as "::1".
  const bool v6 = address.find(':') != std::string::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On any failure the listener stays -1, so started() reports false and the destructor returns at
  // once.
  if (fd < 0) return;
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
    length = sizeof(sockaddr_in);
  }
  // The port in the zeroed storage is 0, so the system picks a free port, and getsockname reads
  // back which one.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    ::close(fd);
    return;
  }
  state_->port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  state_->listener = fd;
  // The thread gets the raw State pointer. It stays valid because the destructor joins the thread
  // before state_ is freed.
  state_->thread = std::thread([state = state_.get()] { state->loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // A server that never started has no thread to stop.
  if (state_->listener < 0) return;
  state_->stopping = true;
  // Wakes the blocked accept().
  ::shutdown(state_->listener, SHUT_RDWR);
  state_->thread.join();
  ::close(state_->listener);
}

bool LoopbackHttpServer::started() const { return state_->listener >= 0; }
std::uint16_t LoopbackHttpServer::port() const { return state_->port; }

void LoopbackHttpServer::set_reply(LoopbackReply reply) {
  std::lock_guard lock(state_->mutex);
  state_->reply = std::move(reply);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

}  // namespace orvane::testing
