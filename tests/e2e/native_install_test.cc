// The page's own native-update cycle in the real window against the loopback
// product host: a newer Debian package signed with the minisign tool is
// downloaded over HTTPS, verified and handed to the desktop's handler for its
// media type, and the program ends with status 0; without a handler the page
// hears the refusal and the program goes on.
#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/program_fixture.h"
#include "e2e/wait_until.h"
#include "updater/release_feed.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kMediaType = "application/vnd.debian.binary-package";
constexpr const char* kHandler = "orvane-package-recorder.desktop";
constexpr const char* kPackagePath = "/releases/orvane_1.2.0.deb";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Result<std::string> run(const std::vector<std::string>& argv) {
  auto ran = run_program(argv, current_environment(), 60s);
  if (!ran) return make_error(ran.error());
  if (!ran->status.exited || ran->status.code != 0) return make_error(argv[0] + " failed: " + ran->stderr_text);
  return ran->stdout_text;
}

std::string first_word(const std::string& text) { return text.substr(0, text.find_first_of(" \n")); }

// The program reaches the feed and the package through its test
// configuration only: the feed at its place on the product host, over TLS
// that the host's test CA vouches for, signed with the host's minisign key.
class NativeInstallTest : public ProgramWithProductHost {
 protected:
  void SetUp() override {
    ProgramWithProductHost::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;

    // A real package of the next version, made by the Debian tools.
    const fs::path work = profile_.folder() / "release";
    auto arch = run({"dpkg", "--print-architecture"});
    ASSERT_TRUE(arch) << arch.error();
    write_file(work / "tree" / "DEBIAN" / "control",
               "Package: orvane\nVersion: 1.2.0\nArchitecture: " + first_word(*arch) +
                   "\nMaintainer: Orvane\nDescription: Orvane business suite\n");
    write_file(work / "tree" / "usr" / "share" / "doc" / "orvane" / "release", "1.2.0\n");
    const fs::path package = work / "orvane_1.2.0.deb";
    ASSERT_TRUE(run({"dpkg-deb", "--root-owner-group", "--build", (work / "tree").string(), package.string()}));
    auto digest = run({"sha256sum", package.string()});
    ASSERT_TRUE(digest) << digest.error();
    package_sha256_ = first_word(*digest);

    const std::string bytes = read_file(package);
    auto signature = host_->sign_release(bytes, false, "version:1.2.0");
    ASSERT_TRUE(signature.ok()) << signature.error();
    host_->server().set_route(kPackagePath, {200, bytes});
    // The program's own first target key: "linux-x86_64-deb" on x86_64.
    const Json feed{
        {"version", "1.2.0"},
        {"notes", "Linux package"},
        {"platforms", {{updater::target_keys()[0], {{"url", host_->url(kPackagePath)}, {"signature", *signature}}}}}};
    host_->server().set_route(FEED_PATH, {200, feed.dump()});
  }

  // Registers, in the test's HOME, a handler for Debian packages that writes
  // the path it was given and that file's SHA-256 to `record_`.
  void register_recorder() {
    const fs::path script = profile_.folder() / "recorder.sh";
    write_file(script, "#!/bin/sh\n{ printf '%s\\n' \"$1\"; sha256sum \"$1\"; } > '" + record_.string() +
                           ".tmp' && mv '" + record_.string() + ".tmp' '" + record_.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    write_file(profile_.data_home() / "applications" / kHandler,
               "[Desktop Entry]\nType=Application\nName=Package recorder\nExec=" + script.string() +
                   " %f\nMimeType=" + kMediaType + ";\nNoDisplay=true\n");
    write_file(profile_.folder() / "config" / "mimeapps.list",
               std::string("[Default Applications]\n") + kMediaType + "=" + kHandler + "\n");
  }

  // Hides, in the test's HOME, every handler the system has for the type.
  void hide_system_handlers() {
    GList* handlers = g_app_info_get_all_for_type(kMediaType);
    for (GList* item = handlers; item != nullptr; item = item->next) {
      const char* id = g_app_info_get_id(G_APP_INFO(item->data));
      if (id != nullptr) write_file(profile_.data_home() / "applications" / id, "[Desktop Entry]\nHidden=true\n");
    }
    g_list_free_full(handlers, g_object_unref);
  }

  Result<LaunchedProgram> start_on_the_application_page() {
    auto launched = LaunchedProgram::start(profile_, test_program());
    if (!launched) return launched;
    if (auto went = launched->session().navigate("orvane://localhost/index.html"); !went) return Error{went.error()};
    return launched;
  }

  fs::path downloads() const { return profile_.data_home() / "cloud.orvane" / "native-update"; }

  std::string package_sha256_;
  fs::path record_ = profile_.folder() / "handed-over.txt";
};

TEST_F(NativeInstallTest, TheCycleHandsTheVerifiedPackageToTheDesktopAndEnds) {
  register_recorder();
  auto launched = start_on_the_application_page();
  ASSERT_TRUE(launched.ok()) << launched.error();

  auto ended = launched->wait_for_exit(90s);
  ASSERT_TRUE(ended.has_value()) << "the program did not end after the install";
  EXPECT_TRUE(ended->exited) << "ended by signal " << ended->code;
  EXPECT_EQ(ended->code, 0) << launched->stderr_text();
  EXPECT_GE(host_->requests_of(FEED_PATH), 1u);
  EXPECT_EQ(host_->requests_of(kPackagePath), 1u);

  ASSERT_TRUE(wait_until([&] { return fs::exists(record_); }, 60s, 100ms)) << "the handler was not started";
  std::istringstream record(read_file(record_));
  std::string handed, digest_line;
  std::getline(record, handed);
  std::getline(record, digest_line);
  EXPECT_EQ(fs::path(handed).parent_path().parent_path(), downloads()) << handed;
  EXPECT_EQ(fs::path(handed).filename(), "orvane-1.2.0.deb");
  EXPECT_EQ(first_word(digest_line), package_sha256_) << "the handler got other bytes than the signed package";
}

TEST_F(NativeInstallTest, WithoutAHandlerThePageHearsTheRefusalAndTheProgramGoesOn) {
  hide_system_handlers();
  auto launched = start_on_the_application_page();
  ASSERT_TRUE(launched.ok()) << launched.error();
  WebDriverSession& session = launched->session();

  std::string banner;
  const bool refused = wait_until(
      [&] {
        auto text = session.execute(
            "const b = document.getElementById('update-banner');"
            "return b && !b.hidden ? b.textContent : '';");
        banner = text.ok() && text->is_string() ? text->get<std::string>() : "";
        return banner.find("no application is associated with the installer") != std::string::npos;
      },
      60s, 250ms);
  EXPECT_TRUE(refused) << "banner: " << banner;
  EXPECT_FALSE(launched->wait_for_exit(1s).has_value()) << "the program ended: " << launched->stderr_text();
  auto status = session.invoke("asset_status");
  EXPECT_TRUE(status.ok()) << status.error();

  std::error_code error;
  EXPECT_TRUE(fs::is_empty(downloads(), error)) << "a refused package was left behind";
  EXPECT_FALSE(fs::exists(record_));

  ASSERT_TRUE(launched->close_window().ok());
  auto ended = launched->wait_for_exit(60s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->code, 0);
}

}  // namespace
}  // namespace orvane::e2e
