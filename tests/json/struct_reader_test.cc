/*
 * Tests read_struct and read_closed_struct on a Sample record described by an array of FieldReader
 * entries. A record is read either from an object, with keys in any order, or from an array, by
 * position in the entries' order. Required fields must be present and no key may appear twice. The
 * open reader skips unknown keys along with their values, while the closed reader refuses them. A
 * null is accepted only where the field's callback is wrapped in nullable. Every failure carries a
 * position, and a wrong type or syntax error found earlier is reported before a missing field.
 */
#include "json/struct_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>

namespace orvane::json {
namespace {

// A record of the shape the program reads: required fields first, optional
// ones at the end.
struct Sample {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t level = 0;
  std::optional<std::string> note;

  bool operator==(const Sample&) const = default;
};

Result<Sample> read_sample(std::string_view text) {
  return read_document<Sample>(text, [](Decoder& decoder) -> Result<Sample> {
    Sample sample;
    // Each entry is a key, a required flag and a callback that stores into sample. The array's
    // order is both the positional order and the order in which missing fields are named. Wrapping
    // note in nullable lets null leave it unset; level has no such wrapper, so a null there is a
    // type error.
    const std::array<FieldReader, 4> fields{{
        {"id", true, into(sample.id)},
        {"name", true, into(sample.name)},
        {"level", false, into(sample.level)},
        {"note", false, nullable([&sample](Decoder& d) -> Status {
           Result<std::string> note = d.read_string();
           // The read's error text is carried into a new Error, so the failure passes through the
           // Status-returning callback.
           if (!note) return Error{note.error()};
           sample.note = std::move(*note);
           return {};
         })},
    }};
    // A failed read turns into an error of the Result<Sample>; on success the filled sample is
    // returned.
    if (Status read = read_struct(decoder, "Sample", fields); !read) return Error{read.error()};
    return sample;
  });
}

// A set value means the text must be read to exactly that Sample; otherwise, error is the exact
// message expected.
struct StructCase {
  std::string name;
  std::string text;
  std::optional<Sample> value;
  std::string error;

