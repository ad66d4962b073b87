// Decoded embedded files kept between requests of the scheme handler, so that
// serving a file again costs a copy instead of a Brotli decode.
//
// Bounded by the decoded bytes it holds (EMBEDDED_CACHE_BYTES): when a new
// file would pass the bound, the least recently served files leave first, and
// a file larger than the whole bound is never kept. It starts empty and fills
// only with files that are requested. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "shell/embedded_assets.h"

namespace orvane::lib {

// Room for the whole embedded front end several times over.
inline constexpr std::size_t EMBEDDED_CACHE_BYTES = std::size_t{16} << 20;

class EmbeddedFileCache {
 public:
  explicit EmbeddedFileCache(std::shared_ptr<const shell::EmbeddedAssets> assets,
                             std::size_t capacity = EMBEDDED_CACHE_BYTES);

  // The table seen through the cache. A view that may not decode answers a
  // file that the table holds but the cache does not with none, and records
  // that it did (missed()): its caller then has to ask again where decoding
  // is allowed.
  class View final : public shell::EmbeddedAssets {
   public:
    View(EmbeddedFileCache& cache, bool may_decode) : cache_(cache), may_decode_(may_decode) {}

    void prepare_assets(shell::AppHandle& app) const override { cache_.assets_->prepare_assets(app); }
    std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) const override;
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const override {
      return cache_.assets_->list_assets();
    }
    std::vector<std::string_view> script_hashes_for(std::string_view html_path) const override {
      return cache_.assets_->script_hashes_for(html_path);
    }

    bool missed() const { return missed_; }

   private:
    EmbeddedFileCache& cache_;
    bool may_decode_;
    mutable bool missed_ = false;
  };

  // Decoded bytes held now, for tests and measurements.
  std::size_t held_bytes() const;

 private:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  struct Entry {
    std::string path;
    Bytes bytes;
  };

  Bytes held(const std::string& path);
  void keep(const std::string& path, Bytes bytes);

  const std::shared_ptr<const shell::EmbeddedAssets> assets_;
  const std::size_t capacity_;
  const std::unordered_set<std::string> paths_;  // every path the table holds

  mutable std::mutex mutex_;
  std::list<Entry> recent_;  // most recently served first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_path_;
  std::size_t held_bytes_ = 0;
};

}  // namespace orvane::lib
