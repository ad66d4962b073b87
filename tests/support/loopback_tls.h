// Pieces of the loopback test servers: a listening socket on loopback and a
// TLS server context presenting a certificate for the loopback addresses
// issued by a test certificate authority.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>

namespace orvane::testing {

class TestCertificateAuthority;

// A socket listening on `ipv4` (an address of 127.0.0.0/8) at a free port,
// which goes to `port`. Throws when the system refuses.
int listen_on_loopback(std::uint16_t& port, const char* ipv4 = "127.0.0.1");

// A fresh server key and certificate issued by `authority`. The caller owns
// the context (SSL_CTX_free). Throws when OpenSSL fails.
SSL_CTX* make_loopback_tls_context(const TestCertificateAuthority& authority);

}  // namespace orvane::testing
