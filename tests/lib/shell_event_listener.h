// An in-process shell application whose page listens to one event: the
// payloads it receives are kept in order of arrival.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/test_context.h"
#include "support/shell/in_process_runtime.h"

namespace orvane::lib::test {

class ListeningApp {
 public:
  // The shell's folders go under `root`; the main page listens to `event`.
  ListeningApp(shell::Builder builder, const std::filesystem::path& root, const std::string& event)
      : app_(std::move(builder), testing::test_context(), options(root)) {
    app_.runtime().wait_ready();
    long long handler = app_.runtime().register_callback("main", [this](nlohmann::json message) {
      std::lock_guard lock(mutex_);
      events_.push_back(message["payload"]);
    });
    auto reply = app_.runtime()
                     .invoke("main", "core:event|listen",
                             {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}})
                     .get();
    EXPECT_TRUE(reply.ok) << reply.value;
  }

  testing::InProcessRuntime& runtime() { return app_.runtime(); }

  // Payloads received so far; events already posted to the UI thread included.
  std::vector<nlohmann::json> events() {
    app_.runtime().on_ui([] {});
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  static testing::InProcessRuntime::Options options(const std::filesystem::path& root) {
    testing::InProcessRuntime::Options o;
    o.user_data_dir = root / "data";
    o.home_dir = root / "home";
    return o;
  }

  testing::InProcessApp app_;
  std::mutex mutex_;
  std::vector<nlohmann::json> events_;
};

}  // namespace orvane::lib::test
