/*
 * Tests the JSON encoding and decoding of the active record (active.json, and next.json, which
 * uses the same form) and of the confirm record. Encoding writes keys in a fixed order, uses only
 * the escapes JSON requires, and refuses text that is not UTF-8. Decoding accepts an object with
 * keys in any order, or a positional array. It refuses duplicate or differently cased keys,
 * numbers that are not plain non-negative u64 integers, and any trailing content other than
 * whitespace. A record is accepted here whatever its shell version, so filtering by shell version
 * happens elsewhere.
 */
#include "assets/asset_record_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/printable.h"

namespace orvane::assets {
namespace {

// For example, build(12) gives {12, "Build 12", "versions/12", "1.0.4", no previous}.
ActiveAsset build(std::uint64_t generation, std::optional<PreviousAsset> previous = std::nullopt) {
  const std::string n = std::to_string(generation);
  return ActiveAsset{generation, "Build " + n, "versions/" + n, "1.0.4", std::move(previous)};
}

TEST(AssetRecordJson, WritesTheRecordsExactly) {
  // Keys in the order generation, label, dir, shellVersion, previous. An absent previous is
  // written as null, and previous itself carries only three keys.
  EXPECT_EQ(*encode_active_asset(build(12)),
            R"({"generation":12,"label":"Build 12","dir":"versions/12","shellVersion":"1.0.4","previous":null})");
  EXPECT_EQ(*encode_active_asset(build(12, PreviousAsset{11, "Build 11", "versions/11"})),
            R"({"generation":12,"label":"Build 12","dir":"versions/12","shellVersion":"1.0.4",)"
            R"("previous":{"generation":11,"label":"Build 11","dir":"versions/11"}})");
  // The confirm record holds nothing but the generation.
  EXPECT_EQ(*encode_confirm_asset(ConfirmAsset{12}), R"({"generation":12})");
}

TEST(AssetRecordJson, WritesTextsWithOnlyTheRequiredEscapes) {
  ActiveAsset record = build(1);
  record.label = "Caf\xC3\xA9 \"1\"\t\x01/\\";
  EXPECT_EQ(*encode_active_asset(record),
            "{\"generation\":1,\"label\":\"Caf\xC3\xA9 \\\"1\\\"\\t\\u0001/\\\\\",\"dir\":\"versions/1\","
            "\"shellVersion\":\"1.0.4\",\"previous\":null}");
}

TEST(AssetRecordJson, RefusesToEncodeTextThatIsNotUtf8) {
  ActiveAsset record = build(1);
  // A lone 0xff byte is not valid UTF-8, so encoding fails instead of writing output.
  record.label = "\xff";
  EXPECT_FALSE(encode_active_asset(record).ok());
}

TEST(AssetRecordJson, ReadsWhatItWrites) {
  // Round trips hold at both ends of the generation range and with an empty previous label.
  for (const ActiveAsset& record : {build(0), build(UINT64_MAX, PreviousAsset{3, "", "versions/3"})}) {
    Result<ActiveAsset> read = decode_active_asset(*encode_active_asset(record));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, record);
  }
}

struct ActiveCase {
  std::string name;
  std::string text;
  std::optional<ActiveAsset> record;  // none: the text is refused

  friend void PrintTo(const ActiveCase& c, std::ostream* os) { *os << c.name; }
};

class ActiveAssetReading : public ::testing::TestWithParam<ActiveCase> {};

TEST_P(ActiveAssetReading, AcceptsExactlyTheRecordForms) {
  const ActiveCase& c = GetParam();
  Result<ActiveAsset> read = decode_active_asset(c.text);
  if (c.record) {
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, *c.record);
  } else {
    EXPECT_FALSE(read.ok()) << c.text;
  }
}

// The four required fields without braces and without previous.
const std::string kHead = R"("generation":12,"label":"Build 12","dir":"versions/12","shellVersion":"1.0.4")";
const PreviousAsset kBuild11{11, "Build 11", "versions/11"};

