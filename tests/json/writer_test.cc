#include "json/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace orvane::json {
namespace {

struct EscapeCase {
  std::string name;
  std::string text;
  std::string written;

  friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

class JsonWriterEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonWriterEscapes, EscapesOnlyWhatJsonRequires) {
  const EscapeCase& c = GetParam();
  Result<std::string> text = to_compact_text(OrderedJson(c.text));
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonWriterEscapes,
                         ::testing::Values(EscapeCase{"Plain", "Build 12", "\"Build 12\""},
                                           EscapeCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                                           EscapeCase{"ShortForms", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
                                           EscapeCase{"OtherControlsLowercase", std::string("\0\x01\x1f\x0b", 4),
                                                      "\"\\u0000\\u0001\\u001f\\u000b\""},
                                           EscapeCase{"SolidusRaw", "versions/12", "\"versions/12\""},
                                           EscapeCase{"DeleteRaw", "\x7f", "\"\x7f\""},
                                           EscapeCase{"NonAsciiRaw", "caf\xC3\xA9 \xF0\x9F\x98\x80",
                                                      "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""}),
                         [](const auto& info) { return info.param.name; });

TEST(JsonWriter, WritesCompactObjectsInInsertionOrder) {
  OrderedJson object = OrderedJson::object();
  // The largest u64 must come out as its full integer digits, which is why it is stored as
  // std::uint64_t.
  object["zeta"] = std::uint64_t{18446744073709551615u};
  object["alpha"] = nullptr;
  object["mid"] = OrderedJson::array({true, false});
  Result<std::string> text = to_compact_text(object);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"({"zeta":18446744073709551615,"alpha":null,"mid":[true,false]})");
}

TEST(JsonWriter, RefusesTextThatIsNotUtf8) {
  // A lone 0xFF byte can never appear in UTF-8. Only the "invalid UTF-8" part of the message is
  // checked, not the whole text.
  Result<std::string> text = to_compact_text(OrderedJson(std::string("a\xff")));
  ASSERT_FALSE(text.ok());
  EXPECT_NE(text.error().find("invalid UTF-8"), std::string::npos) << text.error();
}

}  // namespace
}  // namespace orvane::json
