// The table of front-end files compiled into the executable.
//
// Every file is stored as its own Brotli stream in read-only data, keyed by its
// absolute path ("/native/setup.html"). The record only points into that static
// data: it owns nothing, is freely copied and may be read from any thread. The
// build generates one table per embedded folder (tools/embed); start-up takes it
// from `compiled_in_table()`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_assets.h"

namespace orvane::embedded {

struct EmbeddedFile {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
};

struct PageScripts {
  std::string_view path;
  std::span<const std::string_view> hashes;  // inline scripts, in document order
};

// Lookup keys are matched byte for byte. `embedded_files` and
// `page_script_hashes` must be sorted by path (byte order) without duplicates;
// the generator guarantees it, hand-built tables must keep it.
class EmbeddedAssetTable final : public shell::EmbeddedAssets {
 public:
  EmbeddedAssetTable() = default;
  EmbeddedAssetTable(std::span<const EmbeddedFile> files, std::span<const std::string_view> script_hashes,
                     std::span<const PageScripts> page_script_hashes)
      : embedded_files(files), script_hashes(script_hashes), page_script_hashes(page_script_hashes) {}

  std::span<const EmbeddedFile> embedded_files;
  // One "'sha256-…'" text per embedded ".js" file, sorted by text.
  std::span<const std::string_view> script_hashes;
  // One entry per embedded ".html" file, also when its list is empty.
  std::span<const PageScripts> page_script_hashes;

  // Does nothing: the table needs no set-up.
  void prepare_assets(shell::AppHandle& app) const override;
  // Decodes the stream anew on every call; nothing is cached.
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const override;
  std::vector<std::string_view> script_hashes_for(std::string_view html_path) const override;

  // The stored (compressed) entry for exactly `path`, if any.
  const EmbeddedFile* find_entry(std::string_view path) const;
};

// Decodes one complete Brotli stream; none when it is invalid, ends early or
// is followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream);

// The table of the front end linked into this executable. Defined by the
// generated code of exactly one `orvane_embed_folder` library per executable.
EmbeddedAssetTable compiled_in_table();

}  // namespace orvane::embedded
