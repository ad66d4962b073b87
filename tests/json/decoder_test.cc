/*
 * Tests the strict JSON Decoder through exact error texts, each with a line and column. A shared
 * table of texts must be accepted, or refused with the same message, by both the token reader
 * (skip_value then finish) and check_well_formed. The table also covers a nesting limit of 128
 * levels, which must hold even for ten million open brackets. A heap measurement bounds what a
 * Decoder allocates for a large text. The typed reads (read_unsigned, read_string, read_bool) must
 * report a value's wrong type before any later syntax error.
 */
#include "json/decoder.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "support/printable.h"

namespace orvane::json {
namespace {

// Reads any one well-formed value and requires the end of the text.
Status read_any(std::string_view text) {
  Decoder decoder(text);
  // A failure inside the value is returned as it is, so a syntax error in the value wins over
  // trailing text. Only after a whole value does finish check that nothing but white space is
  // left.
  if (Status skipped = decoder.skip_value(); !skipped) return skipped;
  return decoder.finish();
}

// PrintTo prints only the name, so a failing case shows a readable label instead of raw bytes such
// as NUL or a ten-megabyte string.
struct SyntaxCase {
  std::string name;
  std::string text;
  std::string error;  // empty: accepted

  friend void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }
};

class JsonSyntax : public ::testing::TestWithParam<SyntaxCase> {};

// The reader and the check that keeps no tokens agree on every text.
TEST_P(JsonSyntax, AcceptsExactlyOneWellFormedValue) {
  const SyntaxCase& c = GetParam();
  // Both results are held to the same expectation: a refusal must produce the identical message
  // from each path, not just fail.
  for (const Status& result : {read_any(c.text), check_well_formed(c.text)}) {
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      // The assertion stops the case before error() is compared when a text that should fail was
      // accepted.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonSyntax,
    ::testing::Values(
        SyntaxCase{"SpacesAround", " \t\r\n{\"a\":[1,2,{\"b\":null}]} \n\r\t", ""},
        SyntaxCase{"BareScalar", "true", ""}, SyntaxCase{"EmptyString", "\"\"", ""},
        SyntaxCase{"DeleteCharacterRaw", "\"\x7f\"", ""},
        SyntaxCase{"HugeIntegerIsWellFormed", "[123456789012345678901234567890]", ""},
        SyntaxCase{"EmptyText", "", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"OnlySpaces", "  \n ", "EOF while parsing a value at line 2 column 1"},
        SyntaxCase{"FormFeedAround", "\f{}", "expected value at line 1 column 1"},
        SyntaxCase{"NoBreakSpaceAround", "{}\xC2\xA0", "trailing characters at line 1 column 3"},
        SyntaxCase{"ByteOrderMark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        SyntaxCase{"LineComment", "{} // note", "trailing characters at line 1 column 4"},
        SyntaxCase{"BlockComment", "/* note */{}", "expected value at line 1 column 1"},
        SyntaxCase{"SecondValue", "{}{}", "trailing characters at line 1 column 3"},
        SyntaxCase{"SecondValueNextLine", "{}\n[]", "trailing characters at line 2 column 1"},
        SyntaxCase{"TrailingComma", "[1,]", "expected value at line 1 column 4"},
        SyntaxCase{"TrailingCommaInObject", "{\"a\":1,}", "key must be a string at line 1 column 8"},
        SyntaxCase{"NulAfterValue", std::string("{}\0", 3), "trailing characters at line 1 column 3"},
        SyntaxCase{"NulInside", std::string("[1\0]", 4), "expected `,` or `]` at line 1 column 3"},
        SyntaxCase{"LeadingZero", "01", "trailing characters at line 1 column 2"},
        SyntaxCase{"PlusSign", "+1", "expected value at line 1 column 1"},
        SyntaxCase{"MissingFraction", "[1.]", "invalid number at line 1 column 4"},
        SyntaxCase{"MissingExponent", "[1e]", "invalid number at line 1 column 4"},
        SyntaxCase{"NumberBeyondDouble", "[1e400]", "number out of range at line 1 column 2"},
        SyntaxCase{"BadEscape", "\"\\x\"", "invalid escape at line 1 column 2"},
        SyntaxCase{"ControlCharacter", "\"a\x01\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        SyntaxCase{"RawNewlineInString", "\"a\nb\"",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        SyntaxCase{"InvalidUtf8", "\"\xff\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"EncodedSurrogate", "\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"OverlongSlash", "\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},
        SyntaxCase{"LoneLeadingSurrogate", "\"\\ud800\"", "invalid surrogate pair in hex escape at line 1 column 2"},
        SyntaxCase{"LoneTrailingSurrogate", "\"\\udc00\"", "invalid unicode code point at line 1 column 8"},
        SyntaxCase{"UnclosedString", "\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"UnclosedObject", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        SyntaxCase{"UnclosedArray", "[1", "EOF while parsing a list at line 1 column 2"},
        SyntaxCase{"MissingColon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"NumberKey", "{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"MissingComma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"SingleQuotes", "'a'", "expected value at line 1 column 1"},
        SyntaxCase{"CutLiteral", "nul", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"BareWord", "nulx", "expected value at line 1 column 4"}),
    [](const auto& info) { return info.param.name; });

// Each level adds the five bytes {"a": so, for example, nested_objects(2) is {"a":{"a":1}}. At
// depth 129, the 129th brace sits at column 5 × 128 + 1 = 641, which is where the depth error is
// expected.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(depth, '}');
}

// Nesting costs memory with every level, so it ends at a fixed depth with a
// clear error, however deep the text goes; no level costs stack.
INSTANTIATE_TEST_SUITE_P(
    Depth, JsonSyntax,
    ::testing::Values(SyntaxCase{"ArraysAtTheLimit", std::string(128, '[') + std::string(128, ']'), ""},
                      SyntaxCase{"ObjectsAtTheLimit", nested_objects(128), ""},
                      SyntaxCase{"ArraysOneLevelDeeper", std::string(129, '[') + std::string(129, ']'),
                                 "nesting deeper than 128 levels at line 1 column 129"},
                      SyntaxCase{"ObjectsOneLevelDeeper", nested_objects(129),
                                 "nesting deeper than 128 levels at line 1 column 641"},
                      SyntaxCase{"TenMegabytesOfOpenBrackets", std::string(10'000'000, '['),
                                 "nesting deeper than 128 levels at line 1 column 129"},
                      SyntaxCase{"DeepNestingAfterASyntaxError", "[1 " + std::string(200, '['),
                                 "expected `,` or `]` at line 1 column 4"}),
    [](const auto& info) { return info.param.name; });

// Bytes the allocator holds for the program, mapped blocks included.
std::size_t heap_in_use() {
  // uordblks counts bytes in use in the malloc arenas and hblkhd counts bytes in separately mapped
  // blocks; their sum covers large allocations too.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(JsonMemory, TokensHeldStayWithinTwiceTheText) {
  // The text is "[", then one million "0,", then "0]": 2,000,003 bytes holding 1,000,001 numbers.
  std::string text = "[";
  text.reserve(2'000'002);
  for (int i = 0; i < 1'000'000; ++i) text += "0,";
  text += "0]";
  // Measured after the text is built, so the difference counts only what constructing the Decoder
  // allocates. That must stay under about 4,000,006 bytes, yet skip_value and finish must still
  // succeed afterwards.
  const std::size_t before = heap_in_use();
  Decoder decoder(text);
  EXPECT_LT(heap_in_use() - before, 2 * text.size());
  EXPECT_TRUE(decoder.skip_value().ok());
  EXPECT_TRUE(decoder.finish().ok());
}

// max is the largest value allowed, and expected is the type name that goes into error messages;
// value is compared only when error is empty.
struct UnsignedCase {
  std::string text;
  std::uint64_t max;
  std::string expected;
  std::string error;  // empty: `value` is read
  std::uint64_t value = 0;

  friend void PrintTo(const UnsignedCase& c, std::ostream* os) { *os << testing::printable(c.text); }
};

class JsonUnsigned : public ::testing::TestWithParam<UnsignedCase> {};

TEST_P(JsonUnsigned, ReadsOnlyPlainIntegersInRange) {
  const UnsignedCase& c = GetParam();
  Decoder decoder(c.text);
  Result<std::uint64_t> value = decoder.read_unsigned(c.max, c.expected);
  if (c.error.empty()) {
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, c.value);
  } else {
    ASSERT_FALSE(value.ok()) << c.text;
    EXPECT_EQ(value.error(), c.error);
  }
}

constexpr std::uint64_t kU64 = UINT64_MAX;
constexpr std::uint64_t kU32 = UINT32_MAX;

// One above the u64 limit is reported as a floating point type, because it no longer fits an
// integer. One above the u32 limit is still an integer and is reported as an invalid value. "-0"
// counts as a negative integer, not zero. For scalars, the column points at the last byte of the
// token.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonUnsigned,
    ::testing::Values(
        UnsignedCase{"0", kU64, "u64", "", 0}, UnsignedCase{"18446744073709551615", kU64, "u64", "", UINT64_MAX},
        UnsignedCase{"4294967295", kU32, "u32", "", UINT32_MAX}, UnsignedCase{" 7 ", kU64, "u64", "", 7},
        UnsignedCase{"18446744073709551616", kU64, "u64",
                     "invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 20"},
        UnsignedCase{"4294967296", kU32, "u32",
                     "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
        UnsignedCase{"256", 255, "u8", "invalid value: integer `256`, expected u8 at line 1 column 3"},
        UnsignedCase{"-1", kU64, "u64", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
        UnsignedCase{"-0", kU64, "u64", "invalid value: integer `-0`, expected u64 at line 1 column 2"},
        UnsignedCase{"1.0", kU64, "u64", "invalid type: floating point `1.0`, expected u64 at line 1 column 3"},
        UnsignedCase{"1e1", kU64, "u64", "invalid type: floating point `1e1`, expected u64 at line 1 column 3"},
        UnsignedCase{"-1.5", kU32, "u32", "invalid type: floating point `-1.5`, expected u32 at line 1 column 4"},
        UnsignedCase{"\"1\"", kU64, "u64", "invalid type: string \"1\", expected u64 at line 1 column 3"},
        UnsignedCase{"null", kU64, "u64", "invalid type: null, expected u64 at line 1 column 4"},
        UnsignedCase{"true", kU64, "u64", "invalid type: boolean `true`, expected u64 at line 1 column 4"},
        UnsignedCase{"{}", kU64, "u64", "invalid type: map, expected u64 at line 1 column 1"},
        UnsignedCase{"[]", kU64, "u64", "invalid type: sequence, expected u64 at line 1 column 1"},
        UnsignedCase{"x", kU64, "u64", "expected value at line 1 column 1"}));

struct StringCase {
  std::string text;
  std::string value;
  std::string error;

  friend void PrintTo(const StringCase& c, std::ostream* os) { *os << testing::printable(c.text); }
};

class JsonString : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonString, ReadsUnescapedUtf8) {
  const StringCase& c = GetParam();
  // read_document runs the callback and then refuses trailing text, as the last case shows.
  Result<std::string> value =
      read_document<std::string>(c.text, [](Decoder& decoder) { return decoder.read_string(); });
  if (c.error.empty()) {
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, c.value);
  } else {
    ASSERT_FALSE(value.ok());
    EXPECT_EQ(value.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonString,
    ::testing::Values(StringCase{"\"\"", "", ""}, StringCase{"\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "a\"\\/\b\f\n\r\t", ""},
                      StringCase{"\"\\u00e9\\u00E9\"", "\xC3\xA9\xC3\xA9", ""},
                      StringCase{"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80", ""},
                      StringCase{"\"\\u0000\"", std::string(1, '\0'), ""},
                      StringCase{"\"caf\xC3\xA9\"", "caf\xC3\xA9", ""},
                      StringCase{"5", "", "invalid type: integer `5`, expected a string at line 1 column 1"},
                      StringCase{"-2.5", "",
                                 "invalid type: floating point `-2.5`, expected a string at line 1 column 4"},
                      StringCase{"null", "", "invalid type: null, expected a string at line 1 column 4"},
                      StringCase{"\"a\" \"b\"", "", "trailing characters at line 1 column 5"}));

TEST(JsonDecoder, ReadsBooleans) {
  Decoder decoder("[true,false,1]");
  // take() steps past the opening bracket, so each read_bool then reads one element, with the
  // commas handled between reads.
  ASSERT_TRUE(decoder.take().ok());
  EXPECT_TRUE(*decoder.read_bool());
  EXPECT_FALSE(*decoder.read_bool());
  Result<bool> wrong = decoder.read_bool();
  ASSERT_FALSE(wrong.ok());
  // Column 13 is the "1" itself, the last byte of the refused element.
  EXPECT_EQ(wrong.error(), "invalid type: integer `1`, expected a boolean at line 1 column 13");
}

TEST(JsonDecoder, TypeErrorIsReportedBeforeALaterSyntaxError) {
  // The string element is read and refused on its type before the reader reaches the stray "}" at
  // column 7.
  Decoder decoder("[\"x\", }");
  ASSERT_TRUE(decoder.take().ok());
  Result<std::uint64_t> value = decoder.read_u64();
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(), "invalid type: string \"x\", expected u64 at line 1 column 4");
}

}  // namespace
}  // namespace orvane::json
