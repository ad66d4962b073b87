#include "documents/document_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "common/utf8_lossy.h"

namespace orvane::documents {
namespace {

// curl's URL API does the parsing, host forms and dot segments. What the
// WHATWG standard needs beyond it is done here: trimming of C0 controls and
// spaces, removal of tabs and newlines, "\" as a separator in special
// schemes, any number of slashes after a special scheme, "%2e" dot segments,
// URLs whose path is not hierarchical, and the percent-encoding and
// serialisation of the parts.

constexpr std::array<std::string_view, 6> SPECIAL_SCHEMES = {"ftp", "file", "http", "https", "ws", "wss"};

bool is_special(std::string_view scheme) {
  return std::find(SPECIAL_SCHEMES.begin(), SPECIAL_SCHEMES.end(), scheme) != SPECIAL_SCHEMES.end();
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string percent_encode_byte(unsigned char byte) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  return {'%', HEX[byte >> 4], HEX[byte & 0xf]};
}

std::string preprocess(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (byte < 0x20 || byte == 0x7f) {
      out += percent_encode_byte(byte);
      continue;
    }
    out += c;
  }
  return out;
}

// Length of a leading "scheme:" (scheme only), or none.
std::optional<std::size_t> scheme_length(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return i;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

bool is_single_dot(std::string_view s) { return s == "." || ascii_lower(s) == "%2e"; }

bool is_double_dot(std::string_view s) {
  auto lower = ascii_lower(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Resolves the "%2e" forms of dot segments that curl leaves in place.
std::string resolve_dot_segments(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::string(path);
  std::vector<std::string_view> out;
  std::size_t start = 1;
  for (;;) {
    auto slash = path.find('/', start);
    bool last = slash == std::string_view::npos;
    auto segment = path.substr(start, last ? std::string_view::npos : slash - start);
    if (is_double_dot(segment)) {
      if (!out.empty()) out.pop_back();
      if (last) out.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) out.emplace_back();
    } else {
      out.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string result;
  for (auto segment : out) {
    result += '/';
    result += segment;
  }
  return result.empty() ? "/" : result;
}

std::string curl_error_text(CURLUcode code) {
  switch (code) {
    case CURLUE_BAD_PORT_NUMBER: return "invalid port number";
    case CURLUE_NO_HOST: return "empty host";
    case CURLUE_BAD_IPV6: return "invalid IPv6 address";
    case CURLUE_BAD_HOSTNAME: return "invalid domain character";
    default: return curl_url_strerror(code);
  }
}

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// None when the URL has no such part; empty when it has an empty one.
std::optional<std::string> find_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return std::string(raw);
}

std::string get_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  return find_part(url, part, flags).value_or(std::string());
}

// What the standard's percent-encode sets add to C0 controls and bytes above
// 0x7E. '%' is in none of them: sequences already encoded stay as written.
constexpr std::string_view FRAGMENT_SET = " \"<>`";
constexpr std::string_view QUERY_SET = " \"#<>";
constexpr std::string_view SPECIAL_QUERY_SET = " \"#<>'";
constexpr std::string_view PATH_SET = " \"#<>?`{}";
constexpr std::string_view USERINFO_SET = " \"#<>?`{}/:;=@[\\]^|";

std::string percent_encode(std::string_view text, std::string_view set) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    const bool encode = byte < 0x20 || byte > 0x7e || set.find(c) != std::string_view::npos;
    out += encode ? percent_encode_byte(byte) : std::string(1, c);
  }
  return out;
}

// A non-special URL without "//": an opaque path, or a path without a host.
DocumentUrl parse_without_authority(std::string scheme, std::string_view text, std::string_view rest) {
  DocumentUrl url;
  url.href = std::string(text);
  url.scheme = std::move(scheme);
  url.path = std::string(rest.substr(0, rest.find_first_of("?#")));
  url.opaque_path = rest.empty() || rest[0] != '/';
  if (!url.opaque_path) url.path = resolve_dot_segments(url.path);
  return url;
}

}  // namespace

Result<DocumentUrl> parse_document_url(std::string_view text) {
  std::string input = preprocess(text);
  auto colon = scheme_length(input);
  if (!colon) return make_error("relative URL without a base");
  std::string scheme = ascii_lower(std::string_view(input).substr(0, *colon));
  std::string_view rest = std::string_view(input).substr(*colon + 1);

  std::string for_curl;
  if (is_special(scheme)) {
    // "\" separates path segments; query and fragment keep theirs.
    std::string body(rest);
    auto end = body.find_first_of("?#");
    std::replace(body.begin(), end == std::string::npos ? body.end() : body.begin() + end, '\\', '/');
    if (scheme == "file") {
      for_curl = scheme + ":" + body;
    } else {
      auto host_start = body.find_first_not_of('/');
      for_curl = scheme + "://" + (host_start == std::string::npos ? std::string() : body.substr(host_start));
    }
  } else if (rest.starts_with("//")) {
    for_curl = scheme + ":" + std::string(rest);
  } else {
    return parse_without_authority(std::move(scheme), input, rest);
  }

  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  if (!handle) return make_error("out of memory");
  // Parts come back as written: the standard's encoding is applied below.
  auto code = curl_url_set(handle.get(), CURLUPART_URL, for_curl.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  if (code != CURLUE_OK) return make_error(curl_error_text(code));

  // A zone identifier would send the request elsewhere than the host judged.
  if (!get_part(handle.get(), CURLUPART_ZONEID).empty()) return make_error("invalid IPv6 address");

  DocumentUrl url;
  url.scheme = scheme;
  url.host = get_part(handle.get(), CURLUPART_HOST);
  if (is_special(scheme)) url.host = ascii_lower(url.host);
  url.path = percent_encode(resolve_dot_segments(get_part(handle.get(), CURLUPART_PATH)), PATH_SET);
  if (url.path.empty()) url.path = "/";

  // Written here rather than by libcurl, which turns a space of the query
  // into '+' and lower-cases the hexadecimal digits of the parts it is given.
  // libcurl sends this text's path and query as they stand.
  url.href = scheme + "://";
  const std::string user = get_part(handle.get(), CURLUPART_USER);
  const std::string password = get_part(handle.get(), CURLUPART_PASSWORD);
  if (!user.empty() || !password.empty()) {
    url.href += percent_encode(user, USERINFO_SET);
    if (!password.empty()) url.href += ":" + percent_encode(password, USERINFO_SET);
    url.href += "@";
  }
  url.href += url.host;
  if (const std::string port = get_part(handle.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT); !port.empty()) {
    url.href += ":" + port;
  }
  url.href += url.path;
  if (auto query = find_part(handle.get(), CURLUPART_QUERY)) {
    url.href += "?" + percent_encode(*query, is_special(scheme) ? SPECIAL_QUERY_SET : QUERY_SET);
  }
  if (auto fragment = find_part(handle.get(), CURLUPART_FRAGMENT))
    url.href += "#" + percent_encode(*fragment, FRAGMENT_SET);
  return url;
}

std::optional<std::string> url_last_path_segment(const DocumentUrl& url) {
  if (url.opaque_path) return std::nullopt;
  std::string_view path = url.path;
  auto slash = path.rfind('/');
  auto segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (segment.empty()) return std::string();

  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, segment.data(), static_cast<int>(segment.size()), &length);
  if (decoded == nullptr) return std::string();
  std::unique_ptr<char, CurlStringDeleter> owned(decoded);
  return replace_invalid_utf8(std::string_view(decoded, static_cast<std::size_t>(length)));
}

}  // namespace orvane::documents
