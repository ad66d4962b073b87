// libFuzzer target for the announced length of a download: any header value
// either gives no length or a number that reads back from its own digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documents/document_fetch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto length = orvane::documents::parse_content_length(text);
  if (!length) return 0;
  const std::string digits = std::to_string(*length);
  if (orvane::documents::parse_content_length(digits) != length) std::abort();
  // Only an optional plus sign and digits are accepted.
  const std::string_view unsigned_text = !text.empty() && text.front() == '+' ? text.substr(1) : text;
  if (unsigned_text.find_first_not_of("0123456789") != std::string_view::npos) std::abort();
  return 0;
}
