/*
 * Exercises check_for_asset_update end to end against a local HTTPS server with a signing key made
 * for each test. The fixture serves a manifest, its signature and a zip bundle, and opens the
 * asset store lazily in a temporary directory. Afterwards it inspects the store's files, the
 * last-check time and the busy flag. Parameterised suites cover the paths that end in an error,
 * those that answer without downloading, and the rate-limit window in seconds. Other tests pin the
 * order of disk writes, the cleanup after a failed state write, concurrent checks, the product
 * source and the log lines.
 */
#include "assets/asset_check.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "assets/asset_trust.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"
#include "assets/update_source_config.h"
#include "bundle_fixture.h"
#include "common/log.h"
#include "recording_disk.h"
#include "store_files.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpsRoute;
using testing::ManifestFields;

// Paths under the server's base URL; the bundle path lies under the "/app-assets/" prefix that the
// bundle URL must start with.
const std::string kManifestPath = "/app-assets/manifest.json";
const std::string kSignaturePath = "/app-assets/manifest.json.sig";
const std::string kBundlePath = "/app-assets/bundles/build.zip";

// A store with its own loopback product host: the manifest, its signature and
// the bundle are made and signed by the test.
class AssetCheck : public ::testing::Test {
 public:
  // The source points at the test server, with the test key's public hex and a client that takes
  // the server's CA file. `fields_` describe `bundle_` exactly, so a plain `publish()` offers a
  // valid generation 3.
  void SetUp() override {
    source_ = UpdateSource{server_.base_url(), key_.public_hex(), make_curl_http_client({server_.ca_file().string()})};
    bundle_ = testing::to_text(testing::make_zip({{"index.html", "<html>new</html>"}, {"app.js", "run();", true}}));
    fields_.generation = 3;
    fields_.label = "Build 3";
    fields_.url = server_.base_url() + kBundlePath;
    fields_.sha256 = testing::sha256_hex_of(bundle_);
    // The size in bytes of the exact zip served, compared with what is downloaded.
    fields_.size = bundle_.size();
  }

  // Opened on first use rather than in SetUp, so a test can replace `disk_` or lay out files
  // first. It throws if opening fails, which ends the test with that message.
  std::shared_ptr<AssetStore>& store() {
    if (!store_) {
      auto opened = AssetStore::open_at(temp_.path() / "app", disk_);
      if (!opened) throw std::runtime_error(opened.error());
      store_ = *opened;
    }
    return store_;
  }
  // Reads the store's web-assets directory directly, beside the store rather than through it.
  test::StoreFiles files() const { return {temp_.path() / "app" / "web-assets"}; }

  // Serves the manifest from `fields_` (or `manifest` when given), signed over
  // exactly the served bytes unless `signature` is given.
  void publish(const std::optional<std::string>& manifest = std::nullopt,
               const std::optional<std::string>& signature = std::nullopt) {
    // The bundle route is set again on every call, so a test that changes `bundle_` before calling
    // publish serves the new bytes.
    const std::string body = manifest.value_or(testing::manifest_json(fields_));
    server_.set_route(kManifestPath, HttpsRoute{200, body});
    // By default the signature covers `body`, the exact bytes served, so changing a single byte of
    // either one makes verification fail.
    server_.set_route(kSignaturePath, HttpsRoute{200, signature.value_or(key_.sign(body))});
    server_.set_route(kBundlePath, HttpsRoute{200, bundle_});
  }

  Result<AssetStatus> check(bool force) { return check_for_asset_update(*store(), force, source_); }

  // True once any request reached the bundle path; the answer tests use it to show that no
  // download was tried.
  bool bundle_requested() const {
    for (const auto& request : server_.requests())
      if (request.path == kBundlePath) return true;
    return false;
  }
  // The last-check time is only reachable through with_last_check's callback, so both reading and
  // writing go through a lambda.
  std::optional<AssetStore::Clock::time_point> last_check() {
    return store()->with_last_check([](auto& last) { return last; });
  }
  void set_last_check(std::optional<AssetStore::Clock::time_point> value) {
    store()->with_last_check([&](auto& last) { last = value; });
  }

  testing::TempDir temp_;
  // Declared after `temp_` because members start up in declaration order, and the server needs
  // `temp_.path()`.
  testing::HttpsTestServer server_{temp_.path()};
  testing::SigningKey key_;
  UpdateSource source_;
  std::string bundle_;
  ManifestFields fields_;
  // Read only when store() first opens the store, so a test must swap in its RecordingDisk before
  // that first call.
  std::shared_ptr<StoreDisk> disk_ = system_disk();
  std::shared_ptr<AssetStore> store_;
};

