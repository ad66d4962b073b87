// The test configuration from outside: the test build stops on a bad file
// before it opens anything, and the product never reads the variable.
#include <string>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "support/asset_files.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The environment variable the test build reads the path of its configuration file from.
constexpr const char* kVariable = "ORVANE_TEST_CONFIG";

// The program's data folder; it exists only once the program has gone past reading its
// configuration.
fs::path app_data(const TestProfile& profile) { return profile.data_home() / "cloud.orvane"; }

class TestConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both programs are needed: the test build for the stop on a bad file, and the product for
    // ignoring the variable.
    if (!fs::exists(test_program()) || !fs::exists(product_program())) GTEST_SKIP() << "the programs are not built yet";
  }
};

TEST_F(TestConfiguration, BadFileStopsTheTestBuildBeforeAnyWindow) {
  struct Case {
    const char* content;  // null: no file at all
    std::string reason;   // {file} stands for the file's path
  };
  // Each case covers one way a file can be bad: it is missing, has an unknown field, has a host
  // with a scheme and path, has a relative path, or is cut off in the middle of the JSON.
  const Case cases[] = {
      {nullptr, "could not read {file}: No such file or directory"},
      {R"({"productHost":"127.0.0.1:8443","assetKey":"00"})",
       "unknown field `assetKey`, expected one of `productHost`, `assetPublicKey`, `updaterPubkey`, `caFile` at line 1 "
       "column 42"},
      {R"({"productHost":"https://127.0.0.1:8443/"})",
       "`productHost` must be a host name or address with an optional port, not \"https://127.0.0.1:8443/\""},
      {R"({"caFile":"ca.pem"})", "`caFile` must be an absolute path: ca.pem"},
      {"{\"assetPublicKey\":", "EOF while parsing a value at line 1 column 18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TestProfile profile;
    const fs::path file = profile.folder() / "test-config.json";
    // A null content writes no file, so the program fails on reading the file rather than on
    // parsing it.
    if (c.content != nullptr) testing::write_text_file(file, c.content);
    profile.set_variable(kVariable, file.string());
    std::string reason = c.reason;
    // The length 6 is that of "{file}", so only that marker is replaced with the path of this
    // case's file.
    if (auto at = reason.find("{file}"); at != std::string::npos) reason.replace(at, 6, file.string());

    auto run = run_program({test_program().string()}, profile.environment(), 60s);
    ASSERT_TRUE(run.ok()) << run.error();
    // A run that times out means the test build went on past its configuration, so the exit checks
    // below would have no meaning.
    ASSERT_FALSE(run->timed_out) << "the test build kept running: " << run->stderr_text;
    EXPECT_TRUE(run->status.exited);
    EXPECT_EQ(run->status.code, 101);
    EXPECT_EQ(run->stderr_text, "invalid test configuration: " + reason + "\n");
    EXPECT_FALSE(fs::exists(app_data(profile))) << "the program went on to its set-up";
  }
}

TEST_F(TestConfiguration, ProductProgramIgnoresTheVariable) {
  TestProfile profile;
  // The variable points to a file that does not exist; the test build would stop on it, so a
  // product that keeps running shows it never read the variable.
  profile.set_variable(kVariable, (profile.folder() / "no-such-config.json").string());
  ProcessOptions options;
  options.argv = {product_program().string()};
  options.env = profile.environment();
  options.stderr_file = profile.folder() / "stderr.txt";
  auto program = ChildProcess::start(options);
  ASSERT_TRUE(program.ok()) << program.error();

  // The set-up step opens the asset store just before it creates the window.
  EXPECT_TRUE(wait_until([&] { return fs::exists(app_data(profile) / "web-assets") || !program->running(); }, 60s));
  EXPECT_TRUE(program->running()) << testing::read_text_file(options.stderr_file).value_or("");
  program->stop();
  // A message appearing in stderr would mean the product read the variable even while it kept
  // running.
  EXPECT_EQ(testing::read_text_file(options.stderr_file).value_or("").find("invalid test configuration"),
            std::string::npos);
}

}  // namespace
}  // namespace orvane::e2e
