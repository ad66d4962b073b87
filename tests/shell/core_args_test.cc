// The readers the shell's own commands add to the program's argument reader;
// the texts are the program's (see tests/lib/command_args_test.cc).
#include "shell/core_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

using nlohmann::json;

using Read = std::function<std::string(const CoreArgs&)>;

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
  const std::vector<Case> cases = {
      {texts, json{{"paths", {"a", "", "b"}}}, "ok [a] [] [b]"},
      {texts, json{{"paths", json::array()}}, "ok"},
      {texts, json::object(), "invalid args `paths` for command `cmd`: command cmd missing required key paths"},
      {texts, json{{"paths", "a"}},
       "invalid args `paths` for command `cmd`: invalid type: string \"a\", expected a sequence"},
      {texts, json{{"paths", {"a", 1}}},
       "invalid args `paths` for command `cmd`: invalid type: integer `1`, expected a string"},
      {texts, json{{"paths", json::array({nullptr})}}, "invalid args `paths` for command `cmd`: invalid type: null, expected a string"},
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
  EXPECT_EQ(CoreArgs("set_size", json::object()).invalid("width", "expected a number above 0").message,
            "invalid args `width` for command `set_size`: expected a number above 0");
}

}  // namespace
}  // namespace orvane::shell