// Starting from an empty store, generation 3 is unpacked under versions/3 and recorded in
// next.json. The returned status still reports checking, while the store's own flag is cleared
// once the check returns.
TEST_F(AssetCheck, DownloadsVerifiesAndStagesTheOfferedBundle) {
  publish();
  auto status = check(false);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "Build 3 downloaded. Applying automatically.");
  EXPECT_TRUE(status->update_available);
  EXPECT_EQ(status->pending_generation, 3u);
  EXPECT_EQ(status->pending_label, "Build 3");
  EXPECT_TRUE(status->checking);
  EXPECT_FALSE(status->full_update_required);
  EXPECT_EQ(testing::read_text_file(files().root / "versions/3/index.html"), "<html>new</html>");
  // The previous entry is empty because no bundle was active before.
  EXPECT_EQ(read_asset_state(files().file("next.json")),
            (ActiveAsset{3, "Build 3", "versions/3", "1.0.4", std::nullopt}));
  EXPECT_FALSE(store()->checking());
  EXPECT_TRUE(last_check().has_value());
}

// With generation 2 packed and recorded as active, the staged record's `previous` points back at
// it.
TEST_F(AssetCheck, PendingRecordNamesTheActiveBundleAsPrevious) {
  files().pack(2);
  files().write("active.json", test::record(2));
  fields_.size = 0;  // not compared
  publish();
  auto status = check(true);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->active_generation, 2u);
  auto pending = read_asset_state(files().file("next.json"));
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->previous, (PreviousAsset{2, "Build 2", "versions/2"}));
}

// After a power cut next.json never names a pack whose files are not on
// the disk: the pack is flushed and published before next.json is written.
TEST_F(AssetCheck, PackIsOnTheDiskBeforeNextJsonNamesIt) {
  // RecordingDisk logs each disk call in order. The state goes into next.tmp, is synced and then
  // renamed, and the root directory is synced last, so next.json only ever appears by rename.
  auto disk = std::make_shared<test::RecordingDisk>(files().root);
  disk_ = disk;
  publish();
  auto status = check(true);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(disk->calls(),
            (std::vector<std::string>{"write staging/3/index.html", "write staging/3/app.js", "syncfs staging/3",
                                      "rename staging/3 versions/3", "sync versions", "write next.tmp", "sync next.tmp",
                                      "rename next.tmp next.json", "sync ."}));
}

// The disk-full error is injected only on the write of next.tmp, which comes after the pack has
// been renamed into versions. The check must then remove the pack, leaving versions and staging
// empty.
TEST_F(AssetCheck, PackThatCannotBeRecordedIsNotKept) {
  auto disk = std::make_shared<test::RecordingDisk>(files().root);
  disk->fail("write", std::error_code(ENOSPC, std::system_category()), "next.tmp");
  disk_ = disk;
  publish();
  auto status = check(true);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "could not write state: No space left on device (os error 28)");
  EXPECT_FALSE(fs::exists(files().file("next.json")));
  EXPECT_TRUE(fs::is_empty(files().root / "versions"));
  EXPECT_TRUE(fs::is_empty(files().root / "staging"));
}

// Roads that end in an error: the text, and whether the bundle was asked for.
struct FailureCase {
  // Used both as the generated test name and by PrintTo in failure output.
  std::string test_name;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.test_name; }
  std::function<void(AssetCheck&)> arrange;
  std::string error;  // a trailing '*' compares only the beginning
};

class AssetCheckFailure : public AssetCheck, public ::testing::WithParamInterface<FailureCase> {};

// In every error case, last_check stays unset, the busy flag is cleared and no next.json is
// written, so no failure starts the rate window.
TEST_P(AssetCheckFailure, EndsWithItsTextAndKeepsTheWindow) {
  GetParam().arrange(*this);
  auto status = check(false);
  ASSERT_FALSE(status.ok()) << status->message;
  std::string expected = GetParam().error;
  // For example, "invalid asset manifest: missing field `label`*" only checks that the error
  // starts with the text before the star.
  const bool prefix = expected.ends_with('*');
  if (prefix) expected.pop_back();
  const size_t at = expected.find("{base}");
  // "{base}" is six characters long and is replaced by the server's base URL, as used in the 404
  // and size-limit texts.
  if (at != std::string::npos) expected.replace(at, 6, server_.base_url());
  if (prefix)
    EXPECT_TRUE(status.error().starts_with(expected)) << status.error();
  else
    EXPECT_EQ(status.error(), expected);
  EXPECT_FALSE(last_check().has_value());
  EXPECT_FALSE(store()->checking());
  EXPECT_FALSE(fs::exists(files().file("next.json")));
}

