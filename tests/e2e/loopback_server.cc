/*
 * Serves fixed pages over HTTP on a loopback port picked by the system, with one background thread
 * running the asio loop. The constructor stores the pages and queues the first accept before
 * starting the thread. Each connection is read up to the blank line after the headers and answered
 * with a single response, then shut down. The destructor stops the loop and joins the thread, so
 * no handler runs once State is gone.
 */
#include "e2e/loopback_server.h"

#include <asio.hpp>
#include <thread>

namespace orvane::e2e {

struct LoopbackServer::State {
  std::map<std::string, Page> pages;
  asio::io_context io;
  // Port 0 lets the system choose a free port, which url() reads back.
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::address_v4::loopback(), 0}};
  std::thread thread;

  // Re-arms after every connection. On an error, for example after the loop stops, accepting ends.
  void accept() {
    acceptor.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      // The shared_ptr keeps the socket alive across the asynchronous read and write.
      serve(std::make_shared<asio::ip::tcp::socket>(std::move(socket)));
      accept();
    });
  }

  void serve(const std::shared_ptr<asio::ip::tcp::socket>& socket) {
    auto request = std::make_shared<asio::streambuf>();
    // Only the request line is parsed; the headers and any body are ignored.
    asio::async_read_until(*socket, *request, "\r\n\r\n", [this, socket, request](std::error_code ec, size_t) {
      if (ec) return;
      std::istream in(request.get());
      std::string method, target;
      in >> method >> target;
      // Strips the query: "/form.html?x=1" becomes "/form.html". Without '?', find gives npos and
      // the whole target is kept.
      target = target.substr(0, target.find('?'));
      auto page = pages.find(target);
      std::string status = page == pages.end() ? "404 Not Found" : "200 OK";
      Page reply = page == pages.end() ? Page{"text/plain", "not found"} : page->second;
      // Held by shared_ptr because async_write needs the buffer alive until its handler runs.
      auto response =
          std::make_shared<std::string>("HTTP/1.1 " + status + "\r\nContent-Type: " + reply.content_type +
                                        "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                        "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + reply.body);
      asio::async_write(*socket, asio::buffer(*response), [socket, response](std::error_code, size_t) {
        std::error_code ignored;
        // Shutting down marks the end of the reply, and errors are ignored. The socket closes when
        // its last owner is released.
        socket->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      });
    });
  }
};

LoopbackServer::LoopbackServer(std::map<std::string, Page> pages) : state_(std::make_unique<State>()) {
  state_->pages = std::move(pages);
  // The accept must be queued before run(), otherwise the loop would have no work and run() would
  // return at once.
  state_->accept();
  // A raw pointer is enough, because the destructor joins the thread before the unique_ptr frees
  // State.
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

LoopbackServer::~LoopbackServer() {
  // Makes run() return; pending handlers are dropped, and the join waits for the thread to finish.
  state_->io.stop();
  state_->thread.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(state_->acceptor.local_endpoint().port()) + path;
}

}  // namespace orvane::e2e
