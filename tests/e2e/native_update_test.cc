// The native-update cycle of the page against a loopback release feed whose
// releases the `minisign` tool signs: a newer release shows as available in
// the page's update state (the install that the page then starts ends here,
// at an installer the host does not serve), release pushes start checks, and
// feed errors reach the page as their texts. The program keeps running.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_fixture.h"
#include "updater/release_feed.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kSettle = 60s;
constexpr const char* kBannerText = "#update-banner .update-text";

class NativeUpdateTest : public ProgramWithProductHost {
 protected:
  // A feed entry for `key` whose installer is signed by the minisign tool.
  Json target(const std::string& version, bool legacy) {
    const std::string installer = "installer of Orvane " + version;
    auto signature = host_->sign_release(installer, legacy);
    EXPECT_TRUE(signature.ok()) << signature.error();
    return {{"url", host_->url("/releases/orvane-" + version + ".bin")},
            {"signature", signature.ok() ? *signature : ""}};
  }

  void serve_feed(const Json& feed) { host_->server().set_route(FEED_PATH, {200, feed.dump()}); }

  // The index of the first text the banner showed that starts with `prefix`.
  std::optional<std::size_t> shown(const std::string& prefix) {
    const auto texts = page().recorded_texts(kBannerText);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].rfind(prefix, 0) == 0) return i;
    }
    return std::nullopt;
  }
  bool shows(const std::string& prefix) {
    return wait_until([&] { return shown(prefix).has_value(); }, kSettle, 100ms);
  }

  std::string banner_texts() {
    std::string all;
    for (const auto& text : page().recorded_texts(kBannerText)) all += "\n  " + text;
    return all;
  }
};

TEST_F(NativeUpdateTest, CycleShowsNewReleasesAndFeedErrors) {
  const auto keys = updater::target_keys();
  // A newer release in minisign's default form.
  serve_feed({{"version", "v1.0.5"},
              {"notes", "Faster receipts"},
              {"pub_date", "2025-11-20T14:00:00Z"},
              {"platforms", {{keys[0], target("1.0.5", false)}}}});
  start();
  PageProbe page(session());

  // 6 s after the page started, its check shows the release as available;
  // the page then installs it at once, and the host has no installer for it.
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(page.open_application(false).ok());
  ASSERT_TRUE(page.record_texts(kBannerText).ok());
  ASSERT_TRUE(shows("`Download request failed with status: 404 Not Found`")) << banner_texts();
  EXPECT_GE(host_->first_request_of(FEED_PATH) - opened, 6000ms);
  const auto available = shown("Orvane 1.0.5 is available.");
  const auto installing = shown("Downloading and installing the update");
  ASSERT_TRUE(available.has_value()) << banner_texts();
  ASSERT_TRUE(installing.has_value()) << banner_texts();
  EXPECT_LT(*available, *installing);
  EXPECT_EQ(host_->requests_of("/releases/orvane-1.0.5.bin"), 1u);

  // Each push of another version forces a check of the feed as it is now,
  // once the page's check before it has its answer (the page drops a push
  // while it checks).
  auto push = [&](const std::string& version) {
    ASSERT_TRUE(page.wait_for_rest("native", 1, kSettle)) << "the page's checks never came to rest";
    const std::size_t before = host_->requests_of(FEED_PATH);
    ASSERT_TRUE(page.dispatch("orvane-native-version", {{"code", 55}, {"version", version}}).ok());
    EXPECT_TRUE(wait_until([&] { return host_->requests_of(FEED_PATH) > before; }, kSettle)) << version;
  };

  // A push of the version already offered, or of the running one, checks
  // nothing: the push after them is the one check the page makes.
  ASSERT_TRUE(page.wait_for_rest("native", 1, kSettle)) << "the page's first check never had its answer";
  const auto before = page.check_counts("native").value_or(PageProbe::CheckCounts{});
  const std::size_t feed_requests = host_->requests_of(FEED_PATH);
  for (const char* version : {"1.0.5", "1.0.4", ""}) {
    ASSERT_TRUE(page.dispatch("orvane-native-version", {{"code", 55}, {"version", version}}).ok());
  }
  host_->server().remove_route(FEED_PATH);
  push("1.0.6");
  EXPECT_TRUE(shows("Could not fetch a valid release JSON from the remote")) << banner_texts();
  ASSERT_TRUE(page.wait_for_rest("native", before.ended + 1, kSettle));
  EXPECT_EQ(page.check_counts("native").value_or(PageProbe::CheckCounts{}).started, before.started + 1)
      << "a push of the offered or the running version started a check";
  EXPECT_EQ(host_->requests_of(FEED_PATH), feed_requests + 1);

  serve_feed({{"version", "1.0.7"}, {"platforms", {{"plan9-mips-tarball", target("1.0.7", false)}}}});
  push("1.0.7");
  EXPECT_TRUE(shows("None of the fallback platforms `[\"" + keys[0] + "\", \"" + keys[1] +
                    "\"]` were found in the response `platforms` object"))
      << banner_texts();

  serve_feed(
      {{"version", "1.0.8"}, {"pub_date", "20 November 2025"}, {"platforms", {{keys[0], target("1.0.8", false)}}}});
  push("1.0.8");
  EXPECT_TRUE(shows("invalid value for `pub_date`: ")) << banner_texts();

  // The legacy form, under the fallback target key.
  serve_feed({{"version", "1.0.9"}, {"platforms", {{keys[1], target("1.0.9", true)}}}});
  push("1.0.9");
  EXPECT_TRUE(shows("Orvane 1.0.9 is available.")) << banner_texts();

  // The program is still there and answers.
  auto status = session().invoke("native_update_download");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["state"], "unavailable");
}

}  // namespace
}  // namespace orvane::e2e
