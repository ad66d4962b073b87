// Front-end packs in the real window against a loopback product host: the
// embedded front end finds, installs, applies and confirms a new pack by
// itself, the pack stays across a restart, a pack that never confirms is
// rolled back at the next start, refused updates leave the embedded files in
// place, server pushes start checks, and a second start of the program during
// and after an update changes nothing in the store.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/state_file.h"
#include "e2e/program_fixture.h"
#include "support/asset_files.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kSettle = 60s;
constexpr const char* kMarkerScript =
    "const m = document.getElementById('pack-marker'); return m ? m.textContent : null;";

// The build's own front end with a visible marker: a pack that runs the
// application and so confirms itself.
std::string marked_front_end(const std::string& marker) {
  auto entries = folder_entries(web_dist_folder());
  for (auto& entry : entries) {
    if (entry.name != "index.html") continue;
    const auto body = entry.content.find("<body>");
    entry.content.insert(body + 6,
                         "\n    <div id=\"pack-marker\" style=\"position:fixed;top:12px;right:12px;z-index:99;"
                         "padding:8px 16px;background:#f5b301;color:#061a3a;font:700 20px sans-serif\">" +
                             marker + "</div>");
  }
  return testing::to_text(testing::make_zip(entries));
}

// A pack whose page never calls asset_ready.
std::string silent_pack(const std::string& marker) {
  return testing::to_text(testing::make_zip(
      {{"index.html", "<!doctype html><title>Silent pack</title><p id=\"pack-marker\">" + marker + "</p>"},
       {"native/setup.html", "<!doctype html><script>location.replace('/index.html')</script>"}}));
}

// Every entry below `folder` with its kind, size and change time, and the
// text of the state files: what a second writer would change.
std::string describe_store(const fs::path& folder) {
  std::ostringstream text;
  std::error_code error;
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    std::ostringstream line;
    line << fs::relative(entry.path(), folder).string() << " mode " << info.st_mode << " size " << info.st_size
         << " changed " << info.st_ctim.tv_sec << "." << info.st_ctim.tv_nsec;
    if (entry.path().extension() == ".json") line << " " << testing::read_text_file(entry.path()).value_or("");
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) text << line << "\n";
  return text.str();
}

class AssetUpdateTest : public ProgramWithProductHost {
 protected:
  fs::path store() const { return profile_.data_home() / "cloud.orvane" / "web-assets"; }
  std::optional<std::uint64_t> active_generation() const {
    auto active = assets::read_asset_state(store() / "active.json");
    return active ? std::optional(active->generation) : std::nullopt;
  }

  // Serves the bundle and a manifest offering it, signed with the host's key.
  testing::ManifestFields publish(const std::string& name, const std::string& bundle, std::uint64_t generation) {
    auto fields = host_->serve_bundle(name, bundle, generation, "Build " + std::to_string(generation));
    host_->publish_manifest(testing::manifest_json(fields));
    return fields;
  }

  bool shows_marker(const std::string& marker) { return page().wait_for(marker_is(marker), kSettle); }
  static std::string marker_is(const std::string& marker) {
    return "return (() => {" + std::string(kMarkerScript) + "})() === " + Json(marker).dump() + ";";
  }

  // The page has the answers of at least `answered` checks and waits for
  // none: it runs one check at a time and drops a push meanwhile. The first
  // check of a page comes 1.8 s after it loads; a check that applies a pack
  // ends with the page.
  bool at_rest(int answered = 1) { return page().at_rest("asset", answered); }
  bool settle(int answered = 1) { return page().wait_for_rest("asset", answered, kSettle); }
  PageProbe::CheckCounts checks() { return page().check_counts("asset").value_or(PageProbe::CheckCounts{-1, -1}); }

  void push(const Json& detail) {
    ASSERT_TRUE(settle()) << "the page's checks never came to rest";
    ASSERT_TRUE(page().dispatch("orvane-asset-version", detail).ok());
  }

