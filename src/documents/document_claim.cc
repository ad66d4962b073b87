/*
 * Names documents through steps that the caller supplies, each answering 0 or an errno.
 * make_private_entry retries random temporary names while its step answers EEXIST, and
 * claim_free_name walks the numbered candidates the same way. move_without_replacing is a
 * no-replace move that can serve as such a step, and errno values become text only at the end.
 */
#include "documents/document_claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "documents/document_paths.h"

namespace orvane::documents::detail {
namespace {

// Tries before a private entry is given up (each clash is a 36^8 chance).
constexpr int PRIVATE_ENTRY_ATTEMPTS = 100;

// Eight characters from an alphabet of 36, drawn from a generator seeded once per thread.
std::string unique_text() {
  static constexpr std::string_view ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
  std::string text(8, '0');
  for (char& c : text) c = ALPHABET[pick(generator)];
  return text;
}

}  // namespace

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

Result<int> open_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return make_error(errno_text(errno));
  return fd;
}

Result<std::string> make_private_entry(std::string_view name, const EntryStep& make) {
  int error = EEXIST;
  // Only EEXIST leads to another try; any other errno ends the loop at once and becomes the
  // answer's text.
  for (int attempt = 0; attempt < PRIVATE_ENTRY_ATTEMPTS && error == EEXIST; ++attempt) {
    std::string entry = temporary_entry_name(name, unique_text());
    error = make(entry);
    if (error == 0) return entry;
  }
  return make_error(errno_text(error));
}

int move_without_replacing(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  // Only these answers mean the no-replace rename is unavailable here; any other error, EEXIST
  // included, is final.
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // linkat also fails with EEXIST when `to` exists, so the fallback never replaces an entry
  // either.
  if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno;
  (void)::unlinkat(from_dir, from.c_str(), 0);
  return 0;
}

Result<std::filesystem::path> claim_free_name(const std::filesystem::path& folder, std::string_view name,
                                              const EntryStep& place) {
  for (int index = 1; index <= LAST_NAME_INDEX; ++index) {
    std::string candidate = document_name_candidate(name, index);
    const int error = place(candidate);
    if (error == 0) return folder / candidate;
    if (error != EEXIST) return make_error(errno_text(error));
  }
  return make_error(errno_text(EEXIST));
}

}  // namespace orvane::documents::detail
