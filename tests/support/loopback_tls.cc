/*
 * Provides two helpers for the loopback test servers. One opens a listening TCP socket on a 127.x
 * address at a system-chosen port. The other builds a TLS server context from a freshly issued key
 * and certificate. Both report failure by throwing std::runtime_error with a short label, and both
 * release their own intermediate resources before they throw.
 */
#include "support/loopback_tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "support/test_certificate_authority.h"

namespace orvane::testing {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("loopback server: ") + what);
}

}  // namespace

int listen_on_loopback(std::uint16_t& port, const char* ipv4) {
  // The address is checked as text before any socket is made, so a non-loopback address throws
  // without opening anything.
  require(std::string_view(ipv4).starts_with("127."), "a listener on loopback only");
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  require(inet_pton(AF_INET, ipv4, &address.sin_addr) == 1, "listening address");
  socklen_t length = sizeof address;
  // Each step runs only if the one before it succeeded. Port 0 from the zeroed sockaddr asks for a
  // free port, and getsockname writes the chosen one back into address.
  const bool listening = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                         listen(listener, 64) == 0 &&
                         getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // Closes the socket before throwing, so a failed setup leaves no open descriptor behind.
  if (!listening && listener >= 0) close(listener);
  require(listening, "listening socket");
  port = ntohs(address.sin_port);
  return listener;
}

SSL_CTX* make_loopback_tls_context(const TestCertificateAuthority& authority) {
  const ServerCredentials credentials = authority.issue_server_credentials();
  BIO* cert_pem =
      BIO_new_mem_buf(credentials.certificate_pem.data(), static_cast<int>(credentials.certificate_pem.size()));
  BIO* key_pem = BIO_new_mem_buf(credentials.key_pem.data(), static_cast<int>(credentials.key_pem.size()));
  // The parsed certificate and key are objects of their own, so the memory BIOs over the
  // credential strings can be freed right after parsing.
  X509* cert = PEM_read_bio_X509(cert_pem, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_pem, nullptr, nullptr, nullptr);
  BIO_free(cert_pem);
  BIO_free(key_pem);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  const bool ok = cert != nullptr && key != nullptr && ctx != nullptr && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1;
  // The context takes its own references to a certificate and key it accepted, so the local
  // references are dropped here in every case. Freeing a null pointer does nothing.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) SSL_CTX_free(ctx);
  require(ok, "TLS context");
  return ctx;
}

}  // namespace orvane::testing
