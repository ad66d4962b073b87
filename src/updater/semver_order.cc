/*
 * Orders semantic versions by precedence: the three numbers numerically, then the pre-release
 * strings compared identifier by identifier; build metadata is never read.
 */
#include "updater/semver_order.h"

#include <string_view>
#include <vector>

namespace orvane::updater {
namespace {

// Always yields at least one element; "" gives a single empty identifier.
std::vector<std::string_view> identifiers(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool numeric(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = numeric(a), b_num = numeric(b);
  if (a_num && b_num) {
    // No leading zeros: the longer number is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  // Non-numeric identifiers compare byte by byte, so upper case sorts first: "Beta" is below
  // "alpha".
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return std::strong_ordering::equal;
    // An empty string means no pre-release, which ranks above any: "1.0.0" is above "1.0.0-rc.1".
    return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const auto left = identifiers(a), right = identifiers(b);
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (auto order = compare_identifier(left[i], right[i]); order != 0) return order;
  }
  // "rc" is below "rc.1" once the shared identifiers tie.
  return left.size() <=> right.size();
}

}  // namespace

std::strong_ordering compare_semver(const shell::SemVer& a, const shell::SemVer& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  return compare_pre_release(a.pre_release, b.pre_release);
}

}  // namespace orvane::updater
