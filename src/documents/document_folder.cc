/*
 * Resolves the documents folder from a home-folder lookup and creates it. system_home_dir is the
 * platform's lookup, resolve_document_folder only joins the folder name to the home folder, and
 * ensure_document_folder is the start-up creation, which logs a failure rather than returning it.
 */
#include "documents/document_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "common/log.h"

namespace orvane::documents {

Result<std::filesystem::path> system_home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when there is no fixed bound, and 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r can answer 0 with `found` null when the user has no entry, hence both checks.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return make_error("unknown path");
}

Result<DocumentFolder> resolve_document_folder(const HomeDirLookup& home) {
  // An empty lookup function counts as a failed lookup with the text "unknown path".
  auto home_dir = home ? home() : Result<std::filesystem::path>(make_error("unknown path"));
  if (!home_dir) return make_error("could not resolve the user home directory: " + home_dir.error());
  return DocumentFolder{*home_dir / DOCUMENT_FOLDER_NAME, std::string(DOCUMENT_FOLDER_DISPLAY),
                        std::string(DOCUMENT_PLATFORM)};
}

void ensure_document_folder(const HomeDirLookup& home) {
  auto folder = resolve_document_folder(home);
  if (!folder) return;
  std::error_code ec;
  std::filesystem::create_directories(folder->dir, ec);
  // create_directories reports an existing non-folder entry only through the
  // missing folder, so look at the result rather than at `ec` alone.
  if (!ec && !std::filesystem::is_directory(folder->dir, ec)) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) {
    ORVANE_WARN(DOCUMENTS_LOG_TARGET, "could not create document folder {}: {}", folder->dir.string(), ec.message());
  }
}

}  // namespace orvane::documents