// previous may be null, missing, an object with all three keys in any order, or a three-value
// array; an empty or partial object is refused. The positional form takes four or five values.
// Negative zero, 1.0 and 1e1 are refused even though their value is whole. Trailing CR LF and
// spaces are accepted, but a comma, a second object or a comment is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActiveAssetReading,
    ::testing::Values(
        ActiveCase{"PreviousNull", "{" + kHead + R"(,"previous":null})", build(12)},
        ActiveCase{"PreviousMissing", "{" + kHead + "}", build(12)},
        ActiveCase{"PreviousObject",
                   "{" + kHead + R"(,"previous":{"dir":"versions/11","label":"Build 11","generation":11}})",
                   build(12, kBuild11)},
        ActiveCase{"PreviousPositional", "{" + kHead + R"(,"previous":[11,"Build 11","versions/11"]})",
                   build(12, kBuild11)},
        ActiveCase{"AnyKeyOrder",
                   R"({"shellVersion":"1.0.4","previous":null,"dir":"versions/12","label":"Build 12","generation":12})",
                   build(12)},
        ActiveCase{"ExtraKeySkipped", "{" + kHead + R"(,"note":{"a":[1,2]}})", build(12)},
        ActiveCase{"EmptyTexts", R"({"generation":12,"label":"","dir":"","shellVersion":""})",
                   ActiveAsset{12, "", "", "", std::nullopt}},
        ActiveCase{"OtherShellVersionIsStillARecord",
                   R"({"generation":12,"label":"Build 12","dir":"versions/12","shellVersion":"0.9"})",
                   ActiveAsset{12, "Build 12", "versions/12", "0.9", std::nullopt}},
        ActiveCase{
            "LargestGeneration",
            R"({"generation":18446744073709551615,"label":"Build 12","dir":"versions/12","shellVersion":"1.0.4"})",
            ActiveAsset{UINT64_MAX, "Build 12", "versions/12", "1.0.4", std::nullopt}},
        ActiveCase{"Positional", R"([12,"Build 12","versions/12","1.0.4"])", build(12)},
        ActiveCase{"PositionalWithPrevious", R"([12,"Build 12","versions/12","1.0.4",[11,"Build 11","versions/11"]])",
                   build(12, kBuild11)},
        ActiveCase{"TrailingBreaksAndSpaces", "{" + kHead + "}\r\n \n", build(12)},
        ActiveCase{"PreviousEmptyObject", "{" + kHead + R"(,"previous":{}})", std::nullopt},
        ActiveCase{"PreviousWithoutLabel", "{" + kHead + R"(,"previous":{"generation":11,"dir":"versions/11"}})",
                   std::nullopt},
        ActiveCase{"PreviousNumber", "{" + kHead + R"(,"previous":11})", std::nullopt},
        ActiveCase{"LabelTwice", "{" + kHead + R"(,"label":"Build 12"})", std::nullopt},
        ActiveCase{"MissingShellVersion", R"({"generation":12,"label":"Build 12","dir":"versions/12"})", std::nullopt},
        ActiveCase{"KeyCaseDiffers", R"({"Generation":12,"label":"a","dir":"b","shellVersion":"c"})", std::nullopt},
        ActiveCase{"GenerationTooLarge",
                   R"({"generation":18446744073709551616,"label":"a","dir":"b","shellVersion":"c"})", std::nullopt},
        ActiveCase{"GenerationNegative", R"({"generation":-1,"label":"a","dir":"b","shellVersion":"c"})", std::nullopt},
        ActiveCase{"GenerationNegativeZero", R"({"generation":-0,"label":"a","dir":"b","shellVersion":"c"})",
                   std::nullopt},
        ActiveCase{"GenerationFraction", R"({"generation":1.0,"label":"a","dir":"b","shellVersion":"c"})",
                   std::nullopt},
        ActiveCase{"GenerationExponent", R"({"generation":1e1,"label":"a","dir":"b","shellVersion":"c"})",
                   std::nullopt},
        ActiveCase{"GenerationString", R"({"generation":"1","label":"a","dir":"b","shellVersion":"c"})", std::nullopt},
        ActiveCase{"GenerationNull", R"({"generation":null,"label":"a","dir":"b","shellVersion":"c"})", std::nullopt},
        ActiveCase{"LabelNull", R"({"generation":1,"label":null,"dir":"b","shellVersion":"c"})", std::nullopt},
        ActiveCase{"LabelNumber", R"({"generation":1,"label":5,"dir":"b","shellVersion":"c"})", std::nullopt},
        ActiveCase{"ByteOrderMark", "\xEF\xBB\xBF{" + kHead + "}", std::nullopt},
        ActiveCase{"TrailingComma", "{" + kHead + "},", std::nullopt},
        ActiveCase{"SecondObject", "{" + kHead + "}{}", std::nullopt},
        ActiveCase{"Comment", "{" + kHead + "} // active", std::nullopt}, ActiveCase{"Empty", "", std::nullopt},
        ActiveCase{"Null", "null", std::nullopt},
        ActiveCase{"PositionalTooShort", R"([12,"Build 12","versions/12"])", std::nullopt},
        ActiveCase{"PositionalTooLong", R"([12,"Build 12","versions/12","1.0.4",null,1])", std::nullopt},
        ActiveCase{"InvalidUtf8Label", "{\"generation\":1,\"label\":\"\xC3\",\"dir\":\"b\",\"shellVersion\":\"c\"}",
                   std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct ConfirmCase {
  std::string text;
  std::optional<std::uint64_t> generation;

  // These cases have no name field, so each one prints its text.
  friend void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << testing::printable(c.text); }
};

class ConfirmAssetReading : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmAssetReading, AcceptsExactlyTheRecordForms) {
  const ConfirmCase& c = GetParam();
  Result<ConfirmAsset> read = decode_confirm_asset(c.text);
  if (c.generation) {
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->generation, *c.generation);
  } else {
    EXPECT_FALSE(read.ok()) << c.text;
  }
}

// Accepted forms are an object, with extra keys skipped and surrounding spaces allowed, or a
// one-value array. Refused: an empty or two-value array, a missing or duplicated key, a bare
// number and null.
INSTANTIATE_TEST_SUITE_P(Cases, ConfirmAssetReading,
                         ::testing::Values(ConfirmCase{R"({"generation":12})", 12}, ConfirmCase{"[7]", 7},
                                           ConfirmCase{R"( {"x":[],"generation":0} )", 0},
                                           ConfirmCase{"[]", std::nullopt}, ConfirmCase{"[7,8]", std::nullopt},
                                           ConfirmCase{"{}", std::nullopt},
                                           ConfirmCase{R"({"generation":7,"generation":7})", std::nullopt},
                                           ConfirmCase{"7", std::nullopt}, ConfirmCase{"null", std::nullopt}));

}  // namespace
}  // namespace orvane::assets
