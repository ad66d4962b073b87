// A certificate authority made at test time with OpenSSL: a fresh key and a
// self-signed CA certificate, written to a PEM file that a client can trust,
// and server certificates for the loopback addresses and names issued by it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace orvane::testing {

struct ServerCredentials {
  std::string certificate_pem;  // issued by the authority, for the loopback names below
  std::string key_pem;
};

class TestCertificateAuthority {
 public:
  // Writes the CA certificate to a file of its own in `dir`.
  explicit TestCertificateAuthority(const std::filesystem::path& dir);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::filesystem::path& ca_file() const { return ca_file_; }

  // A new key and a certificate for a TLS server on 127.0.0.1, 127.0.0.2,
  // ::ffff:127.0.0.1 and localhost.
  ServerCredentials issue_server_credentials() const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::filesystem::path ca_file_;
};

}  // namespace orvane::testing
