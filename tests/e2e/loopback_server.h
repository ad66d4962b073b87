// A tiny HTTP server on 127.0.0.1 serving fixed pages, for tests that need a
// real origin (local storage is refused on data: URLs). Stopped with its object.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace orvane::e2e {

struct Page {
  std::string content_type;
  std::string body;
};

class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, Page> pages);  // keyed by path, query ignored
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url(const std::string& path) const;  // "http://127.0.0.1:<port><path>"

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvane::e2e
