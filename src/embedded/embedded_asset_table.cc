/*
 * Answers the asset lookups from the table's static spans without copying the stored bytes. Every
 * path lookup goes through one binary search, which needs its entries sorted by path in byte
 * order. find_asset decodes the matched Brotli stream, and script_hashes_for joins the shared
 * script hashes with one page's own.
 */
#include "embedded/embedded_asset_table.h"

#include <algorithm>

namespace orvane::embedded {

namespace {

// Binary search over a span sorted by `path`.
template <typename Entry>
const Entry* find_by_path(std::span<const Entry> entries, std::string_view path) {
  auto it = std::lower_bound(entries.begin(), entries.end(), path,
                             [](const Entry& entry, std::string_view key) { return entry.path < key; });
  // lower_bound also stops at the next larger path (key "/a" lands on "/a.js"), so only an exact
  // match counts as found.
  if (it == entries.end() || it->path != path) return nullptr;
  return &*it;
}

}  // namespace

void EmbeddedAssetTable::prepare_assets(shell::AppHandle&) const {}

const EmbeddedFile* EmbeddedAssetTable::find_entry(std::string_view path) const {
  return find_by_path(embedded_files, path);
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::find_asset(std::string_view path) const {
  const EmbeddedFile* entry = find_entry(path);
  if (entry == nullptr) return std::nullopt;
  return decode_brotli_stream(entry->compressed);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetTable::list_assets() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(embedded_files.size());
  for (const EmbeddedFile& file : embedded_files) out.emplace_back(file.path, file.compressed);
  return out;
}

std::vector<std::string_view> EmbeddedAssetTable::script_hashes_for(std::string_view html_path) const {
  // The shared hashes come first; an HTML path with no page entry gets only those.
  std::vector<std::string_view> out(script_hashes.begin(), script_hashes.end());
  if (const PageScripts* page = find_by_path(page_script_hashes, html_path)) {
    out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  }
  return out;
}

}  // namespace orvane::embedded