  // asset_check through the page; a check of the page's own that is still
  // running is waited for.
  Result<Json> forced_check() {
    Result<Json> answer = make_error("not checked");
    wait_until(
        [&] {
          answer = session().invoke("asset_check", {{"force", true}});
          return !answer.ok() || (*answer)["message"] != "An update check is already running.";
        },
        kSettle, 200ms);
    return answer;
  }
};

TEST_F(AssetUpdateTest, FrontEndInstallsAndKeepsAConfirmedPackAndRollsBackAnUnconfirmedOne) {
  const auto pack_2 = publish("pack-2.zip", marked_front_end("Pack generation 2"), 2);
  start();
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(page().open_application(false).ok());

  // 1.8 s after asset_ready the page's check downloads, verifies and installs
  // the pack, applies it and reloads into it; the pack confirms itself.
  ASSERT_TRUE(shows_marker("Pack generation 2"));
  EXPECT_GE(host_->first_request_of(MANIFEST_PATH) - opened, 1800ms);
  EXPECT_EQ(host_->requests_of("/app-assets/pack-2.zip"), 1u);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(store() / "confirm.json"); }, kSettle)) << "never confirmed";
  EXPECT_EQ(active_generation(), 2u);
  EXPECT_FALSE(fs::exists(store() / "next.json"));
  EXPECT_TRUE(page().wait_for("return document.getElementById('sign-in-view') !== null;", kSettle));
  ASSERT_TRUE(session().wait_for_paint().ok());
  EXPECT_TRUE(session().save_screenshot(output_folder() / "asset-update-pack-2.png").ok());

  // The next start serves pack 2 from its first page on.
  ASSERT_TRUE(app_->restart().ok());
  ASSERT_TRUE(shows_marker("Pack generation 2"));
  EXPECT_EQ(active_generation(), 2u);

  // Generation 3 never calls asset_ready. Pack 2's front end fetches and
  // applies it: at its first check, or when a broadcast push forces one ...
  publish("pack-3.zip", silent_pack("Unconfirmed pack 3"), 3);
  ASSERT_TRUE(wait_until([&] { return page().value_of(marker_is("Unconfirmed pack 3")) == true || at_rest(); }, kSettle,
                         100ms));
  ASSERT_TRUE(
      page().dispatch("orvane-asset-version", {{"code", 52}, {"assetGeneration", 3}, {"reason", "broadcast"}}).ok());
  ASSERT_TRUE(shows_marker("Unconfirmed pack 3"));
  EXPECT_EQ(assets::read_confirm_state(store() / "confirm.json"), 3u);
  EXPECT_EQ(active_generation(), 3u);

  // ... and the start after that rolls it back to pack 2. The host offers
  // generation 2 again, so the rolled-back pack is not fetched anew.
  host_->publish_manifest(testing::manifest_json(pack_2));
  ASSERT_TRUE(app_->restart().ok());
  ASSERT_TRUE(shows_marker("Pack generation 2"));
  EXPECT_EQ(active_generation(), 2u);
  EXPECT_FALSE(fs::exists(store() / "confirm.json"));
  EXPECT_FALSE(fs::exists(store() / "versions" / "3"));
}

