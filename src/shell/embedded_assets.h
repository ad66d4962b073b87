// The shell's view of the front-end files compiled into the executable.
// Implementations are immutable and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::shell {

class AppHandle;

class EmbeddedAssets {
 public:
  virtual ~EmbeddedAssets() = default;

  virtual void prepare_assets(AppHandle& app) const = 0;
  // Decoded bytes of the file stored under exactly `path`; none when absent
  // or when its stream does not decode.
  virtual std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) const = 0;
  // Every entry as (path, compressed bytes), in the table's own order.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const = 0;
  // Script hashes for the CSP of an HTML page: the global list, then the page's own.
  virtual std::vector<std::string_view> script_hashes_for(std::string_view html_path) const = 0;
};

}  // namespace orvane::shell