  friend void PrintTo(const StructCase& c, std::ostream* os) { *os << c.name; }
};

class StructReader : public ::testing::TestWithParam<StructCase> {};

TEST_P(StructReader, ReadsObjectAndPositionalForms) {
  const StructCase& c = GetParam();
  Result<Sample> sample = read_sample(c.text);
  if (c.value) {
    ASSERT_TRUE(sample.ok()) << sample.error();
    EXPECT_EQ(*sample, *c.value);
  } else {
    ASSERT_FALSE(sample.ok());
    EXPECT_EQ(sample.error(), c.error);
  }
}

// A duplicate is reported at the end of the repeated key, before its value: column 23 in the
// "Duplicate" case. The array form needs at least the two required elements and at most four. Its
// length errors always name 4 and point at the closing bracket; for example, [1,"a",2,null,5,6]
// fails at column 18. A missing field is reported at the closing brace.
INSTANTIATE_TEST_SUITE_P(
    Cases, StructReader,
    ::testing::Values(
        StructCase{"DeclarationOrder", R"({"id":1,"name":"a","level":2,"note":"n"})", Sample{1, "a", 2, "n"}, ""},
        StructCase{"AnyOrder", R"({"note":null,"level":2,"name":"a","id":1})", Sample{1, "a", 2, std::nullopt}, ""},
        StructCase{"OptionalLeftOut", R"({"id":1,"name":"a"})", Sample{1, "a", 0, std::nullopt}, ""},
        StructCase{"UnknownKeysSkippedWithTheirValues",
                   R"({"x":{"a":[1,2,{"b":null}]},"id":1,"x":-1.5e3,"name":"a","y":[]})", Sample{1, "a", 0, {}}, ""},
        StructCase{"EscapedKeyMatches", R"({"\u0069d":1,"name":"a"})", Sample{1, "a", 0, {}}, ""},
        StructCase{"Positional", R"([1,"a",2,"n"])", Sample{1, "a", 2, "n"}, ""},
        StructCase{"PositionalOptionalsLeftOff", R"([1,"a"])", Sample{1, "a", 0, {}}, ""},
        StructCase{"PositionalNullOptional", R"([1,"a",3,null])", Sample{1, "a", 3, {}}, ""},
        StructCase{"Empty", "{}", std::nullopt, "missing field `id` at line 1 column 2"},
        StructCase{"FirstMissingInDeclarationOrder", "{\n\"level\":1\n}", std::nullopt,
                   "missing field `id` at line 3 column 1"},
        StructCase{"KeysMatchCase", R"({"ID":1,"name":"a"})", std::nullopt, "missing field `id` at line 1 column 19"},
        StructCase{"Duplicate", R"({"id":1,"name":"a","id":1})", std::nullopt,
                   "duplicate field `id` at line 1 column 23"},
        StructCase{"DuplicateNullOptional", R"({"id":1,"name":"a","note":null,"note":"n"})", std::nullopt,
                   "duplicate field `note` at line 1 column 37"},
        StructCase{"WrongFieldType", R"({"id":"1","name":"a"})", std::nullopt,
                   "invalid type: string \"1\", expected u64 at line 1 column 9"},
        StructCase{"NullRequiredText", R"({"id":1,"name":null})", std::nullopt,
                   "invalid type: null, expected a string at line 1 column 19"},
        StructCase{"NullOptionalNumber", R"({"id":1,"name":"a","level":null})", std::nullopt,
                   "invalid type: null, expected u32 at line 1 column 31"},
        StructCase{"TypeErrorBeforeSyntaxError", R"({"id":true,)", std::nullopt,
                   "invalid type: boolean `true`, expected u64 at line 1 column 10"},
        StructCase{"SyntaxErrorBeforeMissingField", R"({"name":"a",})", std::nullopt,
                   "key must be a string at line 1 column 13"},
        StructCase{"PositionalTooShort", R"([1])", std::nullopt,
                   "invalid length 1, expected struct Sample with 4 elements at line 1 column 3"},
        StructCase{"PositionalEmpty", R"([])", std::nullopt,
                   "invalid length 0, expected struct Sample with 4 elements at line 1 column 2"},
        StructCase{"PositionalTooLong", R"([1,"a",2,null,5,6])", std::nullopt,
                   "invalid length 6, expected struct Sample with 4 elements at line 1 column 18"},
        StructCase{"PositionalWrongType", R"(["a",1])", std::nullopt,
                   "invalid type: string \"a\", expected u64 at line 1 column 4"},
        StructCase{"NotARecord", "5", std::nullopt,
                   "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
        StructCase{"NullRecord", "null", std::nullopt, "invalid type: null, expected struct Sample at line 1 column 4"},
        StructCase{"SecondRecord", R"({"id":1,"name":"a"} {})", std::nullopt,
                   "trailing characters at line 1 column 21"}),
    [](const auto& info) { return info.param.name; });

// A closed record names every key it accepts: anything else is refused, even
// a key that a later field would skip, and only the object form is read.
TEST(ClosedStructReader, RefusesEveryKeyItDoesNotName) {
  // field_count takes the first entries of one array, so the same readers test a record that names
  // only id or both id and name.
  struct Case {
    std::string text;
    std::size_t field_count;
    std::string error;  // empty: read
  };
  // The unknown-field message lists the accepted keys in the entries' order: "expected `id`" with
  // one entry, "expected one of `id`, `name`" with two. An empty object passes because both fields
  // are optional.
  const Case cases[] = {
      {R"({"name":"a","id":1})", 2, ""},
      {"{}", 1, ""},
      {R"({"id":1,"nam":"a"})", 2, "unknown field `nam`, expected one of `id`, `name` at line 1 column 13"},
      {R"({"Id":1})", 1, "unknown field `Id`, expected `id` at line 1 column 5"},
      {R"({"id":1,"id":2})", 1, "duplicate field `id` at line 1 column 12"},
      {"[1]", 1, "invalid type: sequence, expected struct Closed at line 1 column 1"},
      {R"({"id":"1"})", 1, "invalid type: string \"1\", expected u64 at line 1 column 9"},
  };
  for (const Case& c : cases) {
    // id and name are created fresh for each case, because the readers capture them by reference.
    std::uint64_t id = 0;
    std::string name;
    const std::array<FieldReader, 2> fields{{{"id", false, into(id)}, {"name", false, into(name)}}};
    Result<bool> read = read_document<bool>(c.text, [&](Decoder& decoder) -> Result<bool> {
      if (Status s = read_closed_struct(decoder, "Closed", std::span(fields).first(c.field_count)); !s)
        return Error{s.error()};
      return true;
    });
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.text << ": " << read.error();
    } else {
      EXPECT_EQ(read.ok() ? "" : read.error(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvane::json
