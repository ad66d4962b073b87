/*
 * Builds Debian package bytes as an ar archive with just a debian-binary member and a data.tar
 * member. The member names can carry GNU-style trailing slashes.
 */
#include "support/installer_bytes.h"

namespace orvane::testing {
namespace {

// Cuts or pads the value to the width with spaces; for example, "0" at width 6 becomes "0"
// followed by five spaces.
std::string field(std::string_view value, std::size_t width) {
  std::string out(value.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string ar_member(std::string_view name, std::string_view content) {
  std::string member = field(name, 16) + field("0", 12) + field("0", 6) + field("0", 6) + field("100644", 8) +
                       field(std::to_string(content.size()), 10) + "`\n" + std::string(content);
  // An odd-sized content gets a newline pad, so the next member starts at an even offset.
  if (content.size() % 2 != 0) member += '\n';
  return member;
}

}  // namespace

std::string debian_package_bytes(std::string_view payload, bool gnu_names) {
  const std::string slash = gnu_names ? "/" : "";
  return "!<arch>\n" + ar_member("debian-binary" + slash, "2.0\n") + ar_member("data.tar" + slash, payload);
}

}  // namespace orvane::testing
