#include "assets/bundle_install.h"

#include <fcntl.h>
#include <zip.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "assets/file_io.h"
#include "assets/zip_raw_names.h"

namespace fs = std::filesystem;

namespace orvane::assets {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

Result<Archive> open_archive(std::span<const std::uint8_t> bundle) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = nullptr;
  if (bundle.empty()) {
    // libzip would open zero bytes as a new, empty archive; they are none.
    zip_error_set(&error, ZIP_ER_NOZIP, 0);
  } else {
    // The source reads the caller's buffer in place (freep = 0: not owned).
    zip_source_t* source = zip_source_buffer_create(bundle.data(), bundle.size(), 0, &error);
    archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr && source != nullptr) zip_source_free(source);
  }
  if (archive == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return make_error("invalid asset bundle: " + text);
  }
  zip_error_fini(&error);
  return Archive(archive);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

bool is_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Streams the entry into `target`, refusing content longer than it declared.
Status extract_entry(zip_file_t* entry, std::uint64_t declared, const fs::path& target, StoreDisk& disk) {
  // A name written twice in the archive is written anew; nothing in the fresh
  // staging folder is a link, and O_NOFOLLOW keeps it that way.
  FileHandle file = open_file(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (!file.is_open()) return make_error("could not write asset file: " + os_error_text(last_os_error()));
  char buffer[64 * 1024];
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t read = zip_fread(entry, buffer, sizeof buffer);
    if (read < 0) return make_error("could not extract asset file: " + std::string(zip_file_strerror(entry)));
    if (read == 0) break;
    written += static_cast<std::uint64_t>(read);
    if (written > declared) return make_error("could not extract asset file: entry is larger than its declared size");
    if (std::error_code error = disk.write(file.get(), std::string_view(buffer, static_cast<std::size_t>(read))))
      return make_error("could not extract asset file: " + os_error_text(error));
  }
  return {};
}

// Every file and folder written under `staging` reaches stable storage
// before the pack is published, so that after a power cut next.json never
// names a pack with empty or short files.
Status make_durable(const fs::path& staging, StoreDisk& disk) {
  FileHandle folder = open_file(staging, O_RDONLY | O_DIRECTORY);
  std::error_code error = folder.is_open() ? disk.sync_file_system(folder.get()) : last_os_error();
  if (error) return make_error("could not flush asset files to the disk: " + os_error_text(error));
  return {};
}

// Unpacks into the cleared `staging` folder and publishes it as `version`.
Status unpack_and_publish(const fs::path& staging, const fs::path& version, std::span<const std::uint8_t> bundle,
                          StoreDisk& disk) {
  std::error_code error;
  fs::create_directories(staging, error);
  if (error) return make_error("could not create staging directory: " + os_error_text(error));

  auto archive = open_archive(bundle);
  if (!archive) return make_error(archive.error());
  const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
  // libzip's names are C strings, which hide a NUL; the stored names show it.
  // An archive whose stored names cannot be read alike is not unpacked.
  const auto stored_names = zip_raw_entry_names(bundle);
  if (!stored_names || stored_names->size() != static_cast<std::uint64_t>(count))
    return make_error("invalid asset bundle: the entry names of the central directory cannot be read");
  std::uint64_t unpacked = 0;
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_t* za = archive->get();
    const zip_uint64_t i = static_cast<zip_uint64_t>(index);
    zip_stat_t stat;
    zip_stat_init(&stat);
    Entry entry(zip_stat_index(za, i, 0, &stat) == 0 ? zip_fopen_index(za, i, 0) : nullptr);
    if (!entry || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
      return make_error("could not read asset bundle entry: " + std::string(zip_strerror(za)));
    // Bundles are stored or deflated; libzip would read more methods.
    if (!(stat.valid & ZIP_STAT_COMP_METHOD) ||
        (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE))
      return make_error("could not read asset bundle entry: unsupported compression method");
    const std::string_view raw_name = stat.name;
    const bool hidden_nul = (*stored_names)[i].find('\0') != std::string::npos;
    auto safe = safe_entry_name(raw_name);
    if (!safe || hidden_nul) return make_error("asset bundle contains an unsafe path");
    const fs::path target = safe->empty() ? staging : staging / *safe;
    if (!raw_name.empty() && (raw_name.back() == '/' || raw_name.back() == '\\')) {
      fs::create_directories(target, error);
      if (error) return make_error("could not create asset directory: " + os_error_text(error));
      continue;
    }
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    unpacked = stat.size > limit - unpacked ? limit : unpacked + stat.size;
    if (unpacked > EXTRACT_LIMIT) return make_error("asset bundle is too large after extraction");
    fs::create_directories(target.parent_path(), error);
    if (error) return make_error("could not create asset directory: " + os_error_text(error));
    if (auto written = extract_entry(entry.get(), stat.size, target, disk); !written) return written;
  }

  if (!fs::is_regular_file(fs::symlink_status(staging / "index.html", error)))
    return make_error("asset bundle has no index.html");
  if (Status durable = make_durable(staging, disk); !durable) return durable;
  if (fs::exists(fs::symlink_status(version, error))) {
    fs::remove_all(version, error);
    if (error) return make_error("could not replace existing asset directory: " + os_error_text(error));
  }
  if (std::error_code renamed = disk.rename(staging, version))
    return make_error("could not activate downloaded asset directory: " + os_error_text(renamed));
  // The rename itself becomes durable with the folder that now holds the pack.
  if (std::error_code synced = sync_folder(disk, version.parent_path())) {
    remove_quietly(version);
    return make_error("could not flush asset files to the disk: " + os_error_text(synced));
  }
  return {};
}

}  // namespace

std::optional<std::string> safe_entry_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.empty()) return std::string();
  if (name.front() == '/' || name.front() == '\\' || is_drive_prefix(name)) return std::nullopt;
  std::string safe;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!safe.empty()) safe += '/';
      safe += part;
    }
    start = end + 1;
  }
  return safe;
}

Result<std::string> install_asset_bundle(const AssetStore& store, std::uint64_t generation,
                                         std::span<const std::uint8_t> bundle) {
  return install_asset_bundle(store.root(), generation, bundle, store.disk());
}

Result<std::string> install_asset_bundle(const fs::path& root, std::uint64_t generation,
                                         std::span<const std::uint8_t> bundle, StoreDisk& disk) {
  const std::string name = std::to_string(generation);
  const fs::path staging = root / STAGING_DIR / name;
  std::error_code error;
  if (fs::exists(fs::symlink_status(staging, error))) {
    fs::remove_all(staging, error);
    if (error) return make_error("could not clear staging directory: " + os_error_text(error));
  }
  // Whatever fails, the staging folder goes: a failed install never keeps
  // the space it took, which on a full disk would fail every later one.
  if (Status published = unpack_and_publish(staging, root / VERSIONS_DIR / name, bundle, disk); !published) {
    remove_quietly(staging);
    return Error{published.error()};
  }
  return "versions/" + name;
}

}  // namespace orvane::assets
