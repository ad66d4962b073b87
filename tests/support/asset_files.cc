/*
 * Helpers that write and read whole files in binary mode, and that build a minimal pack folder
 * holding just an index.html. Write failures throw; read failures return nullopt.
 */
#include "support/asset_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvane::testing {

void write_text_file(const std::filesystem::path& path, std::string_view content) {
  // Parent folders are made first, so a deep path in a fresh store can be written.
  std::filesystem::create_directories(path.parent_path());
  // Truncation overwrites an existing file completely.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("could not write " + path.string());
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path make_pack(const std::filesystem::path& store_root, std::string_view dir) {
  std::filesystem::path folder = store_root / dir;
  // In an existing folder, this replaces any index.html that is already there.
  write_text_file(folder / "index.html", "<!doctype html>");
  return folder;
}

}  // namespace orvane::testing
