/*
 * Drives Updater against a loopback HTTPS server, signing with a test minisign key. check asks the
 * feed once and returns a newer release, no release, or an error. download_and_install fetches the
 * installer and verifies its signature and the version named in the signature's trusted comment.
 * When the download is an archive, it takes the package out of it, then gives the file to a
 * recording hand-over. A failure must call neither open nor exit and leave nothing under the
 * downloads folder, while a success leaves only the handed-over file and exits with 0.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../assets/bundle_fixture.h"
#include "support/https_test_server.h"
#include "support/installer_bytes.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "updater/semver.h"

namespace orvane::updater {
namespace {

namespace fs = std::filesystem;
using orvane::testing::bytes_of;
using orvane::testing::debian_package_bytes;
using orvane::testing::HttpsRoute;

// Reads the whole file as bytes; if the file cannot be opened the stream yields nothing and the
// result is empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under the downloads folder, by its path below it.
std::vector<std::string> downloads_in(const fs::path& data_dir) {
  std::vector<std::string> found;
  std::error_code error;
  // The error_code overload makes a missing downloads folder give an empty list instead of
  // throwing, which the failure checks depend on.
  for (const auto& entry : fs::recursive_directory_iterator(data_dir / DOWNLOADS_FOLDER, error)) {
    if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), data_dir / DOWNLOADS_FOLDER).string());
  }
  return found;
}

struct Opened {
  fs::path path;
  // Read inside open, so later changes to the file on disk do not change what the test compares.
  std::string content;  // the file's bytes when it was handed over
};

// An updater whose endpoint is the loopback server's feed, with a recording
// hand-over whose exit returns.
class UpdaterRoads : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and data_dir_ and server_ use temp_.path(), so
  // temp_ must stay declared above them.
  orvane::testing::TempDir temp_;
  fs::path data_dir_ = temp_.path() / "data";
  orvane::testing::HttpsTestServer server_{temp_.path()};
  orvane::testing::MinisignTestKey key_ = orvane::testing::make_minisign_key();
  std::optional<Opened> opened_;
  std::optional<int> exit_status_;

  // With no endpoints given, it uses the server's feed route. The pubkey is decoded here so the
  // settings carry both the text and the key, as read_updater_settings would fill them.
  Updater updater(std::vector<std::string> endpoints = {}) {
    if (endpoints.empty()) endpoints.push_back(server_.base_url() + "/app-releases/latest.json");
    UpdaterSettings settings;
    settings.endpoints = std::move(endpoints);
    settings.pubkey = orvane::testing::minisign_pubkey_base64(key_);
    auto decoded = decode_public_key(settings.pubkey);
    EXPECT_TRUE(decoded) << decoded.error();
    if (decoded) settings.public_key = *decoded;
    HandOver hand_over;
    hand_over.data_dir = data_dir_;
    // Records the package and reports success instead of launching anything, so
    // download_and_install goes on to call exit.
    hand_over.open = [this](const fs::path& package, std::string_view) -> Status {
      opened_ = Opened{package, read_file(package)};
      return {};
    };
    // Only records the status, so the test process keeps running after a hand-over.
    hand_over.exit = [this](int status) { exit_status_ = status; };
    // The running version is 1.0.4: a feed offering 1.0.4 means no release, while 1.2.0 is a
    // release.
    auto current = parse_semver("1.0.4");
    // The HTTP client is given the server's CA file, so TLS to the loopback server can succeed.
    return Updater(settings, *current, make_curl_release_http({server_.ca_file().string()}), hand_over);
  }

  std::string feed(std::string_view version, std::string_view signature) {
    // Builds a feed in the per-platform form, keyed by the first of target_keys(), with the
    // installer URL on the same server.
    return R"({"version":")" + std::string(version) + R"(","platforms":{")" + target_keys()[0] + R"(":{"url":")" +
           server_.base_url() + R"(/orvane.deb","signature":")" + std::string(signature) + R"("}}})";
  }

  // Serves a feed offering 1.2.0 and `served` as its installer, signed over `signed_bytes`.
  void serve(const std::string& served, const std::string& signed_bytes,
             const orvane::testing::MinisignSignOptions& sign = {}, int status = 200) {
    // The signature covers signed_bytes, which may differ from the served bytes so that tampering
    // can be modelled.
    const std::string signature = orvane::testing::minisign_signature_base64(key_, bytes_of(signed_bytes), sign);
    // The feed always answers 200; status applies only to the installer route.
    server_.set_route("/app-releases/latest.json", HttpsRoute(200, feed("1.2.0", signature)));
    server_.set_route("/orvane.deb", HttpsRoute(status, served));
  }
};

// error, when not empty, is the exact text check must return; otherwise version says which release
// is expected, if any.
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
  // A fresh Updater and a fresh server per case, so requests() holds only this check's traffic.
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
  // Exactly one request, so check neither retries nor fetches the installer.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].head.find("Accept: application/json\r\n"), std::string::npos) << requests[0].head;
  EXPECT_NE(requests[0].head.find("User-Agent: orvane-updater/"), std::string::npos) << requests[0].head;
}

// These cases use the flat form, with url and signature at the top level. The feed's "v1.2.0" must
// come back as 1.2.0, and 204 is no release rather than an error. 404 and 500 collapse into one
// generic text, and a missing url is named in the error.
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

// Port 1 on loopback has no listener, so the transport's own error text must come through instead
// of the generic feed text.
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
  std::string opened;        // the package handed over; empty: refused with `error`
  std::string error;
  friend void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }
};

class UpdaterInstall : public UpdaterRoads, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(UpdaterInstall, HandsOverTheVerifiedFileOrRemovesIt) {
  const InstallCase& c = GetParam();
  // An empty signed_bytes means the signature covers exactly the bytes that are served.
  serve(c.served, c.signed_bytes.empty() ? c.served : c.signed_bytes, c.sign, c.status);
  const Updater component = updater();
  auto release = component.check();
  // On failure it prints "no release" when check succeeded without a release, and check's error
  // otherwise.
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
  if (c.opened.empty()) {
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_FALSE(opened_);
    EXPECT_FALSE(exit_status_);
    // A refused install must leave the downloads folder empty, including any partly written file.
    EXPECT_TRUE(downloads_in(data_dir_).empty());
    return;
  }
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(reported, c.served.size());
  EXPECT_EQ(announced, c.served.size());
  EXPECT_TRUE(ended);
  ASSERT_TRUE(opened_);
  // The bytes handed over are the package that was signed, from the file
  // the download wrote; nothing else is left beside it.
  EXPECT_EQ(orvane::testing::sha256_hex_of(opened_->content), orvane::testing::sha256_hex_of(c.opened));
  // Every success case expects this name built from the release version, even the archive case
  // whose inner entry is named differently.
  EXPECT_EQ(opened_->path.filename(), "orvane-1.2.0.deb");
  const auto left = downloads_in(data_dir_);
  // In the archive case the zip must be gone too, leaving only the package that was taken out of
  // it.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(data_dir_ / DOWNLOADS_FOLDER / left[0], opened_->path);
  EXPECT_EQ(exit_status_, 0);
  const auto requests = server_.requests();
  // The second request is the installer download, which asks for octet-stream rather than JSON.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].head.find("Accept: application/octet-stream\r\n"), std::string::npos) << requests[1].head;
}

// Sets the signature's trusted comment; a version field in it must match the feed's version, and a
// "v" prefix there still matches 1.2.0.
orvane::testing::MinisignSignOptions comment(std::string text) {
  orvane::testing::MinisignSignOptions options;
  options.trusted_comment = std::move(text);
  return options;
}

// Signs the raw bytes instead of a prehash; verification must accept both forms.
orvane::testing::MinisignSignOptions legacy() {
  orvane::testing::MinisignSignOptions options;
  options.prehashed = false;
  return options;
}

// The 70000-byte payload makes the package far larger than the 16 KiB file-size cap that the
// write-failure test sets, so that write must hit the cap.
const std::string kDeb = debian_package_bytes(std::string(70000, 'x'));
const std::string kArchive =
    orvane::testing::to_text(orvane::testing::make_zip({{"README", "hi"}, {"orvane_1.2.0_amd64.deb", kDeb, true}}));

// A correctly signed file that is not a package of the expected kind is still refused with a
// format error, so a good signature alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterInstall,
    ::testing::Values(
        InstallCase{"prehashed", 200, kDeb, {}, "", kDeb, ""}, InstallCase{"legacy", 200, kDeb, legacy(), "", kDeb, ""},
        InstallCase{"signed_for_this_version", 200, kDeb, comment("timestamp:1\tversion:v1.2.0"), "", kDeb, ""},
        InstallCase{"archive_holding_the_package", 200, kArchive, {}, "", kDeb, ""},
        InstallCase{"not_found", 404, "gone", {}, "", "", "`Download request failed with status: 404 Not Found`"},
        InstallCase{"tampered", 200, kDeb + "!", {}, kDeb, "", "signature verification failed"},
        InstallCase{"signed_for_another_version", 200, kDeb, comment("timestamp:1\tversion:1.1.0"), "", "",
                    "The update was signed for version 1.1.0 but the update endpoint announced version 1.2.0. The "
                    "endpoint response may have been tampered with to force installing a different release."},
        InstallCase{"windows_executable", 200, "MZ setup", {}, "", "", "invalid updater binary format"}));

// Another process puts its own package where the download was written, after
// the last byte and before the check: the check reads the file it wrote, and
// the swap is noticed before anything is handed over.
TEST_F(UpdaterRoads, ASwapBetweenDownloadAndHandOverIsNoticed) {
  serve(kDeb, kDeb);
  const Updater component = updater();
  auto release = component.check();
  ASSERT_TRUE(release && *release);
  // The end callback runs after the last byte is written and before the checks, which is the
  // window this swap uses.
  const Status installed = component.download_and_install(**release, {}, [&] {
    const auto written = downloads_in(data_dir_);
    ASSERT_EQ(written.size(), 1u);
    const fs::path file = data_dir_ / DOWNLOADS_FOLDER / written[0];
    // Writing a sibling file and renaming it over the download puts a different file at the same
    // path instead of editing the written one.
    std::ofstream(file.parent_path() / "evil", std::ios::binary) << debian_package_bytes("evil");
    fs::rename(file.parent_path() / "evil", file);
  });
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "the installer file was replaced or changed before it could be handed over");
  EXPECT_FALSE(opened_);
  // The file that was swapped in is removed as well.
  EXPECT_TRUE(downloads_in(data_dir_).empty());
}

// A write that fails half-way (a full disk, a file size limit) ends the
// download with the system's text and leaves no file.
TEST_F(UpdaterRoads, AWriteFailureEndsTheDownloadAndLeavesNoFile) {
  serve(kDeb, kDeb);
  const Updater component = updater();
  auto release = component.check();
  ASSERT_TRUE(release && *release);
  // The current limit and SIGXFSZ handling are saved so both can be restored for the tests that
  // follow.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
  const auto saved_signal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // 16 KiB is below the package size, so the write fails partway through.
  small.rlim_cur = rlim_t{16} * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Limits are restored before any assertion can return early and leave the cap in place.
  const Status installed = component.download_and_install(**release, {}, {});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, saved_signal);
  ASSERT_FALSE(installed);
  // The system's text for EFBIG must be passed through unchanged.
  EXPECT_EQ(installed.error(), std::strerror(EFBIG));
  EXPECT_FALSE(opened_);
  EXPECT_TRUE(downloads_in(data_dir_).empty());
}

}  // namespace
}  // namespace orvane::updater
