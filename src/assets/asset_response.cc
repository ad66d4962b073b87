/*
 * Serves files from an unpacked pack for the URL scheme and builds the scheme's responses.
 * open_pack_file walks a vetted relative path below the pack with openat, one component at a time,
 * and accepts only a regular file at the end. resolve_asset_file and read_asset_file both go
 * through that walk. asset_response picks the content type from the path's extension and the cache
 * policy from an "assets/" prefix, then adds the security headers. Every response passes through
 * build_response, which turns the whole response into an empty 500 when any header cannot be sent.
 */
#include "assets/asset_response.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "assets/relative_path.h"
#include "shell/media_types.h"

namespace orvane::assets {
namespace {

constexpr std::string_view HTML_MEDIA_TYPE = "text/html";

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Owns a file descriptor.
class Fd {
 public:
  // -1 means no descriptor, and the destructor closes only non-negative ones.
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // Swapping hands the old descriptor to `other`, which closes it when it is destroyed; in the
    // walk below, `dir = std::move(next)` therefore closes the parent folder once `next` leaves
    // scope.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Opens the regular file at `relative_path` below `pack_dir` one component at
// a time, never following a symbolic link, so no link inside the pack can
// lead a request out of it.
Fd open_pack_file(const std::filesystem::path& pack_dir, std::string_view relative_path) {
  auto relative = sanitize_relative_path(relative_path);
  if (!relative) return Fd();
  // The pack folder itself is opened by path without O_NOFOLLOW; the refusal of links starts at
  // its first child.
  Fd dir(::open(pack_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Fd();
  std::vector<std::string> components;
  for (const auto& component : *relative) components.push_back(component.string());
  for (std::size_t i = 0; i < components.size(); ++i) {
    // Only the last component may be something other than a folder; every earlier one must open
    // with O_DIRECTORY.
    bool last = i + 1 == components.size();
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    Fd next(::openat(dir.get(), components[i].c_str(), flags));
    if (!next) return Fd();
    dir = std::move(next);
  }
  struct stat info {};
  // `dir` now holds the last component. An empty relative path skips the loop and leaves the pack
  // folder itself, which fails S_ISREG and gives none.
  if (::fstat(dir.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Fd();
  return dir;
}

bool is_token_char(unsigned char c) {
  // Bytes up to space, DEL and every byte at 0x80 or above are refused, and then the HTTP
  // separator characters are refused too.
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("\"(),/:;<=>?@[\\]{}").find(static_cast<char>(c)) == std::string_view::npos;
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_token_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    // Tab is the only control byte allowed; bytes from 0x80 up pass.
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> request_path_extension(std::string_view path) {
  while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
  auto start = path.find_last_of("/\\");
  auto last = start == std::string_view::npos ? path : path.substr(start + 1);
  auto dot = last.rfind('.');
  // "a/b.tar.gz" gives "gz". ".hidden" gives none because its dot is first, and "dir.v/file" gives
  // none because "file" has no dot.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return last.substr(dot + 1);
}

std::optional<std::filesystem::path> resolve_asset_file(const std::filesystem::path& pack_dir,
                                                        std::string_view relative_path) {
  if (!open_pack_file(pack_dir, relative_path)) return std::nullopt;
  // open_pack_file opened a file only if sanitize_relative_path accepted the same text. The
  // descriptor is closed here, and the caller gets a path.
  return pack_dir / *sanitize_relative_path(relative_path);
}

std::optional<std::vector<std::uint8_t>> read_asset_file(const std::filesystem::path& pack_dir,
                                                         std::string_view relative_path) {
  Fd file = open_pack_file(pack_dir, relative_path);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  // The size only reserves space; the loop reads until end of file whatever fstat said.
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried; any other error discards the bytes read so far.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

shell::HttpResponse asset_response(std::vector<std::uint8_t> body, std::string_view path) {
  auto extension = request_path_extension(path);
  // A path without an extension, such as "index", is served as "text/html" and therefore gets the
  // CSP below.
  std::string_view content_type = extension ? shell::media_type_or_fallback(*extension) : HTML_MEDIA_TYPE;
  // The prefix test uses the path as given: "assets/app.js" is kept for a year, while
  // "/assets/app.js" and "index.html" are revalidated.
  std::string_view cache = path.starts_with("assets/") ? IMMUTABLE_CACHE_POLICY : REVALIDATE_CACHE_POLICY;

  std::vector<shell::Header> headers;
  headers.emplace_back("Content-Type", content_type);
  headers.emplace_back("Content-Length", std::to_string(body.size()));
  headers.emplace_back("Cache-Control", cache);
  headers.emplace_back("X-Content-Type-Options", "nosniff");
  // An exact comparison with the constant, so only a content type that is exactly "text/html" gets
  // the policy.
  if (content_type == HTML_MEDIA_TYPE) headers.emplace_back("Content-Security-Policy", ASSET_CSP);
  return build_response(200, std::move(headers), std::move(body));
}

shell::HttpResponse not_found_response() {
  static constexpr std::string_view BODY = "Not found";
  return build_response(404, {{"Content-Type", "text/plain; charset=utf-8"}},
                        std::vector<std::uint8_t>(BODY.begin(), BODY.end()));
}

shell::HttpResponse build_response(std::uint16_t status, std::vector<shell::Header> headers,
                                   std::vector<std::uint8_t> body) {
  for (const auto& [name, value] : headers) {
    // One bad name or value drops every header and the body.
    if (!valid_header_name(name) || !valid_header_value(value)) return shell::HttpResponse{500, {}, {}};
  }
  return shell::HttpResponse{status, std::move(headers), std::move(body)};
}

}  // namespace orvane::assets
