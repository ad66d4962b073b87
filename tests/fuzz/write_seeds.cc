// Writes seed inputs for the fuzz targets whose inputs the tests' fixtures
// make: bundles (ZIP64 among them), minisign signatures from keys made here,
// and the manifests and release feeds that carry them.
// Usage: orvane_fuzz_seeds <folder>; each target gets <folder>/<target>/.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/guarded_main.h"
#include "bundle_fixture.h"
#include "support/minisign_signer.h"

namespace {

namespace fs = std::filesystem;
using orvane::testing::make_zip;
using orvane::testing::make_zip64;
using orvane::testing::to_text;

// Creates the target's folder on every call, so no target needs setting up first. The file is
// opened with truncation, so a second run replaces a seed of the same name instead of appending to
// it. A failed open or write leaves the stream in a failed state; the program then exits with
// status 1 rather than leave a seed set with a file missing.
void write(const fs::path& folder, const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder / target);
  std::ofstream out(folder / target / name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    std::cerr << "could not write seed " << target << "/" << name << "\n";
    std::exit(1);
  }
}

void write_bundles(const fs::path& folder) {
  // Each pair is a seed name and the bytes of an archive. Entry names go in exactly as written,
  // including a backslash, a ".." part, a repeated name and an embedded NUL byte. The NUL name is
  // built with an explicit length of 3, since a C string would stop at the NUL.
  const std::vector<std::pair<std::string, std::string>> bundles = {
      {"stored_and_deflated", to_text(make_zip({{"index.html", "<html></html>"}, {"assets/app.js", "run();", true}}))},
      {"zip64", to_text(make_zip64({{"index.html", "<html></html>"}, {"assets/app.js", "run();", true}}))},
      {"folder_entries", to_text(make_zip({{"assets/", ""}, {"./index.html", "<p>"}, {"a\\b.js", "x"}}))},
      {"parent_part", to_text(make_zip({{"index.html", "<p>"}, {"a/../b", "x"}}))},
      {"hidden_nul", to_text(make_zip({{"index.html", "<p>"}, {std::string("a\0b", 3), "x"}}))},
      {"repeated_name", to_text(make_zip({{"index.html", "first"}, {"index.html", "second"}}))},
      {"index_in_folder", to_text(make_zip({{"app/index.html", "<p>"}}))},
      {"no_entries", to_text(make_zip({}))},
  };
  // The same bytes seed both targets, so each case appears under one name in two folders.
  for (const auto& [name, bytes] : bundles) {
    write(folder, "fuzz_zip_raw_names", name, bytes);
    write(folder, "fuzz_bundle_install", name, bytes);
  }
}

void write_manifests(const fs::path& folder) {
  // The manifest's digest is taken from these bundle bytes, so the digest in the seeds matches a
  // real archive.
  const std::string bundle = to_text(make_zip({{"index.html", "<html></html>"}}));
  orvane::testing::ManifestFields fields;
  fields.generation = 12;
  fields.label = "Build 12";
  fields.url = "https://orvane.cloud/app-assets/bundle-12.zip";
  fields.sha256 = orvane::testing::sha256_hex_of(bundle);
  // This seed is written before size and shell_api are set on the fields; the next seed is written
  // after both are set.
  write(folder, "fuzz_asset_manifest", "without_size", orvane::testing::manifest_json(fields));
  fields.size = bundle.size();
  fields.shell_api = 2;
  write(folder, "fuzz_asset_manifest", "with_size", orvane::testing::manifest_json(fields));
  // A digest text with white space around it, in upper case.
  std::string upper = fields.sha256;
  // Passing each byte through unsigned char keeps toupper defined for bytes above 0x7F.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  write(folder, "fuzz_asset_manifest", "digest_text", " " + upper + "\n");
}

void write_signatures_and_feeds(const fs::path& folder) {
  using namespace orvane::testing;
  // Every signature below comes from this one key, and the feeds embed one of them.
  const MinisignTestKey key = make_minisign_key();
  const std::string installer = "MZ installer bytes";
  MinisignSignOptions legacy;
  // Only the second seed uses these options; the first and third use the defaults of the signing
  // helpers.
  legacy.prehashed = false;
  legacy.trusted_comment = "timestamp:1700000000\tfile:installer.exe\tversion:v1.0.5";
  write(folder, "fuzz_minisign_signature", "prehashed", minisign_signature_file(key, bytes_of(installer)));
  write(folder, "fuzz_minisign_signature", "legacy_with_version",
        minisign_signature_file(key, bytes_of(installer), legacy));
  write(folder, "fuzz_minisign_signature", "base64", minisign_signature_base64(key, bytes_of(installer)));

  // Both feed shapes carry this same base64 signature, made with the legacy options.
  const std::string signature = minisign_signature_base64(key, bytes_of(installer), legacy);
  const nlohmann::ordered_json platforms = {
      {"version", "v1.0.5"},
      {"notes", "Fixes"},
      {"pub_date", "2025-03-07T09:05:02.25+03:00"},
      {"platforms",
       {{"windows-x86_64-msi", {{"url", "https://orvane.cloud/i.msi"}, {"signature", signature}}},
        {"windows-x86_64-nsis", {{"url", "https://orvane.cloud/i.exe"}, {"signature", signature}}}}}};
  // The platforms feed is dumped compactly and the flat feed with an indent of 2, so the seeds
  // cover both layouts.
  write(folder, "fuzz_release_feed", "platforms", platforms.dump());
  const nlohmann::ordered_json flat = {{"name", "2.0.0-rc.1+build.5"},
                                       {"pub_date", "2025-03-07t09:05:02Z"},
                                       {"url", "https://orvane.cloud/i.exe"},
                                       {"signature", signature}};
  write(folder, "fuzz_release_feed", "flat", flat.dump(2));
}

}  // namespace

// Exits with status 2 when the argument count is wrong. Otherwise it writes the seed groups in a
// fixed order and returns 0.
int run_main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orvane_fuzz_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  write_bundles(folder);
  write_manifests(folder);
  write_signatures_and_feeds(folder);
  return 0;
}

int main(int argc, char** argv) {
  // run_main runs inside the reporting wrapper, which is given the program name.
  return orvane::testing::run_reporting_exceptions("orvane_fuzz_seeds", [&] { return run_main(argc, argv); });
}
