#include "assets/zip_raw_names.h"

namespace orvane::assets {
namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ENTRY_SIGNATURE = 0x02014b50;
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ENTRY_SIZE = 46;

// Little-endian field of `width` bytes at `at`; none past the end.
std::optional<std::uint64_t> field(std::span<const std::uint8_t> bytes, std::uint64_t at, int width) {
  if (at > bytes.size() || bytes.size() - at < static_cast<std::uint64_t>(width)) return std::nullopt;
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

}  // namespace

std::optional<std::vector<std::string>> zip_raw_entry_names(std::span<const std::uint8_t> archive) {
  if (archive.size() < END_SIZE) return std::nullopt;
  // The end record sits at most a maximal comment (65535 bytes) before the end.
  std::optional<std::uint64_t> end;
  for (std::uint64_t at = archive.size() - END_SIZE + 1; at-- > 0 && archive.size() - at <= END_SIZE + 0xffff;) {
    if (field(archive, at, 4) == END_SIGNATURE) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  std::uint64_t count = *field(archive, *end + 10, 2);
  std::uint64_t offset = *field(archive, *end + 16, 4);
  // A ZIP64 locator before the end record makes the ZIP64 record the one that
  // counts, whatever the classic fields say: libzip reads it so too.
  if (*end >= ZIP64_LOCATOR_SIZE && field(archive, *end - ZIP64_LOCATOR_SIZE, 4) == ZIP64_LOCATOR_SIGNATURE) {
    auto zip64_end = field(archive, *end - ZIP64_LOCATOR_SIZE + 8, 8);
    if (!zip64_end || field(archive, *zip64_end, 4) != ZIP64_END_SIGNATURE) return std::nullopt;
    auto count64 = field(archive, *zip64_end + 32, 8);
    auto offset64 = field(archive, *zip64_end + 48, 8);
    if (!count64 || !offset64) return std::nullopt;
    count = *count64;
    offset = *offset64;
  }

  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (field(archive, offset, 4) != ENTRY_SIGNATURE) return std::nullopt;
    auto name_length = field(archive, offset + 28, 2);
    auto extra_length = field(archive, offset + 30, 2);
    auto comment_length = field(archive, offset + 32, 2);
    if (!name_length || !extra_length || !comment_length) return std::nullopt;
    const std::uint64_t name_at = offset + ENTRY_SIZE;
    if (name_at + *name_length > archive.size()) return std::nullopt;
    names.emplace_back(reinterpret_cast<const char*>(archive.data() + name_at), *name_length);
    offset = name_at + *name_length + *extra_length + *comment_length;
  }
  return names;
}

}  // namespace orvane::assets
