// A loopback stand-in for the product web host, made fresh by each test: an
// HTTPS server whose certificate comes from a test CA, an Ed25519 key that
// signs asset manifests, and a minisign key pair made by the `minisign`
// tool, which signs releases. The test configuration it writes points
// `orvane-test` at all of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "common/result.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"
#include "support/test_certificate_authority.h"

namespace orvane::e2e {

inline constexpr const char* MANIFEST_PATH = "/app-assets/manifest.json";
inline constexpr const char* SIGNATURE_PATH = "/app-assets/manifest.json.sig";
inline constexpr const char* FEED_PATH = "/app-releases/latest.json";

class ProductHost {
 public:
  // Fails when the `minisign` tool cannot make a key pair.
  static Result<std::unique_ptr<ProductHost>> start();

  std::string host() const;                        // "127.0.0.1:<port>"
  std::string url(const std::string& path) const;  // "https://127.0.0.1:<port><path>"
  testing::HttpsTestServer& server() { return *server_; }
  std::size_t requests_of(const std::string& path) const;
  // When the first request for `path` arrived; the epoch when none did.
  std::chrono::steady_clock::time_point first_request_of(const std::string& path) const;

  // Serves `manifest` signed over exactly these bytes, or with `signature`.
  void publish_manifest(const std::string& manifest, const std::optional<std::string>& signature = std::nullopt);
  // Serves `bundle` under /app-assets/`name` and gives the manifest fields for it.
  testing::ManifestFields serve_bundle(const std::string& name, const std::string& bundle, std::uint64_t generation,
                                       const std::string& label);

  // Base64 of a minisign signature file of `bytes`, made by the `minisign`
  // tool in its default (prehashed) or legacy form, with the tool's own
  // trusted comment unless one is given.
  Result<std::string> sign_release(const std::string& bytes, bool legacy,
                                   const std::string& trusted_comment = {}) const;
  const std::string& updater_pubkey() const { return updater_pubkey_; }
  std::string asset_public_key() const { return manifest_key_.public_hex(); }
  const std::filesystem::path& ca_file() const { return authority_->ca_file(); }

  // A test configuration naming this host, its keys and its CA.
  std::filesystem::path write_test_config() const;

 private:
  ProductHost() = default;

  testing::TempDir folder_;
  std::unique_ptr<testing::TestCertificateAuthority> authority_;
  std::unique_ptr<testing::HttpsTestServer> server_;
  testing::SigningKey manifest_key_;
  std::string updater_pubkey_;
};

// Every file below `folder` as a bundle entry, named by its relative path.
std::vector<testing::ZipEntry> folder_entries(const std::filesystem::path& folder);

}  // namespace orvane::e2e
