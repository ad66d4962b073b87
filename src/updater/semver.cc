/*
 * Parses and formats strict semantic versions. parse_semver peels the text from the right:
 * everything after the first "+" is build metadata, then everything after the first "-" in what
 * remains is the pre-release, then exactly three dot-separated numbers form the core. Each part is
 * validated as it is split off, and every error quotes the whole input.
 */
#include "updater/semver.h"

#include <charconv>
#include <cstdint>

namespace orvane::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Rejects empty or non-digit parts, leading zeros such as "01" (a lone "0" passes), and numbers
// above the uint64 range, which from_chars reports as out of range.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view text) {
  if (part.empty() || !all_digits(part)) {
    return make_error("invalid version `" + std::string(text) + "`: expected a number, found `" + std::string(part) +
                      "`");
  }
  if (part.size() > 1 && part.front() == '0') {
    return make_error("invalid version `" + std::string(text) + "`: leading zero in `" + std::string(part) + "`");
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) {
    return make_error("invalid version `" + std::string(text) + "`: number `" + std::string(part) +
                      "` is out of range");
  }
  return value;
}

// Pre-release identifiers must not be numeric with a leading zero; build
// identifiers may be.
Status check_identifiers(std::string_view part, bool numeric_zero_rule, std::string_view text) {
  // Walks the dot-separated identifiers; "a..b", a leading or trailing dot, or an empty part gives
  // an empty-identifier error.
  std::size_t start = 0;
  while (true) {
    std::size_t dot = part.find('.', start);
    std::string_view id = part.substr(start, dot == std::string_view::npos ? part.npos : dot - start);
    if (id.empty()) {
      return make_error("invalid version `" + std::string(text) + "`: empty identifier");
    }
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return make_error("invalid version `" + std::string(text) + "`: unexpected character `" + std::string(1, c) +
                          "`");
      }
    }
    // With the rule on, "rc.01" fails while "rc.0" and "rc.0a" pass; build metadata such as
    // "build.01" is allowed.
    if (numeric_zero_rule && id.size() > 1 && id.front() == '0' && all_digits(id)) {
      return make_error("invalid version `" + std::string(text) + "`: leading zero in `" + std::string(id) + "`");
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

Result<shell::SemVer> parse_semver(std::string_view text) {
  shell::SemVer version;
  std::string_view rest = text;

  // Splitting at "+" first keeps a hyphen inside build metadata from being read as a pre-release:
  // "1.2.0-rc.1+b-7" gives build "b-7", pre-release "rc.1" and core "1.2.0".
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (auto checked = check_identifiers(build, false, text); !checked) return Error{checked.error()};
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (auto checked = check_identifiers(pre, true, text); !checked) return Error{checked.error()};
    version.pre_release = std::string(pre);
    rest = rest.substr(0, dash);
  }

  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    bool last = i == 2;
    if (last != (dot == std::string_view::npos)) {
      return make_error("invalid version `" + std::string(text) + "`: expected exactly three numbers separated by `.`");
    }
    auto number = parse_number(rest.substr(0, dot), text);
    if (!number) return Error{number.error()};
    *fields[i] = *number;
    if (!last) rest = rest.substr(dot + 1);
  }
  return version;
}

std::string format_semver(const shell::SemVer& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  // Empty parts are left out, so formatting a version from parse_semver gives back the text it was
  // parsed from.
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace orvane::updater
