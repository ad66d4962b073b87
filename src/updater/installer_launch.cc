#include "updater/installer_launch.h"

#include <spawn.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <spdlog/spdlog.h>

extern char** environ;

namespace orvane::updater {
namespace {

bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

// The first ".exe" or ".msi" entry of the archive.
Result<std::vector<std::uint8_t>> installer_from_archive(const std::vector<std::uint8_t>& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return make_error(text);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return make_error(text);
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, decltype(&zip_discard)> owned(archive, zip_discard);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
      return make_error(zip_strerror(archive));
    }
    const std::string_view name = stat.name != nullptr ? stat.name : "";
    if (!ends_with_ignoring_case(name, ".exe") && !ends_with_ignoring_case(name, ".msi")) continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) return make_error(zip_strerror(archive));
    std::vector<std::uint8_t> content;
    std::uint8_t buffer[65536];
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) content.insert(content.end(), buffer, buffer + read);
    const bool failed = read < 0;
    std::string text = failed ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (failed) return make_error(text);
    return content;
  }
  return make_error("binary for the current target not found in the archive");
}

Result<std::filesystem::path> write_installer(const std::vector<std::uint8_t>& bytes, std::string_view extension,
                                              std::filesystem::path base) {
  if (base.empty()) {
    std::error_code error;
    base = std::filesystem::temp_directory_path(error);
    if (error) return make_error(error.message());
  }
  std::string folder = (base / "orvane-update-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return make_error(std::strerror(errno));
  const std::filesystem::path path = std::filesystem::path(folder) / ("installer" + std::string(extension));
  {
    std::ofstream out(path, std::ios::binary);
    if (!out) return make_error(std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return make_error("could not write the installer: " + path.filename().string());
  }
  if (::chmod(path.c_str(), 0700) != 0) return make_error(std::strerror(errno));
  return path;
}

}  // namespace

Result<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kCompoundFile[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') return InstallerKind::kExecutable;
  if (bytes.size() >= sizeof kCompoundFile && std::equal(std::begin(kCompoundFile), std::end(kCompoundFile), bytes.begin())) {
    return InstallerKind::kWindowsInstaller;
  }
  if (bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
      ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6) || (bytes[2] == 7 && bytes[3] == 8))) {
    return InstallerKind::kArchive;
  }
  return make_error("invalid updater binary format");
}

std::string start_failure_text(int error_number) {
  switch (error_number) {
    case ENOMEM:
    case EAGAIN:
      return "the system is out of memory or resources";
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case E2BIG:
      return std::strerror(error_number);
    case ETXTBSY:
      return "a sharing violation occurred";
    default:
      return "posix_spawn failed with code " + std::to_string(error_number);
  }
}

HandOver process_hand_over() {
  HandOver hand_over;
  hand_over.start = [](const std::string& program, const std::vector<std::string>& args) -> Status {
    std::vector<std::string> owned{program};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool bare_name = program.find('/') == std::string::npos;
    const int rc = bare_name ? ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                             : ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return make_error(start_failure_text(rc));
    return {};
  };
  // Ends at once: other threads are still running, so static destructors
  // must not run under them; buffered output is flushed by hand first.
  hand_over.exit = [](int status) {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::fflush(nullptr);
    std::_Exit(status);
  };
  return hand_over;
}

Status launch_installer(const std::vector<std::uint8_t>& bytes, const HandOver& hand_over) {
  Result<InstallerKind> kind = detect_installer_kind(bytes);
  if (!kind) return Error{kind.error()};
  const std::vector<std::uint8_t>* installer = &bytes;
  Result<std::vector<std::uint8_t>> unpacked = std::vector<std::uint8_t>();
  if (*kind == InstallerKind::kArchive) {
    unpacked = installer_from_archive(bytes);
    if (!unpacked) return Error{unpacked.error()};
    kind = detect_installer_kind(*unpacked);
    if (!kind || *kind == InstallerKind::kArchive) return make_error("invalid updater binary format");
    installer = &unpacked.value();
  }
  const bool executable = *kind == InstallerKind::kExecutable;
  Result<std::filesystem::path> path = write_installer(*installer, executable ? ".exe" : ".msi", hand_over.temp_root);
  if (!path) return Error{path.error()};
  const Status started = executable
                             ? hand_over.start(path->string(), {"/P", "/UPDATE"})
                             : hand_over.start("msiexec.exe", {"/i", path->string(), "/passive", "/promptrestart"});
  if (!started) return started;
  hand_over.exit(0);
  return {};
}

}  // namespace orvane::updater
