/*
 * Checks the syntax of a window-label glob without matching anything. It walks the pattern once,
 * skipping the character after each backslash and the body of each bracket class, and reports the
 * first structural error it meets.
 */
#include "glob_pattern.h"

#include <string>

namespace orvane::config {

Status check_glob_pattern(std::string_view pattern) {
  auto invalid = [&](std::string_view why) {
    return make_error("invalid window pattern `" + std::string(pattern) + "`: " + std::string(why));
  };
  if (pattern.empty()) return invalid("empty pattern");
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\') {
      if (++i == pattern.size()) return invalid("dangling escape");
    } else if (c == '[') {
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) ++j;
      // A "]" right after the opening (or its negation) is a member, not the end.
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') ++j;
      if (j == pattern.size()) return invalid("unclosed character class");
      // i lands on the closing bracket and the loop's increment steps past it; e.g. "[!]x]" gives
      // j = 4 with i ending on the last character.
      i = j;
    }
  }
  return {};
}

}  // namespace orvane::config
