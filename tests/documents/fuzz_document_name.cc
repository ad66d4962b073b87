// libFuzzer target: a document URL and a requested name from the page (the
// input's first line is the URL, the rest, when there is a line break, the
// name). An allowed host is the one the request goes to: the parsed URL's
// text reads back to it, and libcurl reads it too; a sanitised
// name is one safe component of the documents folder, whatever was asked;
// the free path and the temporary path stay in that folder.
#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <utf8.h>

#include "common/utf8_lossy.h"
#include "documents/document_hosts.h"
#include "documents/document_name.h"
#include "documents/document_paths.h"
#include "documents/document_url.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane::documents;

// A documents folder where "report.pdf" and "report (2).pdf" are taken.
const fs::path& folder() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-documents-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::ofstream(fs::path(pattern) / "report.pdf") << "1";
    std::ofstream(fs::path(pattern) / "report (2).pdf") << "2";
    return fs::path(pattern);
  }();
  return path;
}

bool is_valid_utf8(std::string_view text) { return orvane::replace_invalid_utf8(text) == text; }

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The host as libcurl, which makes the request, reads it from the URL text.
std::string curl_host(const std::string& href) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  char* host = nullptr;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, href.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
    return "(none)";
  std::string text(host);
  curl_free(host);
  return text;
}

void check_name(const std::string& name) {
  if (name.empty() || !is_valid_utf8(name)) std::abort();
  for (unsigned char c : name) {
    if (c < 0x20 || std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) != std::string_view::npos) std::abort();
  }
  const std::u32string chars = utf8::utf8to32(name);
  // Trimmed before its end dots go, so white space may stand first ("..%20x" gives " x"); dots never do.
  if (chars.front() == U'.' || chars.back() == U'.') std::abort();
  // Longer than the limit only when the extension alone is: one stem character is kept.
  if (chars.size() > MAX_DOCUMENT_NAME_CHARS && chars.find(U'.') != 1) std::abort();

  const fs::path joined = folder() / name;
  if (joined.parent_path() != folder() || joined.filename() != name) std::abort();
  const fs::path free = unique_document_path(folder(), name);
  if (free.parent_path() != folder()) std::abort();
  // With " (9999)" added the name still fits the file system.
  if (name.size() > MAX_DOCUMENT_NAME_BYTES) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string_view url_text = input.substr(0, line_end);
  std::optional<std::string_view> requested;
  if (line_end != std::string_view::npos) requested = input.substr(line_end + 1);

  // A download: the page's URL, and its name when one is given.
  if (auto url = parse_document_url(url_text)) {
    if (url->scheme.empty()) std::abort();
    // The allow list judges `host`; a request (http or https only) goes to
    // the host libcurl reads from `href`, which must be the same one.
    if (find_document_host(url->host) && (url->scheme == "http" || url->scheme == "https")) {
      auto again = parse_document_url(url->href);
      if (!again || again->host != url->host || again->scheme != url->scheme) std::abort();
      if (lower(curl_host(url->href)) != url->host) std::abort();
    }
    if (auto segment = url_last_path_segment(*url); segment && !is_valid_utf8(*segment)) std::abort();
    check_name(sanitize_document_name(requested, *url));
  }

  // A save: the requested name on the product host's naming URL.
  const std::string name(requested.value_or(url_text));
  const std::string naming = "https://" + std::string(DOCUMENT_PRODUCT_HOST) + "/document/" + name;
  if (auto url = parse_document_url(naming)) check_name(sanitize_document_name(name, *url));
  return 0;
}
