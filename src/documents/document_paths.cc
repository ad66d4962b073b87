/*
 * Path helpers for document naming: splitting off a path's last component, finding a file name's
 * extension and stem, building the candidate names of the free-name search, and bounding temporary
 * entry names to 255 bytes. unique_document_path asks document_name_candidate for each index in
 * turn and probes it with is_free. It creates nothing, so its answer only holds at the moment of
 * the probe.
 */
#include "documents/document_paths.h"

#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <system_error>

namespace orvane::documents {
namespace {

struct SplitPath {
  std::string_view parent;  // everything before the last component
  std::string_view last;    // the last component, possibly "." or ".."
};

// Drops trailing separators and "." components after the first, then splits
// off the last component.
SplitPath split_last_component(std::string_view path) {
  // "a/b//./" loses its final "/", then "/.", then the extra "/", giving parent "a/" and last "b".
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
      if (path.empty()) return {"/", ""};  // "/." is the root alone
      continue;
    }
    break;
  }
  // Also reached by "///", which the separator loop reduces to "/".
  if (path == "/") return {"/", ""};
  auto slash = path.rfind('/');
  // With no separator, the whole path is the last component and the parent is empty.
  if (slash == std::string_view::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Joins texts with append rather than operator+, which makes GCC 12 warn
// falsely (-Wrestrict) at -O2.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out.append(part);
  return out;
}

bool is_free(const std::filesystem::path& candidate) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling symbolic link counts as taken.
  auto status = std::filesystem::symlink_status(candidate, ec);
  // An entry whose attributes cannot be read counts as free.
  return ec || status.type() == std::filesystem::file_type::not_found;
}

}  // namespace

std::optional<std::string> path_file_name(std::string_view path) {
  auto last = split_last_component(path).last;
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

std::optional<std::string> file_name_extension(std::string_view file_name) {
  // For "..", the last dot is at index 1, which would otherwise give an empty extension.
  if (file_name == "..") return std::nullopt;
  auto dot = file_name.rfind('.');
  // A dot at index 0 starts a hidden name such as ".profile", not an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(file_name.substr(dot + 1));
}

std::string file_name_stem(std::string_view file_name) {
  if (!file_name_extension(file_name)) return std::string(file_name);
  return std::string(file_name.substr(0, file_name.rfind('.')));
}

std::string document_name_candidate(std::string_view name, int index) {
  if (index <= 1) return std::string(name);
  auto file_name = path_file_name(name);
  // "report.pdf" at index 3 gives "report (3).pdf"; a name with no file name, such as "..", uses
  // the stem "document" and no extension.
  std::string stem = file_name ? file_name_stem(*file_name) : std::string(DOCUMENT_FALLBACK_NAME);
  auto extension = file_name ? file_name_extension(*file_name) : std::nullopt;
  std::string ext = extension ? concat({".", *extension}) : std::string();
  if (index >= LAST_NAME_INDEX) return concat({stem, "-", std::to_string(::getpid()), ext});
  return concat({stem, " (", std::to_string(index), ")", ext});
}

std::filesystem::path unique_document_path(const std::filesystem::path& folder, std::string_view name) {
  auto first = folder / std::filesystem::path(std::string(name));
  if (is_free(first)) return first;
  // Up to 9998 numbered probes follow the first; the identifier name after them is returned
  // without a probe.
  for (int index = FIRST_NUMBERED_NAME; index <= LAST_NUMBERED_NAME; ++index) {
    auto candidate = folder / document_name_candidate(name, index);
    if (is_free(candidate)) return candidate;
  }
  return folder / document_name_candidate(name, LAST_NAME_INDEX);
}

std::string temporary_entry_name(std::string_view name, std::string_view unique) {
  constexpr std::string_view SUFFIX = ".part";
  // The 2 counts the leading "." and the "." before `unique`; a 16-byte `unique` leaves 232 bytes
  // for the name.
  const std::size_t room = MAX_FILE_NAME_BYTES - 2 - unique.size() - SUFFIX.size();
  std::size_t keep = std::min(name.size(), room);
  // Back off to the start of a character.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return concat({".", name.substr(0, keep), ".", unique, SUFFIX});
}

}  // namespace orvane::documents
