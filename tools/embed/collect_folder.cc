/*
 * Builds a TableModel from every regular file under a folder, visiting them in the order of their
 * keys. Each key is "/" followed by the file's path relative to the folder, with forward slashes.
 * Files with identical bytes share one stream, which each entry refers to by index. A .js file
 * adds a hash of its whole content, and an .html file adds a list of hashes of its inline scripts.
 * Any listing, reading or hashing error ends the collection with an error.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>
#include <unordered_map>

#include "html_scripts.h"
#include "script_hash.h"
#include "table_model.h"

namespace orvane::embed {

namespace fs = std::filesystem;

namespace {

bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The buffer is sized from file_size and exactly that many bytes must arrive, so a file that
// shrinks meanwhile is an error; bytes added after sizing are not read.
Result<std::string> read_file(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) return make_error("could not read " + file.string());
  std::string content(size, '\0');
  in.read(content.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return make_error("could not read " + file.string());
  return content;
}

}  // namespace

Result<TableModel> collect_folder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return make_error("not a folder: " + folder.string());

  // Sorted by key, so the table's order does not depend on the file system.
  std::map<std::string, fs::path> files;
  // Directory symlinks are followed; the first iteration error ends the loop and is reported just
  // after it.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec), end;
       !ec && it != end; it.increment(ec)) {
    // An error from is_regular_file also lands in ec, ending the loop with a listing error.
    if (!it->is_regular_file(ec)) continue;
    // For example, folder/app/main.js gets the key "/app/main.js".
    files.emplace("/" + it->path().lexically_relative(folder).generic_string(), it->path());
  }
  if (ec) return make_error("could not list " + folder.string() + ": " + ec.message());

  TableModel model;
  std::unordered_map<std::string, std::size_t> stream_of_content;
  for (const auto& [key, file] : files) {
    Result<std::string> content = read_file(file);
    if (!content) return make_error(content.error());

    if (ends_with(key, ".js")) {
      Result<std::string> hash = script_hash(*content);
      if (!hash) return make_error(hash.error());
      model.script_hashes.push_back(std::move(*hash));
    }
    if (ends_with(key, ".html")) {
      std::vector<std::string> hashes;
      for (std::string_view script : inline_scripts(*content)) {
        Result<std::string> hash = script_hash(script);
        if (!hash) return make_error(hash.error());
        hashes.push_back(std::move(*hash));
      }
      model.page_script_hashes.emplace_back(key, std::move(hashes));
    }

    // The full content is the map key, so a second file with the same bytes finds the first one's
    // stream index and adds no new stream.
    auto [it, inserted] = stream_of_content.try_emplace(*content, model.streams.size());
    if (inserted) model.streams.push_back(Stream{std::move(*content), {}});
    model.files.push_back(Entry{key, it->second});
  }
  // Only the .js hashes are sorted; page hashes stay in the order of the file keys.
  std::sort(model.script_hashes.begin(), model.script_hashes.end());
  return model;
}

}  // namespace orvane::embed
