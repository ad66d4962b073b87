/*
 * Reads the test configuration from the file that the environment variable names and decodes its
 * four optional string keys. It then checks each value that is present before returning the
 * configuration. parse_test_config decodes with the strict JSON reader and then runs check, so a
 * text that decodes but breaks a rule is still an error. A checked configuration is used twice:
 * install_test_config sets the process-wide asset and CA overrides, and apply_test_config rewrites
 * the updater settings in the built context.
 */
#include "lib/test_config.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "assets/update_source_config.h"
#include "common/curl_get.h"
#include "json/decoder.h"
#include "json/struct_reader.h"
#include "updater/public_key.h"

namespace orvane::lib {
namespace {

// The returned reader writes into target by reference, so target must outlive it. A value that is
// not a string ends decoding with the reader's error and leaves target as it was.
std::function<Status(json::Decoder&)> into_optional(std::optional<std::string>& target) {
  return [&target](json::Decoder& decoder) -> Status {
    Result<std::string> value = decoder.read_string();
    if (!value) return Error{value.error()};
    target = std::move(*value);
    return {};
  };
}

// A host name or address with an optional port, and nothing else: parsed as
// the authority of an https URL, it must come back unchanged.
bool is_host_and_port(const std::string& text) {
  if (text.empty()) return false;
  CURLU* url = curl_url();
  if (url == nullptr) return false;
  std::string rebuilt;
  if (curl_url_set(url, CURLUPART_URL, ("https://" + text + "/").c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) rebuilt = host;
    if (curl_url_get(url, CURLUPART_PORT, &port, 0) == CURLUE_OK) rebuilt += std::string(":") + port;
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(url);
  // A failed parse leaves rebuilt empty, which refuses the text. Port 0 is refused even though it
  // rebuilds unchanged.
  return !rebuilt.empty() && rebuilt == text && !text.ends_with(":0");
}

bool is_hex_key(const std::string& text) {
  // The text must be exactly 64 characters, and either case is accepted; any other length fails
  // before the characters are looked at.
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Status check_ca_file(const std::string& path) {
  if (!std::filesystem::path(path).is_absolute()) return make_error("`caFile` must be an absolute path: " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("could not read `caFile` " + path + ": " + std::strerror(errno));
  // Only the first PEM certificate in the file is parsed; anything after it is not examined here.
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* first = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
  const bool found = first != nullptr;
  X509_free(first);
  BIO_free(bio);
  if (!found) return make_error("`caFile` " + path + " holds no PEM certificate");
  return {};
}

// The checks run in key order and the first failure is the result. The CA file is checked last, so
// it is opened only once the other keys pass.
Status check(const TestConfig& config) {
  if (config.product_host && !is_host_and_port(*config.product_host))
    return make_error("`productHost` must be a host name or address with an optional port, not \"" +
                      *config.product_host + "\"");
  if (config.asset_public_key && !is_hex_key(*config.asset_public_key))
    return make_error("`assetPublicKey` must be 64 hexadecimal characters");
  if (config.updater_pubkey) {
    if (auto key = updater::decode_public_key(*config.updater_pubkey); !key)
      return make_error("`updaterPubkey` is not a minisign public key: " + key.error());
  }
  if (config.ca_file) return check_ca_file(*config.ca_file);
  return {};
}

}  // namespace

Result<TestConfig> parse_test_config(std::string_view text) {
  Result<TestConfig> config = json::read_document<TestConfig>(text, [](json::Decoder& decoder) -> Result<TestConfig> {
    TestConfig read;
    const std::array<json::FieldReader, 4> fields{{
        {"productHost", false, into_optional(read.product_host)},
        {"assetPublicKey", false, into_optional(read.asset_public_key)},
        {"updaterPubkey", false, into_optional(read.updater_pubkey)},
        {"caFile", false, into_optional(read.ca_file)},
    }};
    if (Status fields_read = json::read_closed_struct(decoder, "TestConfig", fields); !fields_read)
      return Error{fields_read.error()};
    return read;
  });
  if (!config) return config;
  if (Status checked = check(*config); !checked) return Error{checked.error()};
  return config;
}

Result<TestConfig> load_test_config(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return make_error("could not read " + file.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  // Calling bad() after copying the buffer catches a read that fails partway through the file,
  // which opening alone would not show.
  if (in.bad()) return make_error("could not read " + file.string() + ": " + std::strerror(errno));
  return parse_test_config(text.str());
}

Result<std::optional<TestConfig>> test_config_from_environment() {
  const char* file = std::getenv(TEST_CONFIG_VARIABLE);
  // An unset or empty variable means there is no test configuration, and that is not an error. A
  // named file that fails to load or to pass the checks is an error.
  if (file == nullptr || *file == '\0') return std::optional<TestConfig>();
  Result<TestConfig> config = load_test_config(file);
  if (!config) return Error{config.error()};
  return std::optional<TestConfig>(std::move(*config));
}

std::string with_authority(std::string_view url, std::string_view authority) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const auto start = scheme_end + 3;
  const auto end = url.find_first_of("/?#", start);
  std::string replaced(url.substr(0, start));
  replaced += authority;
  if (end != std::string_view::npos) replaced += url.substr(end);
  return replaced;
}

void install_test_config(const TestConfig& config) {
  assets::ProductSourceOverride& source = assets::product_source_override();
  if (config.product_host) source.host_url = with_authority(assets::PRODUCT_HOST_URL, *config.product_host);
  if (config.asset_public_key) source.public_key_hex = *config.asset_public_key;
  if (config.ca_file) extra_trusted_ca_file() = *config.ca_file;
}

void apply_test_config(const TestConfig& config, shell::AppContext& context) {
  // If the context has no "updater" entry, operator[] creates an empty one, and an absent
  // "endpoints" key then yields nothing to iterate. Each endpoint that is present must be a JSON
  // string, because get<std::string> throws otherwise.
  nlohmann::json& updater = context.plugins["updater"];
  if (config.product_host) {
    for (nlohmann::json& endpoint : updater["endpoints"]) {
      endpoint = with_authority(endpoint.get<std::string>(), *config.product_host);
    }
  }
  if (config.updater_pubkey) updater["pubkey"] = *config.updater_pubkey;
}

}  // namespace orvane::lib