TEST_F(AssetUpdateTest, RefusedUpdatesLeaveTheEmbeddedFilesServed) {
  start();
  ASSERT_TRUE(page().wait_for("return location.pathname === '/native/setup.html';", kSettle));
  const std::string bundle = silent_pack("Refused pack");
  const auto fields = host_->serve_bundle("refused.zip", bundle, 4, "Build 4");

  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string error;  // empty: the check answers with a status
  };
  const Case cases[] = {
      {"tampered bundle",
       [&] {
         std::string tampered = bundle;
         tampered[tampered.size() / 2] ^= 0x20;
         host_->server().set_route("/app-assets/refused.zip", {200, tampered});
         host_->publish_manifest(testing::manifest_json(fields));
       },
       "asset bundle checksum does not match the manifest"},
      {"bad signature",
       [&] {
         host_->server().set_route("/app-assets/refused.zip", {200, bundle});
         const std::string manifest = testing::manifest_json(fields);
         testing::SigningKey stranger;
         host_->publish_manifest(manifest, stranger.sign(manifest));
       },
       "asset manifest signature verification failed"},
      {"bundle outside the trusted path",
       [&] {
         host_->server().set_route("/elsewhere/refused.zip", {200, bundle});
         auto outside = fields;
         outside.url = host_->url("/elsewhere/refused.zip");
         host_->publish_manifest(testing::manifest_json(outside));
       },
       "asset bundle URL is outside the trusted path"},
      {"newer shell interface",
       [&] {
         auto newer = fields;
         newer.shell_api = 2;
         host_->publish_manifest(testing::manifest_json(newer));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    auto answer = forced_check();
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ((*answer)["message"], "A newer Orvane app version is required.");
      EXPECT_EQ((*answer)["fullUpdateRequired"], true);
    } else {
      ASSERT_FALSE(answer.ok()) << answer->dump();
      EXPECT_EQ(answer.error(), c.error);
    }
    auto status = session().invoke("asset_status");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ((*status)["source"], "baseline");
    EXPECT_EQ((*status)["pendingGeneration"], nullptr);
    EXPECT_FALSE(fs::exists(store() / "next.json"));
    EXPECT_FALSE(fs::exists(store() / "versions" / "4"));
  }
  EXPECT_GE(host_->requests_of("/app-assets/refused.zip"), 1u) << "the tampered bundle was never fetched";
  EXPECT_EQ(host_->requests_of("/elsewhere/refused.zip"), 0u);

  // The page still gets the embedded application.
  auto index = session().await_script("return await (await fetch('/index.html', {cache: 'no-store'})).text();");
  ASSERT_TRUE(index.ok()) << index.error();
  const std::string body = *index;
  EXPECT_NE(body.find("<div id=\"printMe\">"), std::string::npos) << body;
  EXPECT_EQ(body.find("Refused pack"), std::string::npos);
}

TEST_F(AssetUpdateTest, GenerationPushesStartChecksForcedOnlyWhenBroadcast) {
  // Nothing is published yet: the page's first check ends in an error, which
  // leaves the rate limit open.
  start();
  ASSERT_TRUE(page().open_application(false).ok());
  auto manifests = [&] { return host_->requests_of(MANIFEST_PATH); };
  ASSERT_TRUE(wait_until([&] { return manifests() == 1; }, kSettle));

  const Json update = {{"code", 52}, {"assetGeneration", 5}, {"reason", "update"}};
  const Json broadcast = {{"code", 52}, {"assetGeneration", 5}, {"reason", "broadcast"}};

  push(update);
  EXPECT_TRUE(wait_until([&] { return manifests() == 2; }, kSettle)) << "a push starts a check";

  auto newer = host_->serve_bundle("newer.zip", silent_pack("newer"), 5, "Build 5");
  newer.shell_api = 2;
  host_->publish_manifest(testing::manifest_json(newer));
  push(update);
  EXPECT_TRUE(wait_until([&] { return manifests() == 3; }, kSettle));

  // That check answered with a status: an unforced one is now rate-limited
  // (the page has its answer, and the host saw no manifest request before
  // it), a broadcast one is forced through.
  ASSERT_TRUE(settle());
  const auto before_unforced = checks();
  push(update);
  ASSERT_TRUE(settle(before_unforced.ended + 1)) << "the page never had the check's answer";
  EXPECT_EQ(checks().started, before_unforced.started + 1);
  EXPECT_EQ(manifests(), 3u) << "a push that is not a broadcast forced a check";
  push(broadcast);
  EXPECT_TRUE(wait_until([&] { return manifests() == 4; }, kSettle)) << "a broadcast did not force a check";

  // Pushes without a positive generation start nothing: the broadcast after
  // them, once the page is at rest, is the only check.
  ASSERT_TRUE(settle());
  const auto before_invalid = checks();
  ASSERT_TRUE(
      page().dispatch("orvane-asset-version", {{"code", 52}, {"assetGeneration", 0}, {"reason", "broadcast"}}).ok());
  ASSERT_TRUE(page().dispatch("orvane-asset-version", {{"code", 52}, {"reason", "broadcast"}}).ok());
  push(broadcast);
  ASSERT_TRUE(settle(before_invalid.ended + 1)) << "the page never had the check's answer";
  EXPECT_EQ(checks().started, before_invalid.started + 1) << "a push without a positive generation started a check";
  EXPECT_EQ(manifests(), 5u);
}

