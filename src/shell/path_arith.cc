/*
 * Lexical POSIX path operations: normalize splits the text and applies "..", join and resolve
 * build a text and hand it to normalize, and dirname, basename and extname read from the end of
 * the path once trim_trailing has taken off its separators.
 */
#include "shell/path_arith.h"

namespace orvane::shell::path_arith {

namespace {

// The path without the separators at its end, unless it is only separators.
std::string_view trim_trailing(std::string_view path) {
  auto last = path.find_last_not_of('/');
  // A path of only separators ("///") keeps one "/", so the root stays the root.
  if (last == std::string_view::npos) return path.substr(0, path.empty() ? 0 : 1);
  return path.substr(0, last + 1);
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // Running up to size() inclusive reads the name after the last separator; a trailing "/" just
  // yields an empty name, which is skipped.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // A ".." cancels the name before it but never an earlier "..": "a/../../b" gives "../b",
      // while "/a/../../b" gives "/b".
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
        continue;
      }
      if (absolute) continue;  // nothing lies above the root
    }
    names.push_back(name);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += '/';
    out += names[i];
  }
  return out.empty() ? std::string(".") : out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  // A later absolute part does not reset the path: {"/a", "/b"} gives "/a//b", which normalises to
  // "/a/b".
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string path(cwd);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (is_absolute(part)) {
      path = part;
    } else {
      path += '/';
      path += part;
    }
  }
  // With cwd "/w" and parts {"a", "/b", "../c"}, the path becomes "/w/a", then "/b", then
  // "/b/../c", and normalises to "/c".
  return normalize(is_absolute(path) ? path : "/" + path);
}

std::string dirname(std::string_view path) {
  std::string_view trimmed = trim_trailing(path);
  auto slash = trimmed.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view head = trim_trailing(trimmed.substr(0, slash));
  // "/a/b/" gives "/a"; "/a" leaves an empty head, which gives "/".
  if (head.empty() || head == "/") return "/";
  return std::string(head);
}

std::string basename(std::string_view path, std::string_view suffix) {
  std::string_view trimmed = trim_trailing(path);
  if (trimmed == "/") return "";
  auto slash = trimmed.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  std::string name = basename(path);
  if (name == "..") return "";
  auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

}  // namespace orvane::shell::path_arith
