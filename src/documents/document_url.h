// URL parsing with the results of the WHATWG URL standard for what document
// naming and downloads read from a URL: scheme, host and path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::documents {

struct DocumentUrl {
  std::string href;    // the serialised URL, as the standard writes it; requests go to it
  std::string scheme;  // lower case, without the ':'
  std::string host;    // empty when the URL has none; lower case for special schemes
  // The serialised path, percent-encoded, dot segments resolved. For a URL
  // without a hierarchical path (such as "mailto:a@b.c") it is the opaque
  // path and `opaque_path` is set.
  std::string path;
  bool opaque_path = false;
};

// Parses an absolute URL. The error text names the parser's reason, such as
// "relative URL without a base" for a text without a scheme.
Result<DocumentUrl> parse_document_url(std::string_view text);

// The last segment of the URL's path (empty when the path ends with "/"),
// percent-decoded with invalid UTF-8 replaced by U+FFFD; none for an opaque
// path.
std::optional<std::string> url_last_path_segment(const DocumentUrl& url);

}  // namespace orvane::documents
