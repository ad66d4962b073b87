// Points the environment's proxy settings at one proxy for the life of the
// object, with no host exempted, and puts the old values back afterwards.
// Set it before the requests of a test start, not while they run.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& proxy, const std::optional<std::string>& no_proxy = std::nullopt) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      set(name, proxy);
    }
    for (const char* name : {"no_proxy", "NO_PROXY"}) set(name, std::nullopt);
    if (no_proxy) set("no_proxy", no_proxy);
  }
  ~ProxyEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

  // Sets `name` (none: unsets it) for the life of the object.
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace orvane::testing
