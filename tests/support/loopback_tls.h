// Pieces of the loopback test servers: a listening socket on 127.0.0.1 and a
// TLS server context with a fresh P-256 key and a self-signed CA certificate
// for 127.0.0.1, the certificate written as PEM for the client's CA option.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <filesystem>

namespace orvane::testing {

// A socket listening on 127.0.0.1 at a free port, which goes to `port`.
// Throws when the system refuses.
int listen_on_loopback(std::uint16_t& port);

// The caller owns the context (SSL_CTX_free). Throws when OpenSSL fails.
SSL_CTX* make_loopback_tls_context(const std::filesystem::path& ca_file);

}  // namespace orvane::testing