// Toggles the lowest bit of the last character, so the signature keeps its length but no longer
// matches.
std::string flip_last_byte(std::string text) {
  text.back() ^= 1;
  return text;
}

// With nothing published, the manifest route is absent and the server answers 404, and the limit
// cases go one byte over each limit. A signature with a character cut off or added is refused as
// malformed. One of the same length that does not verify gives the verification message instead.
INSTANTIATE_TEST_SUITE_P(
    Roads, AssetCheckFailure,
    ::testing::Values(
        FailureCase{"ManifestMissing", [](AssetCheck&) {},
                    "request failed for {base}/app-assets/manifest.json: http status: 404"},
        FailureCase{"ManifestOverItsLimit", [](AssetCheck& t) { t.publish(std::string(MANIFEST_LIMIT + 1, ' ')); },
                    "could not read response from {base}/app-assets/manifest.json: the response body is larger than "
                    "request limit: 262144"},
        FailureCase{"SignatureOverItsLimit",
                    [](AssetCheck& t) { t.publish(std::nullopt, std::string(SIGNATURE_LIMIT + 1, 's')); },
                    "could not read response from {base}/app-assets/manifest.json.sig: the response body is larger "
                    "than request limit: 4096"},
        FailureCase{
            "SignatureShort",
            [](AssetCheck& t) { t.publish(std::nullopt, t.key_.sign(testing::manifest_json(t.fields_)).substr(1)); },
            "invalid asset manifest signature"},
        FailureCase{
            "SignatureLong",
            [](AssetCheck& t) { t.publish(std::nullopt, t.key_.sign(testing::manifest_json(t.fields_)) + "x"); },
            "invalid asset manifest signature"},
        FailureCase{"SignatureOfOtherBytes",
                    [](AssetCheck& t) {
                      t.publish(std::nullopt, flip_last_byte(t.key_.sign(testing::manifest_json(t.fields_))));
                    },
                    "asset manifest signature verification failed"},
        FailureCase{"ManifestReserialised",
                    [](AssetCheck& t) {
                      std::string spaced = testing::manifest_json(t.fields_);
                      // One inserted space changes the bytes but not what the JSON means. The
                      // signature over the unspaced text must still fail, so verification covers
                      // the raw bytes served.
                      spaced.insert(1, " ");
                      t.publish(spaced, t.key_.sign(testing::manifest_json(t.fields_)));
                    },
                    "asset manifest signature verification failed"},
        FailureCase{"SignedByAnotherKey",
                    [](AssetCheck& t) {
                      // A separately made key signs valid bytes, but not for the public key that
                      // `source_` holds.
                      t.publish(std::nullopt, testing::SigningKey().sign(testing::manifest_json(t.fields_)));
                    },
                    "asset manifest signature verification failed"},
        FailureCase{"KeyNotHex",
                    [](AssetCheck& t) {
                      // The same 64-character length as before, but not hex.
                      t.source_.public_key_hex = std::string(64, 'z');
                      t.publish();
                    },
                    "invalid embedded asset public key"},
        FailureCase{"KeyTooShort",
                    [](AssetCheck& t) {
                      // Cut to 62 characters, the key gets the length message rather than the
                      // general one.
                      t.source_.public_key_hex.resize(62);
                      t.publish();
                    },
                    "invalid embedded asset public key length"},
        FailureCase{"KeyNotAPoint",
                    [](AssetCheck& t) {
                      // Hex of the accepted length whose bytes are still refused as a key.
                      t.source_.public_key_hex = "02" + std::string(62, '0');
                      t.publish();
                    },
                    "invalid embedded asset public key"},
        FailureCase{"ManifestNotAManifest", [](AssetCheck& t) { t.publish(R"({"assetGeneration":3})"); },
                    "invalid asset manifest: missing field `label`*"},
        FailureCase{"BundleOverPlainHttp",
                    [](AssetCheck& t) {
                      // Swaps the five characters "https" for "http", keeping the host and path.
                      t.fields_.url = "http" + t.fields_.url.substr(5);
                      t.publish();
                    },
                    "asset bundle URL is outside the trusted path"},
        FailureCase{"BundleOnAnotherHost",
                    [](AssetCheck& t) {
                      t.fields_.url = "https://cdn.example.com/app-assets/bundles/build.zip";
                      t.publish();
                    },
                    "asset bundle URL is outside the trusted path"},
        FailureCase{"BundlePathInOtherCase",
                    [](AssetCheck& t) {
                      // Only the letter case of the path differs, so the prefix comparison is
                      // case-sensitive.
                      t.fields_.url = t.server_.base_url() + "/App-Assets/bundles/build.zip";
                      t.publish();
                    },
                    "asset bundle URL is outside the trusted path"},
        FailureCase{"BundleUrlIsThePrefixItself",
                    [](AssetCheck& t) {
                      // A URL equal to the prefix passes the prefix check and is requested, and
                      // the server answers 404.
                      t.fields_.url = t.server_.base_url() + "/app-assets/";
                      t.publish();
                    },
                    "request failed for {base}/app-assets/: http status: 404"},
        FailureCase{"BundleMissing",
                    [](AssetCheck& t) {
                      t.publish();
                      // Removed after publishing, since publish() always sets the bundle route.
                      t.server_.remove_route(kBundlePath);
                    },
                    "request failed for {base}/app-assets/bundles/build.zip: http status: 404"},
        FailureCase{"BundleSizeDiffers",
                    [](AssetCheck& t) {
                      // One byte more than the bundle actually served.
                      t.fields_.size += 1;
                      t.publish();
                    },
                    "asset bundle size does not match the manifest"},
        FailureCase{"BundleDigestDiffers",
                    [](AssetCheck& t) {
                      t.fields_.sha256 = testing::sha256_hex_of("other bytes");
                      t.publish();
                    },
                    "asset bundle checksum does not match the manifest"},
        FailureCase{"DigestOneCharacterShort",
                    [](AssetCheck& t) {
                      // A digest one hex character short counts as a mismatch, not as a format
                      // error.
                      t.fields_.sha256.pop_back();
                      t.publish();
                    },
                    "asset bundle checksum does not match the manifest"},
        FailureCase{"BundleWithoutIndex",
                    [](AssetCheck& t) {
                      // An index.html only inside a subfolder does not count. The digest is
                      // recomputed so that the bundle fails only on the missing index.
                      t.bundle_ = testing::to_text(testing::make_zip({{"app/index.html", "<p>"}}));
                      t.fields_.sha256 = testing::sha256_hex_of(t.bundle_);
                      t.fields_.size = 0;
                      t.publish();
                    },
                    "asset bundle has no index.html"}),
    [](const auto& info) { return info.param.test_name; });

