// The program's process and window as a whole: how it ends, and that only the
// test build can be driven.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test_program())) GTEST_SKIP() << "the test build of the program is not built yet";
  }

  TestProfile profile_;
};

TEST_F(ProgramWindowTest, OpensTheStartPageAndEndsWhenItsWindowCloses) {
  auto launched = LaunchedProgram::start(profile_, test_program());
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_TRUE(wait_until(
      [&] {
        auto now = launched->session().current_url();
        return now.ok() && *now == "orvane://localhost/native/setup.html";
      },
      60s));
  auto title = launched->session().execute("return document.title;");
  ASSERT_TRUE(title.ok()) << title.error();
  EXPECT_EQ(*title, "Orvane");

  ASSERT_TRUE(launched->close_window().ok());
  auto status = launched->wait_for_exit(60s);
  ASSERT_TRUE(status.has_value()) << "the program did not end when its window closed";
  EXPECT_TRUE(status->exited) << "ended by signal " << status->code << "\n" << launched->stderr_text();
  EXPECT_EQ(status->code, 0) << launched->stderr_text();
}

TEST_F(ProgramWindowTest, PageReachesTheProgramsCommandsThroughTheBridge) {
  auto app = AppUnderTest::start(profile_, test_program());
  ASSERT_TRUE(app.ok()) << app.error();
  WebDriverSession& session = app->session();
  ASSERT_TRUE(session.navigate("orvane://localhost/native/setup.html").ok());

  // A name that matches no command makes the round trip and comes back rejected with a text.
  auto unknown = session.invoke("no_such_command");
  ASSERT_FALSE(unknown.ok()) << unknown->dump();
  EXPECT_NE(unknown.error().find("no_such_command"), std::string::npos) << unknown.error();

  // A served command answers with its record; a bad argument is refused before its body runs.
  auto status = session.invoke("asset_status");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["available"], true);
  EXPECT_EQ((*status)["shellVersion"], "1.0.4");
  EXPECT_EQ((*status)["source"], "baseline");
  EXPECT_TRUE((*status)["pendingGeneration"].is_null());

  auto bad_force = session.invoke("asset_check", {{"force", "yes"}});
  ASSERT_FALSE(bad_force.ok());
  EXPECT_EQ(bad_force.error().rfind("invalid args `force` for command `asset_check`: ", 0), 0u) << bad_force.error();
}

TEST_F(ProgramWindowTest, ProductProgramCannotBeDriven) {
  if (!std::filesystem::exists(product_program())) GTEST_SKIP() << "the product program is not built yet";
  auto launched = LaunchedProgram::start(profile_, product_program(), {"--automation"}, 10s);
  EXPECT_FALSE(launched.ok()) << "a driver could attach to the product program";
}

}  // namespace
}  // namespace orvane::e2e
