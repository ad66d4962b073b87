#include "documents/document_url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "common/url_host.h"
#include "common/utf8_lossy.h"

namespace orvane::documents {
namespace {

// The WHATWG URL standard's basic URL parser for an absolute URL, for what
// documents read from one: scheme, user information, host (common/url_host.h),
// port, path with its dot segments resolved, query and fragment, each
// percent-encoded and serialised as the standard writes them. The request
// goes to the serialised URL, so libcurl contacts the very host judged here.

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

// Resolves dot segments, their "%2e" forms included.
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

// What the standard's percent-encode sets add to C0 controls and bytes above
// 0x7E. '%' is in none of them: sequences already encoded stay as written.
constexpr std::string_view FRAGMENT_SET = " \"<>`";
constexpr std::string_view QUERY_SET = " \"#<>";
constexpr std::string_view SPECIAL_QUERY_SET = " \"#<>'";
constexpr std::string_view PATH_SET = " \"#<>?^`{}";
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

std::optional<unsigned> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// "user:password@" as the standard writes it: an '@' before the last one
// belongs to the user information, and the first ':' starts the password.
std::string serialise_userinfo(std::string_view userinfo) {
  const std::size_t colon = userinfo.find(':');
  const std::string user = percent_encode(userinfo.substr(0, colon), USERINFO_SET);
  const std::string password =
      colon == std::string_view::npos ? std::string() : percent_encode(userinfo.substr(colon + 1), USERINFO_SET);
  if (user.empty() && password.empty()) return {};
  return user + (password.empty() ? "" : ":" + password) + "@";
}

// The port as the standard writes it: empty for none or the scheme's default.
Result<std::string> serialise_port(std::string_view digits, std::string_view scheme) {
  if (digits.empty()) return std::string();
  unsigned long port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return make_error("invalid port number");
    port = std::min(port * 10 + static_cast<unsigned long>(c - '0'), 65'536UL);
  }
  if (port > 65'535) return make_error("invalid port number");
  if (default_port(scheme) == port) return std::string();
  return ":" + std::to_string(port);
}

struct Authority {
  std::string text;  // "user@host:port" as serialised
  std::string host;
};

Result<Authority> parse_authority(std::string_view authority, const std::string& scheme) {
  const bool special = is_special(scheme);
  const std::size_t at = authority.rfind('@');
  std::string_view userinfo;
  if (at != std::string_view::npos) {
    userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  // The host ends at the first ':' outside brackets.
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0, depth = 0; i < authority.size() && colon == std::string_view::npos; ++i) {
    if (authority[i] == '[') depth = 1;
    if (authority[i] == ']') depth = 0;
    if (authority[i] == ':' && depth == 0) colon = i;
  }
  const std::string_view host_text = authority.substr(0, colon);
  if (host_text.empty() && (special || at != std::string_view::npos || colon != std::string_view::npos)) {
    return make_error("empty host");
  }
  Result<std::string> host = std::string();
  if (!host_text.empty()) host = special ? parse_special_host(host_text) : parse_opaque_host(host_text);
  if (!host) return make_error(host.error());
  Result<std::string> port =
      serialise_port(colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1), scheme);
  if (!port) return make_error(port.error());
  return Authority{serialise_userinfo(userinfo) + *host + *port, *host};
}

// "file:" URLs: a host only after "//", where "localhost" is no host and a
// drive letter ("c:") starts the path.
Result<Authority> parse_file_authority(std::string_view& rest) {
  if (!rest.starts_with("//")) return Authority{};
  rest.remove_prefix(2);
  const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, end);
  const bool drive = authority.size() == 2 && std::isalpha(static_cast<unsigned char>(authority[0])) &&
                     (authority[1] == ':' || authority[1] == '|');
  if (authority.empty() || drive) return Authority{};
  Result<std::string> host = parse_special_host(authority);
  if (!host) return make_error(host.error());
  rest.remove_prefix(end);
  if (*host == "localhost") return Authority{};
  return Authority{*host, *host};
}

}  // namespace

Result<DocumentUrl> parse_document_url(std::string_view text) {
  std::string input = preprocess(text);
  auto colon = scheme_length(input);
  if (!colon) return make_error("relative URL without a base");
  std::string scheme = ascii_lower(std::string_view(input).substr(0, *colon));
  std::string_view rest = std::string_view(input).substr(*colon + 1);

  // "\" separates like "/" in a special URL's authority and path; query and
  // fragment keep theirs.
  std::string body(rest);
  if (is_special(scheme)) {
    const auto end = body.find_first_of("?#");
    std::replace(body.begin(), end == std::string::npos ? body.end() : body.begin() + end, '\\', '/');
  } else if (!rest.starts_with("//")) {
    return parse_without_authority(std::move(scheme), input, rest);
  }
  std::string_view remaining = body;

  Result<Authority> authority = Authority{};
  if (scheme == "file") {
    authority = parse_file_authority(remaining);
  } else {
    // Any number of slashes after a special scheme; exactly two otherwise.
    const std::size_t start = is_special(scheme) ? remaining.find_first_not_of('/') : 2;
    remaining.remove_prefix(std::min(start, remaining.size()));
    const std::size_t end = std::min(remaining.find_first_of("/?#"), remaining.size());
    authority = parse_authority(remaining.substr(0, end), scheme);
    remaining.remove_prefix(end);
  }
  if (!authority) return make_error(authority.error());

  const std::size_t path_end = std::min(remaining.find_first_of("?#"), remaining.size());
  std::string path(remaining.substr(0, path_end));
  remaining.remove_prefix(path_end);
  if (is_special(scheme) && !path.starts_with('/')) path.insert(path.begin(), '/');

  DocumentUrl url;
  url.scheme = scheme;
  url.host = authority->host;
  url.path = percent_encode(resolve_dot_segments(path), PATH_SET);
  url.href = scheme + "://" + authority->text + url.path;
  if (remaining.starts_with('?')) {
    const std::size_t hash = remaining.find('#');
    const std::string_view query = remaining.substr(1, hash == std::string_view::npos ? hash : hash - 1);
    url.href += "?" + percent_encode(query, is_special(scheme) ? SPECIAL_QUERY_SET : QUERY_SET);
    remaining.remove_prefix(std::min(hash, remaining.size()));
  }
  if (remaining.starts_with('#')) url.href += "#" + percent_encode(remaining.substr(1), FRAGMENT_SET);
  return url;
}

std::optional<std::string> url_last_path_segment(const DocumentUrl& url) {
  if (url.opaque_path) return std::nullopt;
  std::string_view path = url.path;
  auto slash = path.rfind('/');
  auto segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (segment.empty()) return std::string();

  return replace_invalid_utf8(percent_decode(segment));
}

}  // namespace orvane::documents