// Roads that answer with a status without downloading anything.
struct AnswerCase {
  std::string test_name;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.test_name; }
  std::function<void(AssetCheck&)> arrange;
  bool force;
  std::string message;
  bool network;  // whether the manifest was asked for
};

class AssetCheckAnswer : public AssetCheck, public ::testing::WithParamInterface<AnswerCase> {};

// Every answer without a download still sets last_check to a time no earlier than the start of the
// check. So answers restart the rate window, unlike errors.
TEST_P(AssetCheckAnswer, AnswersAndRestartsTheWindow) {
  publish();
  GetParam().arrange(*this);
  const auto before = AssetStore::Clock::now();
  auto status = check(GetParam().force);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, GetParam().message);
  EXPECT_TRUE(status->checking);
  // request_count counts any request, so `network` false means not even the manifest was fetched.
  EXPECT_EQ(server_.request_count() > 0, GetParam().network);
  EXPECT_FALSE(bundle_requested());
  ASSERT_TRUE(last_check().has_value());
  EXPECT_GE(*last_check(), before);
}

// StagedEvenWhenForced: a staged next.json wins over force, and nothing is fetched.
// CheckedRecently: one second inside the window. ActiveIsAsNew: the manifest is fetched, but
// generation 3 is already active. NewerShellRequired: the fetched manifest carries shell_api 2.
INSTANTIATE_TEST_SUITE_P(
    Roads, AssetCheckAnswer,
    ::testing::Values(AnswerCase{"StagedEvenWhenForced",
                                 [](AssetCheck& t) {
                                   t.store();  // opened first, or it would activate the pending record
                                   // Packed and recorded after the store is open, so it stays
                                   // pending rather than being taken in when the store opens.
                                   t.files().pack(4);
                                   t.files().write("next.json", test::record(4));
                                 },
                                 true, "Build 4 is staged and will apply on the next launch.", false},
                      AnswerCase{"CheckedRecently",
                                 [](AssetCheck& t) { t.set_last_check(AssetStore::Clock::now() - 299s); }, false,
                                 "Checked recently.", false},
                      AnswerCase{"ActiveIsAsNew",
                                 [](AssetCheck& t) {
                                   // Generation 3, the same as the offered manifest.
                                   t.files().pack(3);
                                   t.files().write("active.json", test::record(3));
                                 },
                                 false, "You are up to date.", true},
                      AnswerCase{"NewerShellRequired",
                                 [](AssetCheck& t) {
                                   t.fields_.shell_api = 2;
                                   // Published again because the test body calls publish() before
                                   // arrange, and `fields_` has just changed.
                                   t.publish();
                                 },
                                 false, "A newer Orvane app version is required.", true}),
    [](const auto& info) { return info.param.test_name; });

