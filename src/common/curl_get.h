// One libcurl easy handle set up for a GET the way all of the program's
// clients make it: the given headers, http and https only, no redirect
// followed by libcurl, no signals, the environment's proxy for every host
// but the loopback ones (which go direct whatever the environment says), an
// optional CA file replacing the trusted store, and
// the process's extra trusted CA file added to it (TLS verification always
// stays on). Callers run it through a CurlTransfer
// (curl_transfer.h), which adds the limits and follows redirects.
// Users link orvane_curl.
#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/url_host.h"

namespace orvane {

// Certificates that every HTTPS request of the process trusts in addition to
// the store it has (the test build's `caFile`). Set once at start-up, before
// any request is made; never changed afterwards.
inline std::optional<std::string>& extra_trusted_ca_file() {
  static std::optional<std::string> file;
  return file;
}

// The hosts that never go through a proxy: the environment's own list
// ("no_proxy", else "NO_PROXY", as libcurl reads it) and the loopback names.
// Setting this replaces libcurl's reading of the environment, hence the
// merge. Every other loopback form is sent direct by CurlGet::go_to.
inline std::string hosts_without_proxy() {
  constexpr const char* kLoopback = "localhost,127.0.0.1,::1";
  const char* listed = std::getenv("no_proxy");
  if (listed == nullptr) listed = std::getenv("NO_PROXY");
  if (listed == nullptr || *listed == '\0') return kLoopback;
  if (std::string(listed) == "*") return "*";
  return std::string(listed) + "," + kLoopback;
}

class CurlGet {
 public:
  CurlGet(const std::string& url, const std::vector<std::string>& headers, const std::optional<std::string>& ca_file) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_ = curl_easy_init();
    if (curl_ == nullptr) return;
    for (const auto& header : headers) headers_ = curl_slist_append(headers_, header.c_str());
    go_to(url);
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    const std::string no_proxy = hosts_without_proxy();
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, no_proxy.c_str());
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_buffer_);
    if (ca_file) curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_file->c_str());
    if (const auto& extra = extra_trusted_ca_file()) {
      // Called once libcurl has loaded its own store into the TLS context.
      curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, add_trusted_certificates);
      curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, const_cast<char*>(extra->c_str()));
    }
  }
  ~CurlGet() {
    curl_slist_free_all(headers_);
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
  }
  CurlGet(const CurlGet&) = delete;
  CurlGet& operator=(const CurlGet&) = delete;

  // Null when libcurl could not make a handle: "could not create HTTP client".
  CURL* handle() const { return curl_; }

  // Makes `url` the next request. A loopback host goes direct: a proxy cannot
  // reach this machine's own services on its behalf. The host is the one
  // libcurl's own URL parser reads, in any form that names loopback.
  void go_to(const std::string& url) {
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROXY, loopback_url(url) ? "" : nullptr);
  }

  long status() const {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // libcurl's detailed text for a failed transfer, else its generic one.
  std::string error_text(CURLcode code) const {
    return error_buffer_[0] != '\0' ? std::string(error_buffer_) : std::string(curl_easy_strerror(code));
  }

 private:
  static bool loopback_url(const std::string& url) {
    CURLU* parsed = curl_url();
    char* host = nullptr;
    const bool loopback = parsed != nullptr &&
                          curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
                          curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && is_loopback_host(host);
    curl_free(host);
    curl_url_cleanup(parsed);
    return loopback;
  }

  static CURLcode add_trusted_certificates(CURL*, void* ssl_ctx, void* file) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    return X509_STORE_load_file(store, static_cast<const char*>(file)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
  }

  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace orvane
