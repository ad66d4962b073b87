#include "bundle_fixture.h"

#include <openssl/evp.h>
#include <sodium.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace orvane::testing {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("bundle fixture: ") + what);
}

// libzip takes names as C strings and refuses a name twice: a NUL, or the
// last byte of a repeated name, is written as a stand-in byte and patched
// into the finished archive.
constexpr char kNulStandIn = '\x01';
constexpr char kRepeatStandIn = '\x02';

}  // namespace

std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
  if (entries.empty()) {  // libzip writes nothing for an empty archive
    std::vector<std::uint8_t> end_record(22, 0);
    std::copy_n("PK\x05\x06", 4, end_record.begin());
    return end_record;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  require(target != nullptr, "buffer source");
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  require(archive != nullptr, "open for writing");
  std::vector<std::pair<std::string, std::string>> patches;  // stand-in name, real name
  for (const auto& entry : entries) {
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '\0', kNulStandIn);
    if (zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW) >= 0 && !name.empty()) name.back() = kRepeatStandIn;
    if (name != entry.name) patches.emplace_back(name, entry.name);
    zip_source_t* content = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    require(content != nullptr, "entry source");
    const zip_int64_t index = zip_file_add(archive, name.c_str(), content, ZIP_FL_ENC_RAW);
    require(index >= 0, zip_strerror(archive));
    const zip_int32_t method = entry.bzip2 ? ZIP_CM_BZIP2 : entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
    require(zip_set_file_compression(archive, index, method, 0) == 0, "compression method");
  }
  require(zip_close(archive) == 0, "close");

  std::vector<std::uint8_t> bytes;
  zip_stat_t stat;
  require(zip_source_stat(target, &stat) == 0 && zip_source_open(target) == 0, "read back");
  bytes.resize(stat.size);
  require(zip_source_read(target, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()), "read");
  zip_source_close(target);
  zip_source_free(target);
  // The name stands in the local header and in the central directory.
  for (const auto& [stand_in, real] : patches) {
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), stand_in.begin(), stand_in.end())) != bytes.end();
         at += real.size())
      std::copy(real.begin(), real.end(), at);
  }
  return bytes;
}

std::vector<std::uint8_t> make_zip64(const std::vector<ZipEntry>& entries) {
  std::vector<std::uint8_t> bytes = make_zip(entries);
  // libzip writes no archive comment: the end record is the last 22 bytes.
  const std::size_t end = bytes.size() - 22;
  const auto field = [&bytes](std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
  };
  const std::uint64_t count = field(end + 10, 2);
  const std::uint64_t directory_size = field(end + 12, 4);
  const std::uint64_t directory_offset = field(end + 16, 4);
  std::vector<std::uint8_t> tail;
  const auto put = [&tail](std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) tail.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // ZIP64 end record: signature, size of the rest, versions, disks, counts, directory.
  put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4);
  put(count, 8), put(count, 8), put(directory_size, 8), put(directory_offset, 8);
  // Its locator: signature, disk, offset of the ZIP64 end record, disk count.
  put(0x07064b50, 4), put(0, 4), put(end, 8), put(1, 4);
  // The classic end record, its counts and directory place deferred to ZIP64.
  put(0x06054b50, 4), put(0, 2), put(0, 2), put(0xffff, 2), put(0xffff, 2);
  put(0xffffffff, 4), put(0xffffffff, 4), put(0, 2);
  bytes.resize(end);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

SigningKey::SigningKey() {
  require(sodium_init() >= 0, "libsodium");
  crypto_sign_keypair(public_key.data(), secret_key.data());
}

std::string SigningKey::public_hex() const {
  std::string hex(65, '\0');
  sodium_bin2hex(hex.data(), hex.size(), public_key.data(), public_key.size());
  hex.pop_back();
  return hex;
}

std::string SigningKey::sign(const std::string& message) const {
  std::string signature(64, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_key.data());
  return signature;
}

std::string to_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string sha256_hex_of(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex(65, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest, length);
  hex.pop_back();
  return hex;
}

std::string manifest_json(const ManifestFields& f) {
  std::string json = "{\"assetGeneration\":" + std::to_string(f.generation) + ",\"label\":\"" + f.label +
                     "\",\"shellApi\":" + std::to_string(f.shell_api) + ",\"url\":\"" + f.url + "\",\"sha256\":\"" +
                     f.sha256 + "\"";
  if (f.size != 0) json += ",\"size\":" + std::to_string(f.size);
  return json + "}";
}

}  // namespace orvane::testing