// The same manifest as the NewerShellRequired answer, but forced: the status flags a full update
// as required and no asset update as available.
TEST_F(AssetCheck, NewerShellRequiredSetsFullUpdateRequired) {
  fields_.shell_api = 2;
  publish();
  auto status = check(true);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(status->full_update_required);
  EXPECT_FALSE(status->update_available);
}

// Each case: where last_check stands before a check, whether it is forced,
// and whether that check goes to the network.
struct WindowCase {
  std::string test_name;
  friend void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.test_name; }
  std::optional<std::chrono::seconds> since_last;
  bool force;
  bool network;
};

class AssetCheckWindow : public AssetCheck, public ::testing::WithParamInterface<WindowCase> {};

// The window is 300 seconds: at 299 the store answers from its cache, and at 300 the check goes
// out. Force skips the window even 1 second after the last check.
TEST_P(AssetCheckWindow, RateLimitCountsWholeSecondsSinceTheLastAnswer) {
  publish();
  // A case with no value leaves last_check unset, as for a store that has never checked.
  if (GetParam().since_last) set_last_check(AssetStore::Clock::now() - *GetParam().since_last);
  auto status = check(GetParam().force);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(server_.request_count() > 0, GetParam().network);
  // The cached answer is exactly "Checked recently.", and no answer that went to the network uses
  // that text.
  EXPECT_EQ(status->message == "Checked recently.", !GetParam().network);
}

INSTANTIATE_TEST_SUITE_P(Window, AssetCheckWindow,
                         ::testing::Values(WindowCase{"NeverChecked", std::nullopt, false, true},
                                           WindowCase{"JustChecked", 0s, false, false},
                                           WindowCase{"At299Seconds", 299s, false, false},
                                           WindowCase{"At300Seconds", 300s, false, true},
                                           WindowCase{"ForcedIgnoresTheWindow", 1s, true, true}),
                         [](const auto& info) { return info.param.test_name; });

// A last check 400 seconds ago is outside the window. The failed check keeps that exact time, so
// the next unforced check still goes out and downloads.
TEST_F(AssetCheck, AnErrorLeavesTheWindowSoTheNextCheckGoesOut) {
  const auto earlier = AssetStore::Clock::now() - 400s;
  set_last_check(earlier);
  EXPECT_FALSE(check(false).ok());  // nothing published: the manifest is missing
  EXPECT_EQ(last_check(), earlier);
  publish();
  auto status = check(false);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "Build 3 downloaded. Applying automatically.");
}

TEST_F(AssetCheck, DigestMatchesInUpperCaseAndSurroundedBySpace) {
  // Upper-case hex wrapped in surrounding whitespace characters must still match the served
  // bundle's digest.
  for (char& c : fields_.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fields_.sha256 = " \\t" + fields_.sha256 + "\\n\u00a0";  // JSON escapes and a no-break space
  publish();
  auto status = check(true);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(status->update_available);
}

// Forced, so the window plays no part; an offer of generation 0 is still staged and reported as
// pending.
TEST_F(AssetCheck, BaselineTakesGenerationZero) {
  fields_.generation = 0;
  fields_.label = "Build 0";
  publish();
  auto status = check(true);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->pending_generation, 0u);
}

