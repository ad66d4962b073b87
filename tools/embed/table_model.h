// What the generator knows about one folder before it writes the table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvane::embed {

// One distinct file content; files with equal bytes share a stream.
struct Stream {
  std::string content;
  std::vector<std::uint8_t> compressed;
};

struct Entry {
  std::string path;  // "/" + path relative to the folder, "/" between folders
  std::size_t stream = 0;
};

struct TableModel {
  std::vector<Entry> files;  // sorted by path
  std::vector<Stream> streams;
  std::vector<std::string> script_hashes;                                            // sorted by text
  std::vector<std::pair<std::string, std::vector<std::string>>> page_script_hashes;  // sorted by path
};

// Reads every regular file below `folder` and computes the script hashes.
Result<TableModel> collect_folder(const std::filesystem::path& folder);

// Compresses every stream with Brotli (22-bit window) at `quality`, spreading
// the streams over the machine's processors.
Status compress_streams(TableModel& model, int quality);

// Writes <out>/streams/<n>.br, <out>/<name>.S and <out>/<name>.cc. `symbol_prefix`
// keeps the assembler symbols of different tables apart.
Status write_table(const TableModel& model, const std::filesystem::path& out, const std::string& name,
                   const std::string& symbol_prefix);

}  // namespace orvane::embed
