#include "assets/relative_path.h"

namespace orvane::assets {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_drive_prefix(std::string_view component) {
  return component.size() >= 2 && component[1] == ':' &&
         ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

}  // namespace

std::optional<std::filesystem::path> sanitize_relative_path(std::string_view relative) {
  // A leading separator is a root (or, doubled, a share prefix).
  if (relative.empty() || is_separator(relative.front())) return std::nullopt;
  // A NUL would cut the path short when it reaches the system.
  if (relative.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path result;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    const std::string_view component = relative.substr(start, end - start);
    // A drive prefix can only stand at the very beginning.
    if (start == 0 && is_drive_prefix(component)) return std::nullopt;
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") return std::nullopt;
    result /= std::string(component);
  }
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<std::string> version_dir_name(std::string_view dir) {
  std::optional<std::filesystem::path> path = sanitize_relative_path(dir);
  if (!path) return std::nullopt;
  return path->filename().string();
}

}  // namespace orvane::assets
