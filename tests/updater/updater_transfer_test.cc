// The release feed and the installer download against misbehaving servers,
// with the environment's proxy pointing at a recording one: every broken case
// ends within its limits with an error, in flat memory, nothing is handed
// over or left in the hand-over folder, and a normal request succeeds right
// after; an answer that arrives whole is taken. No request goes through the
// proxy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/installer_bytes.h"
#include "support/minisign_signer.h"
#include "support/misbehaving_server.h"
#include "support/peak_memory.h"
#include "support/proxy_environment.h"
#include "support/temp_dir.h"
#include "updater/semver.h"
#include "updater/updater.h"

namespace orvane::updater {
namespace {

namespace fs = std::filesystem;
using orvane::testing::MisbehaviourCase;

const std::string kFeedPath = "/app-releases/latest.json";
const std::string kInstallerPath = "/releases/orvane.deb";

enum class Request { feed, installer };

using Param = std::tuple<Request, MisbehaviourCase>;

class UpdaterTransfer : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { fs::create_directories(data_dir_); }

  // Files left in the private download folders.
  bool no_download_left() const {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(data_dir_, error)) {
      if (entry.is_regular_file()) return false;
    }
    return true;
  }

  Updater updater() {
    UpdaterSettings settings;
    settings.endpoints = {server_.https_url() + kFeedPath};
    settings.pubkey = orvane::testing::minisign_pubkey_base64(key_);
    settings.public_key = *decode_public_key(settings.pubkey);
    HandOver hand_over;
    hand_over.data_dir = data_dir_;
    hand_over.open = [this](const fs::path& package, std::string_view) -> Status {
      started_ = package.string();
      return {};
    };
    hand_over.exit = [](int) {};
    auto http = make_curl_release_http({server_.ca_file().string(), orvane::testing::quick_transfer_policy()});
    return Updater(settings, *parse_semver("1.0.4"), http, hand_over);
  }

  void publish() {
    const std::string installer = orvane::testing::debian_package_bytes();
    const std::string signature =
        orvane::testing::minisign_signature_base64(key_, orvane::testing::bytes_of(installer));
    server_.serve(kFeedPath, R"({"version":"1.2.0","url":")" + server_.https_url() + kInstallerPath +
                                 R"(","signature":")" + signature + R"("})");
    server_.serve(kInstallerPath, installer);
  }

  // The feed's answer, or the download's error text (empty when handed over).
  Result<std::string> run(const Updater& component) {
    auto release = component.check();
    if (!release) return Error{release.error()};
    if (!*release) return Error{"no release"};
    const ChunkFn on_chunk = [this](std::size_t, std::optional<std::uint64_t> total) { totals_.push_back(total); };
    Status installed = component.download_and_install(**release, on_chunk, {});
    if (!installed) return Error{installed.error()};
    return std::string();
  }

  orvane::testing::TempDir temp_;
  orvane::testing::MisbehavingServer server_{temp_.path()};
  orvane::testing::MinisignTestKey key_ = orvane::testing::make_minisign_key();
  fs::path data_dir_ = temp_.path() / "data";
  std::optional<std::string> started_;
  std::vector<std::optional<std::uint64_t>> totals_;  // of every installer chunk
};

TEST_P(UpdaterTransfer, EndsWithAnErrorAndHandsNothingOver) {
  const auto& [request, c] = GetParam();
  const orvane::testing::ProxyEnvironment proxy(server_.proxy_url());
  publish();
  server_.misbehave(request == Request::feed ? kFeedPath : kInstallerPath, c.behaviour);
  const Updater component = updater();

  const auto started = std::chrono::steady_clock::now();
  const orvane::testing::PeakMemory memory;
  auto failed = run(component);
  EXPECT_EQ(server_.proxy_requests(), std::vector<std::string>{});
  if (c.succeeds()) {
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_TRUE(started_);
    // A Content-Length that the framing overrides is no total either.
    const std::uint64_t size = orvane::testing::debian_package_bytes().size();
    for (const auto& total : totals_) EXPECT_TRUE(!total || *total == size) << *total;
    return;
  }
  ASSERT_FALSE(failed);
  // A hang guard ten times the 6 s limit, not a speed check.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  if (c.floods) {
    EXPECT_LT(memory.growth(), orvane::testing::FLAT_MEMORY_BYTES);
  }
  EXPECT_TRUE(c.named_by(failed.error())) << failed.error();
  EXPECT_EQ(server_.plain_requests(), 0u);
  EXPECT_FALSE(started_);
  EXPECT_TRUE(no_download_left());

  publish();
  auto handed_over = run(component);
  ASSERT_TRUE(handed_over) << handed_over.error();
  EXPECT_TRUE(started_);
  EXPECT_EQ(server_.proxy_requests(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Requests, UpdaterTransfer,
                         ::testing::Combine(::testing::Values(Request::feed, Request::installer),
                                            ::testing::ValuesIn(orvane::testing::misbehaviour_cases())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Request::feed ? "Feed" : "Installer") + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace orvane::updater
