/*
 * Builds a P-256 certificate authority in memory with OpenSSL for tests, saves its self-signed
 * certificate as a PEM file and issues server key and certificate pairs signed by it. Local
 * helpers create keys, build bare certificates that are valid from an hour ago until a day ahead,
 * attach X.509v3 extensions and render objects to PEM text through a memory BIO. The constructor
 * fills Keys, and issue_server_credentials then signs with the CA key kept there. Every failure is
 * reported as a std::runtime_error.
 */
#include "support/test_certificate_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orvane::testing {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate authority: ") + what);
}

EVP_PKEY* make_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  require(key != nullptr, "key generation");
  return key;
}

// The context names both the issuer and the subject, so that "hash" and "keyid:always" can be
// worked out from their keys. Without a config database, the values cannot refer to config
// sections. X509_add_ext keeps its own copy, so each built extension is freed here.
void add_extensions(X509* cert, X509* issuer, const std::vector<std::pair<int, const char*>>& extensions) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(ext != nullptr, "certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

X509* new_certificate(EVP_PKEY* key, const char* common_name) {
  // The counter is shared by every authority in the process, so the certificates get serials 1, 2,
  // 3 and so on, with no repeat even across authorities.
  static std::atomic<long> serial{1};
  X509* cert = X509_new();
  require(cert != nullptr, "certificate");
  // Versions count from zero, so 2 means X.509 v3, which is what lets the certificate carry
  // extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Validity starts an hour in the past and ends 86400 seconds after now, so the certificate is
  // already valid at the moment it is issued.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24L * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

// `write` must return 1 on success. The memory BIO only lends a pointer to its buffer, so the
// bytes are copied into the string before the BIO is freed.
template <typename Write>
std::string pem_text(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  require(bio != nullptr && write(bio) == 1, "PEM encoding");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return text;
}

// Numbers each authority's file, as in test-ca-1.pem and then test-ca-2.pem, so several
// authorities can share one `dir`.
std::atomic<int> authority_count{0};

}  // namespace

// Owns the CA key and certificate for as long as the authority lives.
struct TestCertificateAuthority::Keys {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~Keys() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& dir)
    : keys_(std::make_unique<Keys>()), ca_file_(dir / ("test-ca-" + std::to_string(++authority_count) + ".pem")) {
  keys_->key = make_key();
  keys_->cert = new_certificate(keys_->key, "Orvane test CA");
  // The issuer is set to the certificate's own subject, which makes it self-signed.
  X509_set_issuer_name(keys_->cert, X509_get_subject_name(keys_->cert));
  add_extensions(keys_->cert, keys_->cert,
                 {{NID_basic_constraints, "critical,CA:TRUE"},
                  {NID_key_usage, "critical,keyCertSign,cRLSign"},
                  {NID_subject_key_identifier, "hash"}});
  // X509_sign returns the signature size, and 0 or less means it failed.
  require(X509_sign(keys_->cert, keys_->key, EVP_sha256()) > 0, "CA signature");
  FILE* pem = std::fopen(ca_file_.c_str(), "w");
  require(pem != nullptr, "writing the CA certificate");
  // The file is closed before the result is checked, so it is also closed when the write fails.
  const bool written = PEM_write_X509(pem, keys_->cert) == 1;
  std::fclose(pem);
  require(written, "writing the CA certificate");
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

ServerCredentials TestCertificateAuthority::issue_server_credentials() const {
  EVP_PKEY* key = make_key();
  X509* cert = new_certificate(key, "127.0.0.1");
  // "keyid:always" below needs the subject key identifier that the constructor gave the CA
  // certificate.
  X509_set_issuer_name(cert, X509_get_subject_name(keys_->cert));
  add_extensions(cert, keys_->cert,
                 {{NID_basic_constraints, "critical,CA:FALSE"},
                  {NID_key_usage, "critical,digitalSignature"},
                  {NID_ext_key_usage, "serverAuth"},
                  {NID_subject_alt_name, "IP:127.0.0.1,IP:127.0.0.2,IP:::ffff:127.0.0.1,DNS:localhost"},
                  {NID_authority_key_identifier, "keyid:always"}});
  require(X509_sign(cert, keys_->key, EVP_sha256()) > 0, "server certificate signature");
  ServerCredentials credentials{
      pem_text([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); }),
      pem_text([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); })};
  X509_free(cert);
  EVP_PKEY_free(key);
  return credentials;
}

}  // namespace orvane::testing
