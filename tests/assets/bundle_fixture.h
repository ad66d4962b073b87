// Bundles, keys and signed manifests made by the tests at run time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

struct ZipEntry {
  std::string name;  // a '\0' in the name is written into the archive as is
  std::string content;
  bool deflate = false;
  bool bzip2 = false;  // another method than stored or deflated
};

// A ZIP archive of the entries, in order, made with libzip.
std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries);

// The same archive ending in the ZIP64 form: a ZIP64 end record and its
// locator hold the entry count and the directory's size and offset, and the
// classic end record only their "see ZIP64" markers.
std::vector<std::uint8_t> make_zip64(const std::vector<ZipEntry>& entries);

// A fresh Ed25519 key pair.
struct SigningKey {
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  SigningKey();
  std::string public_hex() const;
  std::string sign(const std::string& message) const;  // 64 raw bytes
};

std::string to_text(const std::vector<std::uint8_t>& bytes);
std::string sha256_hex_of(const std::string& bytes);

struct ManifestFields {
  std::uint64_t generation = 1;
  std::string label = "Build 1";
  std::uint32_t shell_api = 1;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;  // 0: left out
};
std::string manifest_json(const ManifestFields& fields);

}  // namespace orvane::testing
