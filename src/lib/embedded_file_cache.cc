/*
 * Keeps decoded embedded files in a list ordered by last use, bounded by their total decoded
 * bytes, with a map from path to list position for lookups. A View answers from the cache first;
 * only a view allowed to decode asks the table, then stores the result through keep. The set of
 * paths is built once at construction, so an unknown path is refused without taking the lock.
 */
#include "lib/embedded_file_cache.h"

namespace orvane::lib {
namespace {

std::unordered_set<std::string> paths_of(const shell::EmbeddedAssets& assets) {
  std::unordered_set<std::string> paths;
  for (const auto& [path, compressed] : assets.list_assets()) paths.emplace(path);
  return paths;
}

}  // namespace

EmbeddedFileCache::EmbeddedFileCache(std::shared_ptr<const shell::EmbeddedAssets> assets, std::size_t capacity)
    : assets_(std::move(assets)), capacity_(capacity), paths_(paths_of(*assets_)) {}

std::optional<std::vector<std::uint8_t>> EmbeddedFileCache::View::find_asset(std::string_view path) const {
  const std::string key(path);
  // An unknown path returns none before the cache or missed_ is touched, so missed() is set only
  // for files the table holds.
  if (!cache_.paths_.contains(key)) return std::nullopt;
  if (Bytes bytes = cache_.held(key)) return *bytes;
  if (!may_decode_) {
    missed_ = true;
    return std::nullopt;
  }
  auto decoded = cache_.assets_->find_asset(path);
  if (!decoded) return std::nullopt;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*decoded));
  cache_.keep(key, bytes);
  return *bytes;
}

std::size_t EmbeddedFileCache::held_bytes() const {
  std::lock_guard lock(mutex_);
  return held_bytes_;
}

EmbeddedFileCache::Bytes EmbeddedFileCache::held(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto found = by_path_.find(path);
  if (found == by_path_.end()) return nullptr;
  // Moving a hit to the front keeps recent_ in order of use, so eviction from the back removes the
  // least recently served file.
  recent_.splice(recent_.begin(), recent_, found->second);
  return found->second->bytes;
}

void EmbeddedFileCache::keep(const std::string& path, Bytes bytes) {
  const std::size_t size = bytes->size();
  // An oversized file is still returned to the caller but never stored; this also means the
  // eviction loop below ends before recent_ is empty.
  if (size > capacity_) return;
  std::lock_guard lock(mutex_);
  if (by_path_.contains(path)) return;  // decoded meanwhile for another request
  while (held_bytes_ + size > capacity_) {
    held_bytes_ -= recent_.back().bytes->size();
    by_path_.erase(recent_.back().path);
    recent_.pop_back();
  }
  recent_.push_front(Entry{path, std::move(bytes)});
  by_path_.emplace(path, recent_.begin());
  held_bytes_ += size;
}

}  // namespace orvane::lib
