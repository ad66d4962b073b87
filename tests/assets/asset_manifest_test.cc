/*
 * Checks read_asset_manifest on text and on raw bytes. It accepts a JSON object, with keys in any
 * order and unknown keys skipped, or a positional array of five or six values; size is optional
 * and reads as 0. Each refusal must match its exact message, including the line and column where
 * reading stopped, so the cases pin down both the rules and the wording. Value limits follow the
 * field types: generation and size are u64, shellApi is u32, and the rest are strings.
 */
#include "assets/asset_manifest.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::assets {
namespace {

// Used only as the sha256 text. The reader does not check its form, since a case with an empty
// sha256 is accepted.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

AssetManifest manifest(std::uint64_t size) {
  // Fields in declaration order: generation, label, shellApi, url, sha256, size.
  return AssetManifest{12, "Build 12", 1, "https://host.example/app-assets/b12.zip", kDigest, size};
}

struct ManifestCase {
  std::string name;
  std::string text;
  std::optional<AssetManifest> manifest;
  // The exact error text expected when manifest is none.
  std::string error;

  friend void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }
};

class AssetManifestReading : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(AssetManifestReading, ReadsTheRecordOrDescribesTheProblem) {
  const ManifestCase& c = GetParam();
  Result<AssetManifest> read = read_asset_manifest(c.text);
  if (c.manifest) {
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, *c.manifest);
  } else {
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.error);
  }
}

// The five required fields without braces or size, so that cases can wrap them with size, extra
// keys, indentation or trailing text.
const std::string kFields = R"("assetGeneration":12,"label":"Build 12","shellApi":1,)"
                            R"("url":"https://host.example/app-assets/b12.zip","sha256":")" +
                            kDigest + "\"";

// Columns point just past the offending token. In MissingSha256, the closing brace is the 57th
// character, so the missing field is reported at column 57. A missing field is reported at the
// object's end, naming the first missing one in declaration order. A type error seen earlier wins
// over missing fields. shellApi 4294967295 is the largest accepted value. A generation above u64
// is read as floating point, and empty text stops at column 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetManifestReading,
    ::testing::Values(
        ManifestCase{"WithSize", "{" + kFields + R"(,"size":4096})", manifest(4096), ""},
        ManifestCase{"WithoutSizeReadsZero", "{" + kFields + "}", manifest(0), ""},
        ManifestCase{"ExtraKeysSkipped", "{\"notes\":{\"en\":[\"fixes\"]}," + kFields + R"(,"released":"2026-01-01"})",
                     manifest(0), ""},
        ManifestCase{"Indented", "{\n  " + kFields + ",\n  \"size\": 4096\n}\n", manifest(4096), ""},
        ManifestCase{"Positional",
                     R"([12,"Build 12",1,"https://host.example/app-assets/b12.zip",")" + kDigest + R"(",4096])",
                     manifest(4096), ""},
        ManifestCase{"PositionalWithoutSize",
                     R"([12,"Build 12",1,"https://host.example/app-assets/b12.zip",")" + kDigest + R"("])", manifest(0),
                     ""},
        ManifestCase{"EmptyTextsAndNewerShellApi",
                     R"({"assetGeneration":0,"label":"","shellApi":2,"url":"","sha256":""})",
                     AssetManifest{0, "", 2, "", "", 0}, ""},
        ManifestCase{"LargestShellApi",
                     R"({"assetGeneration":0,"label":"","shellApi":4294967295,"url":"","sha256":""})",
                     AssetManifest{0, "", UINT32_MAX, "", "", 0}, ""},
        ManifestCase{"EmptyObject", "{}", std::nullopt, "missing field `assetGeneration` at line 1 column 2"},
        ManifestCase{"MissingSha256", R"({"assetGeneration":12,"label":"a","shellApi":1,"url":"u"})", std::nullopt,
                     "missing field `sha256` at line 1 column 57"},
        ManifestCase{"FirstMissingInDeclarationOrder", "{\"url\":\"u\",\n\"label\":\"a\"}", std::nullopt,
                     "missing field `assetGeneration` at line 2 column 12"},
        ManifestCase{"SizeNull", "{" + kFields + R"(,"size":null})", std::nullopt,
                     "invalid type: null, expected u64 at line 1 column 189"},
        ManifestCase{"DuplicateLabel", R"({"label":"a","label":"b"})", std::nullopt,
                     "duplicate field `label` at line 1 column 20"},
        ManifestCase{"ShellApiAboveU32", R"({"shellApi":4294967296})", std::nullopt,
                     "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
        ManifestCase{"NegativeGeneration", R"({"assetGeneration":-5})", std::nullopt,
                     "invalid value: integer `-5`, expected u64 at line 1 column 21"},
        ManifestCase{"GenerationAboveU64", R"({"assetGeneration":18446744073709551616})", std::nullopt,
                     "invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 39"},
        ManifestCase{"GenerationWithFraction", R"({"assetGeneration":12.0})", std::nullopt,
                     "invalid type: floating point `12.0`, expected u64 at line 1 column 23"},
        ManifestCase{"GenerationAsString", R"({"assetGeneration":"12"})", std::nullopt,
                     "invalid type: string \"12\", expected u64 at line 1 column 23"},
        ManifestCase{"ShellApiBoolean", R"({"shellApi":true})", std::nullopt,
                     "invalid type: boolean `true`, expected u32 at line 1 column 16"},
        ManifestCase{"LabelNumber", R"({"label":12})", std::nullopt,
                     "invalid type: integer `12`, expected a string at line 1 column 11"},
        ManifestCase{"UrlObject", R"({"url":{}})", std::nullopt,
                     "invalid type: map, expected a string at line 1 column 8"},
        ManifestCase{"WholeBodyString", R"("manifest")", std::nullopt,
                     "invalid type: string \"manifest\", expected struct AssetManifest at line 1 column 10"},
        ManifestCase{"WholeBodyNull", "null", std::nullopt,
                     "invalid type: null, expected struct AssetManifest at line 1 column 4"},
        ManifestCase{"PositionalTooShort", R"([12,"Build 12"])", std::nullopt,
                     "invalid length 2, expected struct AssetManifest with 6 elements at line 1 column 15"},
        ManifestCase{"PositionalTooLong", R"([1,"a",1,"u","s",0,7])", std::nullopt,
                     "invalid length 7, expected struct AssetManifest with 6 elements at line 1 column 21"},
        ManifestCase{"ByteOrderMark", "\xEF\xBB\xBF{" + kFields + "}", std::nullopt,
                     "expected value at line 1 column 1"},
        ManifestCase{"TrailingCharacters", "{" + kFields + "}\n}", std::nullopt,
                     "trailing characters at line 2 column 1"},
        ManifestCase{"Empty", "", std::nullopt, "EOF while parsing a value at line 1 column 0"},
        ManifestCase{"TypeErrorBeforeMissingField", "{\"shellApi\":\"1\"}", std::nullopt,
                     "invalid type: string \"1\", expected u32 at line 1 column 15"}),
    [](const auto& info) { return info.param.name; });

// The byte-span overload must give the same result as the text overload for the same body.
TEST(AssetManifestBytes, ReadsTheBodyAsReceived) {
  const std::string body = "{" + kFields + R"(,"size":4096})";
  const std::vector<std::uint8_t> bytes(body.begin(), body.end());
  Result<AssetManifest> read = read_asset_manifest(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, manifest(4096));
}

}  // namespace
}  // namespace orvane::assets
