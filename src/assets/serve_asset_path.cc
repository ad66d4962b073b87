#include <curl/curl.h>

#include <memory>

#include "assets/asset_response.h"
#include "assets/relative_path.h"
#include "assets/serve_asset_request.h"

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
  if (auto colon = uri.find(':'); colon != std::string_view::npos && uri.substr(0, colon).find('/') == std::string_view::npos) {
    return uri.substr(colon + 1);
  }
  return uri;
}

// Reads `bytes` as UTF-8 with one U+FFFD for each maximal ill-formed
// subsequence, the usual practice (Unicode, WHATWG Encoding): "\xED\xA0\x80"
// gives three, "\xE2\x82" one. utfcpp's replace_invalid folds a whole bad
// sequence with its trailing bytes into one, so it is not used here.
std::string replace_invalid_utf8(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The sequence length the lead byte announces (0: not a lead byte) and
    // the range of the second byte, which excludes overlong forms,
    // surrogates and values above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t end = i + 1;
    while (end < i + length && end < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      const bool second = end == i + 1;
      if (next < (second ? low : 0x80) || next > (second ? high : 0xBF)) break;
      ++end;
    }
    if (length != 0 && end == i + length) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(REPLACEMENT);
    }
    i = end;
  }
  return out;
}

std::string percent_decode_utf8(std::string_view text) {
  // A length of 0 would make curl measure the text up to a NUL.
  if (text.empty()) return {};
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
  if (decoded == nullptr) return std::string(text);
  std::string bytes(decoded, static_cast<std::size_t>(length));
  curl_free(decoded);
  return replace_invalid_utf8(bytes);
}

shell::HttpResponse serve_from_pack(const std::filesystem::path& pack_dir, const std::string& request_path) {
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
  if (first == std::string::npos) return std::string(INDEX_HTML);
  return decoded.substr(first);
}

shell::HttpResponse serve_asset_path(const std::optional<std::filesystem::path>& pack_dir,
                                     const EmbeddedLookup& embedded, const std::string& request_path) {
  if (!sanitize_relative_path(request_path)) return not_found_response();
  return pack_dir ? serve_from_pack(*pack_dir, request_path) : serve_from_embedded(embedded, request_path);
}

}  // namespace orvane::assets
