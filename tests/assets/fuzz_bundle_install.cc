// libFuzzer target: any bytes as a downloaded bundle, installed end to end
// into a store folder of its own. Whatever the archive holds, nothing may be
// written outside the store's staging and versions folders, an installed
// version folder holds only plain folders and files below it, with
// index.html at its top, and a bundle whose stored names hide a NUL or hold a
// ".." part is never installed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <system_error>

#include "assets/bundle_install.h"
#include "assets/zip_raw_names.h"

namespace {

namespace fs = std::filesystem;

const fs::path& sandbox() {
  static const fs::path path = [] {
    std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-bundle-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return path;
}

bool has_parent_part(const std::string& name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Everything below `dir`, relative, links and special files refused.
std::set<std::string> entries_below(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const auto status = entry.symlink_status();
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) std::abort();
    found.insert(fs::relative(entry.path(), dir).generic_string());
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = sandbox() / "store";
  const fs::path outside = sandbox() / "outside";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::remove_all(outside, ignored);
  fs::create_directories(root / "versions");
  fs::create_directories(outside);

  const std::span<const std::uint8_t> bundle(data, size);
  auto installed = orvane::assets::install_asset_bundle(root, 7, bundle);

  // Only the store's own folders may have been touched.
  if (!fs::is_empty(outside)) std::abort();
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name != "versions" && name != "staging") std::abort();
  }
  if (fs::exists(root / "staging")) (void)entries_below(root / "staging");

  if (installed.ok()) {
    if (*installed != "versions/7") std::abort();
    const fs::path version = root / "versions" / "7";
    if (!fs::is_regular_file(fs::symlink_status(version / "index.html"))) std::abort();
    (void)entries_below(version);
    // The stored names must be known and safe for the bundle to be taken.
    auto names = orvane::assets::zip_raw_entry_names(bundle);
    if (!names) std::abort();
    for (const auto& name : *names) {
      if (name.find('\0') != std::string::npos || has_parent_part(name)) std::abort();
    }
  }
  return 0;
}
