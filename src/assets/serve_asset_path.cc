/*
 * Turns a request URI into a request path and answers it from a pack folder or from embedded
 * files. asset_request_path keeps only the URI's path, percent-decodes it through libcurl and
 * drops leading slashes. serve_asset_path refuses every path that sanitize_relative_path rejects
 * before either source is consulted. Both sources fall back to index.html only when
 * request_path_extension yields nothing for the path, so a miss on such a path gets the index and
 * any other miss gets a 404.
 */
#include <curl/curl.h>

#include <memory>

#include "assets/asset_response.h"
#include "assets/relative_path.h"
#include "assets/serve_asset_request.h"
#include "common/utf8_lossy.h"

namespace orvane::assets {
namespace {

constexpr std::string_view INDEX_HTML = "index.html";

// The path part of a URI: after "scheme://authority", up to "?" or "#".
std::string_view uri_path(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    auto path_start = uri.find('/', scheme_end + 3);
    return path_start == std::string_view::npos ? std::string_view() : uri.substr(path_start);
  }
  // A colon with no slash before it marks a scheme without an authority, so "orvane:app/x" gives
  // "app/x", while "a/b:c" is kept whole.
  if (auto colon = uri.find(':');
      colon != std::string_view::npos && uri.substr(0, colon).find('/') == std::string_view::npos) {
    return uri.substr(colon + 1);
  }
  return uri;
}

std::string percent_decode_utf8(std::string_view text) {
  // A length of 0 would make curl measure the text up to a NUL.
  if (text.empty()) return {};
  int length = 0;
  // A null handle is accepted by curl_easy_unescape. The length comes back separately because
  // decoding "%00" yields a NUL byte, which the later sanitize check refuses.
  char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
  // If decoding fails, the raw text is used undecoded.
  if (decoded == nullptr) return std::string(text);
  std::string bytes(decoded, static_cast<std::size_t>(length));
  curl_free(decoded);
  return replace_invalid_utf8(bytes);
}

shell::HttpResponse serve_from_pack(const std::filesystem::path& pack_dir, const std::string& request_path) {
  // The file is checked before it is read, so a read failure after a successful check gives a 404
  // and never the index.
  if (resolve_asset_file(pack_dir, request_path)) {
    auto bytes = read_asset_file(pack_dir, request_path);
    return bytes ? asset_response(std::move(*bytes), request_path) : not_found_response();
  }
  if (request_path_extension(request_path)) return not_found_response();
  if (!resolve_asset_file(pack_dir, INDEX_HTML)) return not_found_response();
  auto index = read_asset_file(pack_dir, INDEX_HTML);
  return index ? asset_response(std::move(*index), INDEX_HTML) : not_found_response();
}

shell::HttpResponse serve_from_embedded(const EmbeddedLookup& embedded, const std::string& request_path) {
  if (!embedded) return not_found_response();
  // Typed by the request path, whichever file the lookup chose.
  if (auto bytes = embedded(request_path)) return asset_response(std::move(*bytes), request_path);
  if (request_path_extension(request_path)) return not_found_response();
  auto index = embedded(INDEX_HTML);
  return index ? asset_response(std::move(*index), INDEX_HTML) : not_found_response();
}

}  // namespace

std::string asset_request_path(std::string_view uri) {
  std::string decoded = percent_decode_utf8(uri_path(uri));
  auto first = decoded.find_first_not_of('/');
  // An empty path or one made only of slashes, such as "///", is served as index.html.
  if (first == std::string::npos) return std::string(INDEX_HTML);
  return decoded.substr(first);
}

shell::HttpResponse serve_asset_path(const std::optional<std::filesystem::path>& pack_dir,
                                     const EmbeddedLookup& embedded, const std::string& request_path) {
  // Only the check's outcome is used; the serving code gets the decoded string unchanged.
  if (!sanitize_relative_path(request_path)) return not_found_response();
  return pack_dir ? serve_from_pack(*pack_dir, request_path) : serve_from_embedded(embedded, request_path);
}

}  // namespace orvane::assets
