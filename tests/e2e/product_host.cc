/*
 * Builds a test's loopback product host in a temporary folder: a test CA, an HTTPS server that
 * uses it, and a minisign key pair made by running the minisign tool. Manifests with their
 * signatures, asset bundles and release files are published by setting routes on the server, and
 * request counts and times are read back from the server's request log. Key generation and release
 * signing both go through run_minisign, which runs the tool with a 30 s limit and turns a non-zero
 * exit into an error carrying the tool's output. write_test_config gathers the host address, both
 * public keys and the CA file into one JSON file.
 */
#include "e2e/product_host.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "e2e/process.h"
#include "support/asset_files.h"
#include "support/minisign_signer.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fails on a kill, a timeout or any non-zero exit; `args` must not be empty, since its first
// element names the step in the error.
Status run_minisign(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"minisign"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = run_program(argv, current_environment(), 30s);
  if (!run) return make_error(run.error());
  if (!run->status.exited || run->status.code != 0)
    return make_error("minisign " + args.front() + " failed: " + run->stderr_text + run->stdout_text);
  return {};
}

}  // namespace

Result<std::unique_ptr<ProductHost>> ProductHost::start() {
  std::unique_ptr<ProductHost> host(new ProductHost());
  // The authority is made before the server, which is built from it; folder_ is declared before
  // both, so it outlives both.
  host->authority_ = std::make_unique<testing::TestCertificateAuthority>(host->folder_.path());
  host->server_ = std::make_unique<testing::HttpsTestServer>(*host->authority_);
  const fs::path pub = host->folder_.path() / "updater.pub";
  const fs::path sec = host->folder_.path() / "updater.key";
  // -G makes a key pair, -W leaves the secret key without a password so later signing needs no
  // input, and -p and -s name the two files.
  if (Status made = run_minisign({"-G", "-W", "-p", pub.string(), "-s", sec.string()}); !made)
    return Error{made.error()};
  // The whole public key file, comment line included, is base64-encoded as the updater key the
  // program is given.
  host->updater_pubkey_ = testing::base64_of(testing::bytes_of(read_bytes(pub)));
  return host;
}

std::string ProductHost::host() const {
  const std::string base = server_->base_url();
  return base.substr(base.find("://") + 3);
}

std::string ProductHost::url(const std::string& path) const { return server_->base_url() + path; }

std::size_t ProductHost::requests_of(const std::string& path) const {
  std::size_t count = 0;
  // Exact path match over the whole request log, so the count includes requests made earlier in
  // the test.
  for (const auto& request : server_->requests()) count += request.path == path ? 1 : 0;
  return count;
}

std::chrono::steady_clock::time_point ProductHost::first_request_of(const std::string& path) const {
  for (const auto& request : server_->requests()) {
    if (request.path == path) return request.received;
  }
  return {};
}

void ProductHost::publish_manifest(const std::string& manifest, const std::optional<std::string>& signature) {
  server_->set_route(MANIFEST_PATH, {200, manifest});
  // Without a given signature, the manifest is signed with the host's Ed25519 key over exactly the
  // bytes served; a given signature is served unchanged.
  server_->set_route(SIGNATURE_PATH, {200, signature.value_or(manifest_key_.sign(manifest))});
}

testing::ManifestFields ProductHost::serve_bundle(const std::string& name, const std::string& bundle,
                                                  std::uint64_t generation, const std::string& label) {
  const std::string path = "/app-assets/" + name;
  server_->set_route(path, {200, bundle});
  testing::ManifestFields fields;
  fields.generation = generation;
  fields.label = label;
  fields.url = url(path);
  // The hash and size come from the same bytes the route serves, so the manifest fields match what
  // the program downloads.
  fields.sha256 = testing::sha256_hex_of(bundle);
  fields.size = bundle.size();
  return fields;
}

Result<std::string> ProductHost::sign_release(const std::string& bytes, bool legacy,
                                              const std::string& trusted_comment) const {
  // A counter shared by all hosts gives each signing its own message file, so earlier signatures
  // are never overwritten.
  static std::atomic<int> count{0};
  const fs::path message = folder_.path() / ("release-" + std::to_string(++count));
  const fs::path signature = message.string() + ".minisig";
  testing::write_text_file(message, bytes);
  // -S signs, -s names the secret key, -m the message and -x the signature file; -l asks for the
  // legacy form and -t sets the trusted comment.
  std::vector<std::string> args{
      "-S", "-s", (folder_.path() / "updater.key").string(), "-m", message.string(), "-x", signature.string()};
  if (legacy) args.emplace_back("-l");
  if (!trusted_comment.empty()) args.insert(args.end(), {"-t", trusted_comment});
  if (Status signed_ok = run_minisign(args); !signed_ok) return Error{signed_ok.error()};
  // The whole .minisig file, comment lines included, is base64-encoded.
  return testing::base64_of(testing::bytes_of(read_bytes(signature)));
}

fs::path ProductHost::write_test_config() const {
  fs::path file = folder_.path() / "test-config.json";
  // caFile is written as a string path, and dump(2) indents the file by two spaces.
  const nlohmann::json config{{"productHost", host()},
                              {"assetPublicKey", asset_public_key()},
                              {"updaterPubkey", updater_pubkey_},
                              {"caFile", ca_file().string()}};
  testing::write_text_file(file, config.dump(2));
  return file;
}

std::vector<testing::ZipEntry> folder_entries(const fs::path& folder) {
  std::vector<testing::ZipEntry> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Names are relative to `folder` and use forward slashes, so folder/js/app.js becomes
    // js/app.js; entries that are not regular files are skipped.
    entries.push_back({fs::relative(entry.path(), folder).generic_string(), read_bytes(entry.path()), true});
  }
  return entries;
}

}  // namespace orvane::e2e
