/*
 * Tests CoreArgs, which reads typed values by key from a command's invoke payload and reports each
 * failure as "invalid args `key` for command `name`: reason". The parameterized cases read "k"
 * from a "core:menu|new" payload with one reader at a time. Each expects either "ok " plus the
 * value shown on one line, or the whole error text. A second group checks lists, flags and numbers
 * on "cmd". In the cases shown, required readers refuse missing keys and optional readers return
 * none when a key is missing or null. Numbers come back as doubles, so integers print with ".0",
 * and range-checked numbers name their bounds.
 */
#include "shell/core_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

using nlohmann::json;

// What a reader made of the key "k", as one line, or the error text.
using Reader = std::function<std::string(const CoreArgs&)>;

// if constexpr compiles only the branch for T, so each type only needs its own form of output.
// Bools print as words, JSON through dump, and u32 lists comma-joined.
template <typename T>
std::string show(const T& value) {
  std::ostringstream out;
  if constexpr (std::is_same_v<T, bool>) {
    out << (value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, json>) {
    out << value.dump();
  } else if constexpr (std::is_same_v<T, std::vector<std::uint32_t>>) {
    for (std::size_t i = 0; i < value.size(); ++i) out << (i ? "," : "") << value[i];
  } else {
    out << value;
  }
  return out.str();
}

// This overload is more specialised and so wins for optionals, printing "none" when the optional
// is empty.
template <typename T>
std::string show(const std::optional<T>& value) {
  return value ? show(*value) : "none";
}

// Adapts a pointer to a CoreArgs member reader into a Reader that always reads key "k".
template <typename T>
Reader read(Result<T> (CoreArgs::*reader)(std::string_view) const) {
  return [reader](const CoreArgs& args) {
    auto got = (args.*reader)("k");
    return got ? "ok " + show(got.value()) : got.error();
  };
}

struct Case {
  std::string name;
  Reader reader;
  InvokePayload payload;
  std::string expected;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class CoreArgsRead : public ::testing::TestWithParam<Case> {};

TEST_P(CoreArgsRead, ReadsOrRejectsWithTheWholeText) {
  const Case& c = GetParam();
  EXPECT_EQ(c.reader(CoreArgs("core:menu|new", c.payload)), c.expected);
}

// Every error from reading "k" on this command starts with this text.
const std::string PREFIX = "invalid args `k` for command `core:menu|new`: ";
// Numbers that become the window system's integers.
const Reader read_pixel = [](const CoreArgs& args) {
  auto got = args.number_in("k", -2147483648.0, 2147483647.0);
  return got ? "ok " + json(*got).dump() : got.error();
};
const Reader read_optional_pixel = [](const CoreArgs& args) {
  auto got = args.optional_number_in("k", -2147483648.0, 2147483647.0);
  // The result has two levels: an error, a present but empty optional printed as "ok none", or a
  // value.
  return got ? (*got ? "ok " + json(**got).dump() : "ok none") : got.error();
};
// The value sits beside an unrelated key, so a reader must pick out its own key and ignore the
// rest.
json with(json value) { return json{{"k", std::move(value)}, {"other", "ignored"}}; }

// For u32, 4294967295 passes, while 4294967296 and -1 fail as values and 1.5 fails as a type. For
// pixels, 2147483647.5 lies above the upper bound even though its integer part is in range. A
// bytes payload gets its own message, and an array payload gives none for an optional flag. Each
// test is named by its case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CoreArgsRead,
    ::testing::Values(
        Case{"TextMissing", read(&CoreArgs::text), json::object(),
             PREFIX + "command core:menu|new missing required key k"},
        Case{"TextNull", read(&CoreArgs::text), with(nullptr), PREFIX + "invalid type: null, expected a string"},
        Case{"TextGiven", read(&CoreArgs::text), with("File"), "ok File"},
        Case{"OptionalTextNull", read(&CoreArgs::optional_text), with(nullptr), "ok none"},
        Case{"OptionalTextNumber", read(&CoreArgs::optional_text), with(5),
             PREFIX + "invalid type: integer `5`, expected a string"},
        Case{"FlagMissing", read(&CoreArgs::flag), json::object(),
             PREFIX + "command core:menu|new missing required key k"},
        Case{"FlagText", read(&CoreArgs::flag), with("true"),
             PREFIX + "invalid type: string \"true\", expected a boolean"},
        Case{"FlagGiven", read(&CoreArgs::flag), with(false), "ok false"},
        Case{"OptionalFlagMissing", read(&CoreArgs::optional_flag), json::object(), "ok none"},
        Case{"U32Max", read(&CoreArgs::u32), with(4294967295u), "ok 4294967295"},
        Case{"U32TooLarge", read(&CoreArgs::u32), with(4294967296u),
             PREFIX + "invalid value: integer `4294967296`, expected u32"},
        Case{"U32Negative", read(&CoreArgs::u32), with(-1), PREFIX + "invalid value: integer `-1`, expected u32"},
        Case{"U32Fraction", read(&CoreArgs::u32), with(1.5),
             PREFIX + "invalid type: floating point `1.5`, expected u32"},
        Case{"OptionalU32Null", read(&CoreArgs::optional_u32), with(nullptr), "ok none"},
        Case{"U32List", read(&CoreArgs::u32_list), with({3, 1, 2}), "ok 3,1,2"},
        Case{"U32ListBadElement", read(&CoreArgs::u32_list), with({3, "a"}),
             PREFIX + "invalid type: string \"a\", expected u32"},
        Case{"U32ListNotAList", read(&CoreArgs::u32_list), with(3),
             PREFIX + "invalid type: integer `3`, expected a sequence"},
        Case{"OptionalU32ListMissing", read(&CoreArgs::optional_u32_list), json::object(), "ok none"},
        Case{"NumberFraction", read(&CoreArgs::number), with(-12.5), "ok -12.5"},
        Case{"NumberText", read(&CoreArgs::number), with("1"), PREFIX + "invalid type: string \"1\", expected f64"},
        Case{"OptionalNumberNull", read(&CoreArgs::optional_number), with(nullptr), "ok none"},
        Case{"PixelLowest", read_pixel, with(-2147483648), "ok -2147483648.0"},
        Case{"PixelHighest", read_pixel, with(2147483647), "ok 2147483647.0"},
        Case{"PixelFraction", read_pixel, with(-0.5), "ok -0.5"},
        Case{"PixelHuge", read_pixel, with(1e308),
             PREFIX + "invalid value: floating point `1e+308`, expected a number from -2147483648 to 2147483647"},
        Case{"PixelHugeNegative", read_pixel, with(-1e308),
             PREFIX + "invalid value: floating point `-1e+308`, expected a number from -2147483648 to 2147483647"},
        Case{"PixelJustAbove", read_pixel, with(2147483647.5),
             PREFIX + "invalid value: floating point `2147483647.5`, expected a number from -2147483648 to 2147483647"},
        Case{"PixelIntegerAbove", read_pixel, with(2147483648u),
             PREFIX + "invalid value: integer `2147483648`, expected a number from -2147483648 to 2147483647"},
        Case{"PixelText", read_pixel, with("1"), PREFIX + "invalid type: string \"1\", expected f64"},
        Case{"OptionalPixelNull", read_optional_pixel, with(nullptr), "ok none"},
        Case{"OptionalPixelHuge", read_optional_pixel, with(1e308),
             PREFIX + "invalid value: floating point `1e+308`, expected a number from -2147483648 to 2147483647"},
        Case{"Object", read(&CoreArgs::object), with({{"a", 1}}), "ok {\"a\":1}"},
        Case{"ObjectList", read(&CoreArgs::object), with(json::array()),
             PREFIX + "invalid type: sequence, expected a map"},
        Case{"OptionalObjectMissing", read(&CoreArgs::optional_object), json::object(), "ok none"},
        Case{"BytesPayload", read(&CoreArgs::optional_text), std::vector<std::uint8_t>{1, 2},
             PREFIX + "command core:menu|new expected a value for key k but the IPC call used a bytes payload"},
        Case{"PayloadNotAnObject", read(&CoreArgs::optional_flag), json::array({1}), "ok none"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

namespace lists_flags_numbers {

using Read = std::function<std::string(const CoreArgs&)>;

// Each string is wrapped in brackets, so an empty element shows as "[]".
const Read texts = [](const CoreArgs& args) {
  auto got = args.texts("paths");
  if (!got) return got.error();
  std::string out = "ok";
  for (const auto& text : *got) out += " [" + text + "]";
  return out;
};
const Read flag = [](const CoreArgs& args) {
  auto got = args.flag("on");
  return got ? std::string(*got ? "ok true" : "ok false") : got.error();
};
const Read number = [](const CoreArgs& args) {
  auto got = args.number("x");
  return got ? "ok " + json(*got).dump() : got.error();
};

struct Case {
  Read read;
  InvokePayload payload;
  std::string expected;
};

TEST(CoreArgs, ReadsListsFlagsAndNumbersStrictly) {
  // List elements are checked one by one, and null is never accepted as text. A flag must be a
  // real boolean. A number accepts integers and fractions but not strings or maps. A payload that
  // is not an object makes a required key count as missing.
  const std::vector<Case> cases = {
      {texts, json{{"paths", {"a", "", "b"}}}, "ok [a] [] [b]"},
      {texts, json{{"paths", json::array()}}, "ok"},
      {texts, json::object(), "invalid args `paths` for command `cmd`: command cmd missing required key paths"},
      {texts, json{{"paths", "a"}},
       "invalid args `paths` for command `cmd`: invalid type: string \"a\", expected a sequence"},
      {texts, json{{"paths", {"a", 1}}},
       "invalid args `paths` for command `cmd`: invalid type: integer `1`, expected a string"},
      {texts, json{{"paths", json::array({nullptr})}},
       "invalid args `paths` for command `cmd`: invalid type: null, expected a string"},
      {flag, json{{"on", false}}, "ok false"},
      {flag, json{{"on", nullptr}}, "invalid args `on` for command `cmd`: invalid type: null, expected a boolean"},
      {flag, json{{"on", "true"}},
       "invalid args `on` for command `cmd`: invalid type: string \"true\", expected a boolean"},
      {flag, std::vector<std::uint8_t>{1},
       "invalid args `on` for command `cmd`: command cmd expected a value for key on but the IPC call used a "
       "bytes payload"},
      {number, json{{"x", 3}}, "ok 3.0"},
      {number, json{{"x", -2.5}}, "ok -2.5"},
      {number, json{{"x", 1e300}}, "ok 1e+300"},
      {number, json{{"x", "3"}}, "invalid args `x` for command `cmd`: invalid type: string \"3\", expected f64"},
      {number, json{{"x", json::object()}}, "invalid args `x` for command `cmd`: invalid type: map, expected f64"},
      {number, json::array({1}), "invalid args `x` for command `cmd`: command cmd missing required key x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.read(CoreArgs("cmd", c.payload)), c.expected);
  }
  // invalid builds an error for any key with a caller's reason, using the same wording as the
  // readers.
  EXPECT_EQ(CoreArgs("set_size", json::object()).invalid("width", "expected a number above 0").message,
            "invalid args `width` for command `set_size`: expected a number above 0");
}

}  // namespace lists_flags_numbers

}  // namespace
}  // namespace orvane::shell
