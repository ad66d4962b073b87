/*
 * Turns a verified download into a started installer. seal_download runs right after the download:
 * a Debian package takes its final name, then the file is sealed. hand_over_installer runs after
 * the signature check. It detects the kind again and, for a ZIP archive, extracts the first .deb
 * into a new sealed file and drops the archive's name. It then confirms that the chosen file is
 * unchanged, opens it through the HandOver's open, keeps the folder and calls exit.
 */
#include "updater/installer_launch.h"

#include <unistd.h>
#include <zip.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <spdlog/spdlog.h>

#include "updater/desktop_launch.h"
#include "updater/installer_kind.h"

namespace orvane::updater {
namespace {

// Only ASCII capitals are lowered in the name, so the suffix must already be lowercase;
// "Setup.DEB" matches ".deb".
bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Reads at most 24 bytes from offset 0; a shorter file passes only the bytes read, so a file under
// 4 bytes fits neither kind.
Result<InstallerKind> kind_of(const InstallerFile& file) {
  std::array<std::uint8_t, INSTALLER_HEAD_BYTES> head{};
  Result<std::size_t> read = file.read_at(0, head);
  if (!read) return Error{read.error()};
  return detect_installer_kind(std::span(head.data(), *read));
}

std::string zip_code_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Copies the first ".deb" entry of the archive, read through its descriptor,
// into a new file of the folder.
Result<InstallerFile> package_from_archive(DownloadFolder& folder, const InstallerFile& archive,
                                           std::string_view version) {
  // The duplicate is handed to libzip, which closes it with the archive, while the InstallerFile
  // keeps its own descriptor.
  const int fd = ::dup(archive.fd());
  if (fd < 0) return make_error("could not read the archive");
  int code = 0;
  zip_t* opened = zip_fdopen(fd, ZIP_RDONLY, &code);
  if (opened == nullptr) {
    ::close(fd);
    return make_error(zip_code_text(code));
  }
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(opened, zip_discard);
  std::optional<zip_uint64_t> entry;
  const zip_int64_t count = zip_get_num_entries(opened, 0);
  // Stops at the first name ending in ".deb", in the archive's entry order.
  for (zip_int64_t index = 0; index < count && !entry; ++index) {
    const char* name = zip_get_name(opened, static_cast<zip_uint64_t>(index), 0);
    if (name == nullptr) return make_error(zip_strerror(opened));
    if (ends_with_ignoring_case(name, ".deb")) entry = static_cast<zip_uint64_t>(index);
  }
  if (!entry) return make_error("binary for the current target not found in the archive");

  Result<InstallerFile> package = folder.create_file(package_file_name(version));
  if (!package) return package;
  zip_file_t* content = zip_fopen_index(opened, *entry, 0);
  if (content == nullptr) return make_error(zip_strerror(opened));
  std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
  zip_int64_t read = 0;
  Status written;
  // Copies in 64 KiB pieces until the entry ends, a read returns a negative count or an append
  // fails; the read error's text is taken before zip_fclose.
  while (written && (read = zip_fread(content, buffer.data(), buffer.size())) > 0) {
    written = package->append(std::span(buffer.data(), static_cast<std::size_t>(read)));
  }
  const std::string failure = read < 0 ? zip_file_strerror(content) : "";
  zip_fclose(content);
  if (!written) return Error{written.error()};
  if (read < 0) return make_error(failure);
  return package;
}

}  // namespace

HandOver desktop_hand_over(std::filesystem::path data_dir) {
  HandOver hand_over;
  hand_over.open = open_with_default_application;
  // Ends at once: other threads are still running, so static destructors
  // must not run under them; buffered output is flushed by hand first.
  hand_over.exit = [](int status) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::fflush(nullptr);
    std::_Exit(status);
  };
  hand_over.data_dir = std::move(data_dir);
  return hand_over;
}

std::string package_file_name(std::string_view version) { return "orvane-" + std::string(version) + ".deb"; }

Status seal_download(DownloadFolder& folder, InstallerFile& download, std::string_view version) {
  Result<InstallerKind> kind = kind_of(download);
  // A failed kind check is not an error here: the file is sealed under its download name, and
  // hand_over_installer detects the kind again.
  if (kind && *kind == InstallerKind::kDebianPackage) {
    if (Status renamed = folder.rename(download, package_file_name(version)); !renamed) return renamed;
  }
  return download.seal();
}

Status hand_over_installer(DownloadFolder& folder, InstallerFile& download, std::string_view version,
                           const HandOver& hand_over) {
  Result<InstallerKind> kind = kind_of(download);
  if (!kind) return Error{kind.error()};
  InstallerFile* package = &download;
  std::optional<InstallerFile> extracted;
  if (*kind == InstallerKind::kArchive) {
    Result<InstallerFile> inner = package_from_archive(folder, download, version);
    if (!inner) return Error{inner.error()};
    extracted.emplace(std::move(*inner));
    Result<InstallerKind> inner_kind = kind_of(*extracted);
    if (!inner_kind) return Error{inner_kind.error()};
    // The extracted file is judged by its own first bytes, so an entry named ".deb" that is not an
    // ar Debian package is refused.
    if (*inner_kind != InstallerKind::kDebianPackage) return make_error("invalid updater binary format");
    if (Status sealed = extracted->seal(); !sealed) return sealed;
    // The archive's name is dropped only after the package is sealed; the archive's descriptor
    // stays open in download.
    folder.remove(download);
    package = &*extracted;
  }
  // Checked by path right before opening, since the handler receives only the path, not the
  // descriptor whose bytes were verified.
  if (Status same = package->confirm_unchanged(); !same) return same;
  if (Status opened = hand_over.open(package->path(), DEBIAN_PACKAGE_MEDIA_TYPE); !opened) return opened;
  // keep comes only after a successful open, so the folder outlives this process for the handler;
  // when open fails, the folder's destructor removes it.
  folder.keep();
  hand_over.exit(0);
  return {};
}

}  // namespace orvane::updater