// A second start on the profile while the program updates its pack, and after
// it did: each hands over to the running copy and changes nothing in the store.
TEST_F(AssetUpdateTest, SecondStartsLeaveTheRunningCopysStoreAlone) {
  publish("pack-2.zip", marked_front_end("Pack generation 2"), 2);
  start();
  ASSERT_TRUE(page().open_application(false).ok());
  ASSERT_TRUE(shows_marker("Pack generation 2"));
  ASSERT_TRUE(wait_until([&] { return !fs::exists(store() / "confirm.json"); }, kSettle)) << "never confirmed";
  ASSERT_TRUE(settle()) << "the page's checks never came to rest";

  // The second start runs without a display: had it gone on to make a
  // window, it would have ended with an error instead of 0.
  Environment second_env = profile_.environment();
  second_env.erase("DISPLAY");
  auto second_start = [&] {
    const std::string before = describe_store(store());
    auto run = run_program({test_program().string()}, second_env, 60s);
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_FALSE(run->timed_out);
    EXPECT_TRUE(run->status.exited);
    EXPECT_EQ(run->status.code, 0) << run->stderr_text;
    EXPECT_EQ(run->stdout_text, "");
    EXPECT_EQ(describe_store(store()), before);
  };
  second_start();

  // Pack 3's download is held open while the running copy installs it.
  std::promise<void> release;
  const auto fields = host_->serve_bundle("pack-3.zip", marked_front_end("Pack generation 3"), 3, "Build 3");
  host_->server().set_route(
      "/app-assets/pack-3.zip",
      {200, marked_front_end("Pack generation 3"), std::nullopt, {}, release.get_future().share()});
  host_->publish_manifest(testing::manifest_json(fields));
  ASSERT_TRUE(
      page().dispatch("orvane-asset-version", {{"code", 52}, {"assetGeneration", 3}, {"reason", "broadcast"}}).ok());
  const bool downloading = wait_until([&] { return host_->requests_of("/app-assets/pack-3.zip") == 1; }, kSettle, 50ms);
  if (downloading) second_start();
  release.set_value();
  ASSERT_TRUE(downloading) << "the running copy never fetched pack 3";

  ASSERT_TRUE(shows_marker("Pack generation 3"));
  ASSERT_TRUE(wait_until([&] { return !fs::exists(store() / "confirm.json"); }, kSettle)) << "never confirmed";
  ASSERT_TRUE(settle()) << "the page's checks never came to rest";
  EXPECT_EQ(active_generation(), 3u);
  second_start();
  EXPECT_TRUE(fs::exists(store() / "versions" / "3" / "index.html"));
  EXPECT_TRUE(fs::exists(store() / "versions" / "2" / "index.html"));

  // The running copy still serves its pack.
  auto index = session().await_script("return await (await fetch('/index.html', {cache: 'no-store'})).text();");
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_NE(std::string(*index).find("Pack generation 3"), std::string::npos);
}

}  // namespace
}  // namespace orvane::e2e
