// The update check's three requests against misbehaving servers, with the
// environment's proxy pointing at a recording one: every broken case ends
// within its limits with an error, in flat memory, leaves nothing on disk and
// the flag clear, and a normal check succeeds right after; an answer that
// arrives whole is taken. No request goes through the proxy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "assets/asset_check.h"
#include "bundle_fixture.h"
#include "support/misbehaving_server.h"
#include "support/peak_memory.h"
#include "support/proxy_environment.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using testing::MisbehaviourCase;

const std::string kManifestPath = "/app-assets/manifest.json";
const std::string kSignaturePath = "/app-assets/manifest.json.sig";
const std::string kBundlePath = "/app-assets/bundles/build.zip";

// Which of the check's requests misbehaves.
struct RequestKind {
  std::string name;
  std::string path;
  friend void PrintTo(const RequestKind& k, std::ostream* os) { *os << k.name; }
};

using Param = std::tuple<RequestKind, MisbehaviourCase>;

class AssetCheckTransfer : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    source_ = UpdateSource{server_.https_url(), key_.public_hex(),
                           make_curl_http_client({server_.ca_file().string(), testing::quick_transfer_policy()})};
    auto opened = AssetStore::open_at(temp_.path() / "app");
    ASSERT_TRUE(opened) << opened.error();
    store_ = *opened;
  }

  void publish() {
    const std::string bundle = testing::to_text(testing::make_zip({{"index.html", "<html>new</html>"}}));
    testing::ManifestFields fields;
    fields.generation = 3;
    fields.label = "Build 3";
    fields.url = server_.https_url() + kBundlePath;
    fields.sha256 = testing::sha256_hex_of(bundle);
    const std::string manifest = testing::manifest_json(fields);
    server_.serve(kManifestPath, manifest);
    server_.serve(kSignaturePath, key_.sign(manifest));
    server_.serve(kBundlePath, bundle);
  }

  // Nothing of the failed check is on disk.
  bool store_is_clean() const {
    const fs::path root = temp_.path() / "app" / "web-assets";
    for (const char* folder : {"staging", "versions"}) {
      if (fs::exists(root / folder) && !fs::is_empty(root / folder)) return false;
    }
    return !fs::exists(root / "next.json");
  }

  testing::TempDir temp_;
  testing::MisbehavingServer server_{temp_.path()};
  testing::SigningKey key_;
  UpdateSource source_;
  std::shared_ptr<AssetStore> store_;
};

TEST_P(AssetCheckTransfer, EndsWithAnErrorAndTheNextCheckSucceeds) {
  const auto& [kind, c] = GetParam();
  const testing::ProxyEnvironment proxy(server_.proxy_url());
  publish();
  server_.misbehave(kind.path, c.behaviour);

  const auto started = std::chrono::steady_clock::now();
  const testing::PeakMemory memory;
  auto failed = check_for_asset_update(*store_, true, source_);
  EXPECT_EQ(server_.proxy_requests(), std::vector<std::string>{});
  if (c.succeeds()) {
    ASSERT_TRUE(failed.ok()) << failed.error();
    EXPECT_EQ(failed->message, "Build 3 downloaded. Applying automatically.");
    return;
  }
  ASSERT_FALSE(failed.ok()) << failed->message;
  // A hang guard ten times the 6 s limit, not a speed check.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  if (c.floods) {
    EXPECT_LT(memory.growth(), testing::FLAT_MEMORY_BYTES);
  }
  const std::string url = server_.https_url() + kind.path;
  EXPECT_TRUE(failed.error().starts_with("request failed for " + url + ": ") ||
              failed.error().starts_with("could not read response from " + url + ": "))
      << failed.error();
  EXPECT_TRUE(c.named_by(failed.error())) << failed.error();
  EXPECT_EQ(server_.plain_requests(), 0u);
  EXPECT_FALSE(store_->checking());
  EXPECT_TRUE(store_is_clean());

  publish();
  auto status = check_for_asset_update(*store_, true, source_);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "Build 3 downloaded. Applying automatically.");
  EXPECT_EQ(server_.proxy_requests(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AssetCheckTransfer,
    ::testing::Combine(::testing::Values(RequestKind{"Manifest", kManifestPath},
                                         RequestKind{"Signature", kSignaturePath}, RequestKind{"Bundle", kBundlePath}),
                       ::testing::ValuesIn(testing::misbehaviour_cases())),
    [](const auto& info) { return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name; });

}  // namespace
}  // namespace orvane::assets
