#include "updater/updater.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/https_test_server.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "updater/semver.h"

namespace orvane::updater {
namespace {

using orvane::testing::bytes_of;
using orvane::testing::HttpsRoute;

// An updater whose endpoint is the loopback server's feed, with a recording
// hand-over whose exit returns.
class UpdaterRoads : public ::testing::Test {
 protected:
  orvane::testing::TempDir temp_;
  orvane::testing::HttpsTestServer server_{temp_.path()};
  orvane::testing::MinisignTestKey key_ = orvane::testing::make_minisign_key();
  std::optional<std::string> started_;
  std::optional<int> exit_status_;

  Updater updater(std::vector<std::string> endpoints = {}) {
    if (endpoints.empty()) endpoints.push_back(server_.base_url() + "/app-releases/latest.json");
    UpdaterSettings settings;
    settings.endpoints = std::move(endpoints);
    settings.pubkey = orvane::testing::minisign_pubkey_base64(key_);
    auto decoded = decode_public_key(settings.pubkey);
    EXPECT_TRUE(decoded) << decoded.error();
    if (decoded) settings.public_key = *decoded;
    HandOver hand_over;
    hand_over.temp_root = temp_.path();
    hand_over.start = [this](const std::string& program, const std::vector<std::string>&) -> Status {
      started_ = program;
      return {};
    };
    hand_over.exit = [this](int status) { exit_status_ = status; };
    auto current = parse_semver("1.0.4");
    return Updater(settings, *current, make_curl_release_http({server_.ca_file().string()}), hand_over);
  }

  std::string feed(std::string_view version, std::string_view signature) {
    return R"({"version":")" + std::string(version) + R"(","platforms":{")" + target_keys()[0] + R"(":{"url":")" +
           server_.base_url() + R"(/installer.exe","signature":")" + std::string(signature) + R"("}}})";
  }
};

struct CheckCase {
  std::string name;
  int status;
  std::string body;
  std::optional<std::string> version;  // none: no release
  std::string error;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class UpdaterCheck : public UpdaterRoads, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UpdaterCheck, AsksTheFeedOnceWithItsHeaders) {
  const CheckCase& c = GetParam();
  server_.set_route("/app-releases/latest.json", HttpsRoute(c.status, c.body));
  auto release = updater().check();
  if (!c.error.empty()) {
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error(), c.error);
  } else {
    ASSERT_TRUE(release) << release.error();
    ASSERT_EQ(release->has_value(), c.version.has_value());
    if (c.version) {
      EXPECT_EQ((*release)->version, *c.version);
    }
  }
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].head.find("Accept: application/json\r\n"), std::string::npos) << requests[0].head;
  EXPECT_NE(requests[0].head.find("User-Agent: orvane-updater/"), std::string::npos) << requests[0].head;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterCheck,
    ::testing::Values(
        CheckCase{"no_content", 204, "", std::nullopt, ""},
        CheckCase{"newer", 200, R"({"version":"v1.2.0","url":"https://h/a.exe","signature":"s"})", "1.2.0", ""},
        CheckCase{"same", 200, R"({"version":"1.0.4","url":"https://h/a.exe","signature":"s"})", std::nullopt, ""},
        CheckCase{"server_error", 500, "oops", std::nullopt, "Could not fetch a valid release JSON from the remote"},
        CheckCase{"not_found", 404, "", std::nullopt, "Could not fetch a valid release JSON from the remote"},
        CheckCase{"missing_url", 200, R"({"version":"1.2.0","signature":"s"})", std::nullopt,
                  "the `url` field was not set on the updater response"}));

TEST_F(UpdaterRoads, AFeedThatCannotBeReachedGivesTheClientText) {
  auto release = updater({"https://127.0.0.1:1/latest.json"}).check();
  ASSERT_FALSE(release);
  EXPECT_FALSE(release.error().empty());
  EXPECT_NE(release.error(), "Could not fetch a valid release JSON from the remote");
}

struct InstallCase {
  std::string name;
  int status;
  std::string served;  // the installer bytes served
  orvane::testing::MinisignSignOptions sign;
  std::string signed_bytes;  // what the signature covers; empty: what is served
  std::string error;         // empty: handed over
  friend void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
};

class UpdaterInstall : public UpdaterRoads, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(UpdaterInstall, VerifiesBeforeHandingOver) {
  const InstallCase& c = GetParam();
  const std::string signed_bytes = c.signed_bytes.empty() ? c.served : c.signed_bytes;
  const std::string signature = orvane::testing::minisign_signature_base64(key_, bytes_of(signed_bytes), c.sign);
  server_.set_route("/app-releases/latest.json", HttpsRoute(200, feed("1.2.0", signature)));
  server_.set_route("/installer.exe", HttpsRoute(c.status, c.served));
  const Updater component = updater();
  auto release = component.check();
  ASSERT_TRUE(release && *release) << (release ? "no release" : release.error());

  std::uint64_t reported = 0;
  std::optional<std::uint64_t> announced;
  bool ended = false;
  const Status installed = component.download_and_install(
      **release,
      [&](std::size_t length, std::optional<std::uint64_t> total) {
        reported += length;
        announced = total;
      },
      [&] { ended = true; });
  if (!c.error.empty()) {
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_FALSE(started_);
    EXPECT_FALSE(exit_status_);
    return;
  }
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(reported, c.served.size());
  EXPECT_EQ(announced, c.served.size());
  EXPECT_TRUE(ended);
  ASSERT_TRUE(started_);
  EXPECT_TRUE(started_->ends_with("installer.exe"));
  EXPECT_EQ(exit_status_, 0);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].head.find("Accept: application/octet-stream\r\n"), std::string::npos) << requests[1].head;
}

orvane::testing::MinisignSignOptions comment(std::string text) {
  orvane::testing::MinisignSignOptions options;
  options.trusted_comment = std::move(text);
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterInstall,
    ::testing::Values(
        InstallCase{"verified", 200, "MZ" + std::string(70000, 'x'), {}, "", ""},
        InstallCase{"signed_for_this_version", 200, "MZ setup", comment("timestamp:1\tversion:v1.2.0"), "", ""},
        InstallCase{"not_found", 404, "gone", {}, "", "`Download request failed with status: 404 Not Found`"},
        InstallCase{"tampered", 200, "MZ setup!", {}, "MZ setup", "signature verification failed"},
        InstallCase{"signed_for_another_version", 200, "MZ setup", comment("timestamp:1\tversion:1.1.0"), "",
                    "The update was signed for version 1.1.0 but the update endpoint announced version 1.2.0. The "
                    "endpoint response may have been tampered with to force installing a different release."},
        InstallCase{"unknown_kind", 200, "#!/bin/sh\n", {}, "", "invalid updater binary format"}));

}  // namespace
}  // namespace orvane::updater
