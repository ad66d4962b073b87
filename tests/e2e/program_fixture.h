// A test of the test build in its window, pointed at a loopback product host
// of its own through the test configuration.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/page_probe.h"
#include "e2e/product_host.h"

namespace orvane::e2e {

class ProgramWithProductHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test_program()) || !std::filesystem::exists(web_dist_folder() / "index.html"))
      GTEST_SKIP() << "the test build of the program is not built yet";
    auto host = ProductHost::start();
    ASSERT_TRUE(host.ok()) << host.error();
    host_ = std::move(*host);
    profile_.set_variable("ORVANE_TEST_CONFIG", host_->write_test_config().string());
  }

  void start() {
    auto app = AppUnderTest::start(profile_, test_program());
    ASSERT_TRUE(app.ok()) << app.error();
    app_.emplace(std::move(app.value()));
  }

  WebDriverSession& session() { return app_->session(); }
  PageProbe page() { return PageProbe(session()); }

  TestProfile profile_;
  std::unique_ptr<ProductHost> host_;
  std::optional<AppUnderTest> app_;
};

}  // namespace orvane::e2e