TEST_F(AssetCheck, SecondCheckWhileOneRunsAnswersBusy) {
  std::promise<void> release;
  publish();
  // The bundle route waits on the shared future before it answers, which keeps the first check
  // inside its download.
  server_.set_route(kBundlePath, HttpsRoute{200, bundle_, std::nullopt, "", release.get_future().share()});
  auto running = std::async(std::launch::async, [this] { return check(true); });
  // The first check now waits for the bundle, holding the flag; should it
  // have ended early instead, the wait ends too.
  while (!bundle_requested() && running.wait_for(5ms) != std::future_status::ready) {
  }

  // While the first check holds the busy flag, the second returns at once with a busy answer and
  // leaves last_check unset.
  auto busy = check(true);
  ASSERT_TRUE(busy.ok()) << busy.error();
  EXPECT_EQ(busy->message, "An update check is already running.");
  EXPECT_TRUE(busy->checking);
  EXPECT_FALSE(last_check().has_value());

  // Lets the bundle answer, so the first check can finish its download and clear the flag.
  release.set_value();
  auto finished = running.get();
  ASSERT_TRUE(finished.ok()) << finished.error();
  EXPECT_EQ(finished->message, "Build 3 downloaded. Applying automatically.");
  EXPECT_FALSE(store()->checking());
}

TEST(ProductUpdateSource, NamesTheProductHostAndAUsableKey) {
  const UpdateSource source = product_update_source();
  EXPECT_EQ(source.manifest_url(), "https://orvane.cloud/app-assets/manifest.json");
  EXPECT_EQ(source.signature_url(), "https://orvane.cloud/app-assets/manifest.json.sig");
  EXPECT_EQ(source.trusted_bundle_prefix(), "https://orvane.cloud/app-assets/");
  ASSERT_NE(source.client, nullptr);
  // The key decodes: only the signature itself is refused.
  const std::vector<std::uint8_t> manifest{'{', '}'};
  // An all-zero signature of the right length. The error is the verification message rather than a
  // key error, which shows that the embedded key decodes.
  const std::vector<std::uint8_t> signature(SIGNATURE_LENGTH, 0);
  auto verified = verify_manifest_signature(source.public_key_hex, manifest, signature);
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(), "asset manifest signature verification failed");
}

TEST(ProductUpdateSource, TakesTheTestBuildsReplacements) {
  const std::string key(64, 'a');
  // The override is global, so it is reset straight after use; the last expectation shows the
  // product host is back.
  product_source_override() = {"https://127.0.0.1:8443", key};
  const UpdateSource source = product_update_source();
  product_source_override() = {};
  EXPECT_EQ(source.manifest_url(), "https://127.0.0.1:8443/app-assets/manifest.json");
  EXPECT_EQ(source.signature_url(), "https://127.0.0.1:8443/app-assets/manifest.json.sig");
  EXPECT_EQ(source.trusted_bundle_prefix(), "https://127.0.0.1:8443/app-assets/");
  EXPECT_EQ(source.public_key_hex, key);
  EXPECT_EQ(product_update_source().manifest_url(), "https://orvane.cloud/app-assets/manifest.json");
}

struct LogCase {
  std::string test_name;
  friend void PrintTo(const LogCase& c, std::ostream* os) { *os << c.test_name; }
  bool good_signature;
  std::vector<std::string> records;
};

class AssetCheckLog : public AssetCheck, public ::testing::WithParamInterface<LogCase> {};

// The ring-buffer sink keeps up to 16 lines in "level|message" form. store() is opened before the
// sink is attached, so only the check's own lines are compared.
TEST_P(AssetCheckLog, RecordsTheRequestTheManifestAndTheEnding) {
  publish(std::nullopt, GetParam().good_signature ? std::nullopt : std::optional(key_.sign("other bytes")));
  store();
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  sink->set_pattern("%l|%v");
  auto logger = orvane::logger(LOG_TARGET);
  logger->sinks().push_back(sink);
  (void)check(true);
  // The logger is looked up by target, so the added sink is popped to keep it out of later tests.
  logger->sinks().pop_back();
  EXPECT_EQ(sink->last_formatted(), GetParam().records);
}

// With the signature over other bytes, the failure path logs the request line and then a warning,
// with no manifest line and no result line.
INSTANTIATE_TEST_SUITE_P(
    Roads, AssetCheckLog,
    ::testing::Values(LogCase{"Downloaded",
                              true,
                              {"info|asset check requested (force=true)\n",
                               "info|asset manifest generation=3 label=Build 3 shell_api=1\n",
                               "info|asset check result: active=0 pending=Some(3) message=Build 3 downloaded. Applying "
                               "automatically.\n"}},
                      LogCase{"Failed",
                              false,
                              {"info|asset check requested (force=true)\n",
                               "warning|asset check failed: asset manifest signature verification failed\n"}}),
    [](const auto& info) { return info.param.test_name; });

}  // namespace
}  // namespace orvane::assets
