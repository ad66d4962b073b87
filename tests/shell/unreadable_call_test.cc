// Calls whose text no JSON reader takes are still answered.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "shell/message_repair.h"
#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

using nlohmann::json;

// One input to replace_unreadable_characters and the exact text it must return; name becomes the
// test's suffix.
struct RepairCase {
  std::string name;
  std::string text;
  std::string repaired;

  // Prints only the name, so gtest messages show the case name instead of raw bytes.
  friend void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }
};

class ReplaceUnreadableCharacters : public ::testing::TestWithParam<RepairCase> {};

TEST_P(ReplaceUnreadableCharacters, ReplacesOnlyWhatNoReaderTakes) {
  EXPECT_EQ(replace_unreadable_characters(GetParam().text), GetParam().repaired);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplaceUnreadableCharacters,
    ::testing::Values(RepairCase{"LoneHigh", R"({"a":"x\ud800y"})", R"({"a":"x\ufffdy"})"},
                      RepairCase{"LoneLow", R"({"a":"\uDC00"})", R"({"a":"\ufffd"})"},
                      RepairCase{"HighAtTheEnd", R"(["\ud83d"])", R"(["\ufffd"])"},
                      RepairCase{"HighBeforeAPair", R"(["\ud83d\ud83d\ude00"])", R"(["\ufffd\ud83d\ude00"])"},
                      RepairCase{"HighBeforeAnotherEscape", R"(["\ud800\u0041"])", R"(["\ufffd\u0041"])"},
                      RepairCase{"PairStays", R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
                      RepairCase{"EscapedBackslashIsNoEscape", R"(["\\ud800"])", R"(["\\ud800"])"},
                      RepairCase{"InAKey", R"({"\udfff":1})", R"({"\ufffd":1})"},
                      RepairCase{"OtherEscapesStay", R"(["\u00e9\n\"\/"])", R"(["\u00e9\n\"\/"])"},
                      RepairCase{"ShortEscapeIsLeftToTheReader", R"(["\ud8"])", R"(["\ud8"])"},
                      RepairCase{"BadByte",
                                 "[\"a\xFF"
                                 "b\"]",
                                 "[\"a\xEF\xBF\xBD"
                                 "b\"]"}),
    [](const auto& info) { return info.param.name; });

// Resolves with the JSON payload unchanged; any other command returns false and is treated as not
// handled here.
bool echo(Invoke& call) {
  if (call.command != "echo") return false;
  call.resolver.resolve(std::get<json>(call.payload));
  return true;
}

// A page posts what JSON.stringify writes for a lone surrogate; the call is
// rejected with a clear text instead of being left pending.
TEST(UnreadableCall, IsRejectedWithAClearText) {
  testing::InProcessApp app(testing::builder_with_scheme().invoke_handler(echo), testing::test_context());
  auto& runtime = app.runtime();
  const std::string expected = "invalid call: the command name or arguments hold text that is not valid Unicode";
  // Three calls: a lone high surrogate in the name, a lone low surrogate in an argument, and a
  // truncated UTF-8 sequence in an argument.
  for (const std::string& cmd_and_payload : {std::string(R"("cmd":"ech\ud800o","payload":{})"),
                                             std::string(R"("cmd":"echo","payload":{"fileName":"a\udc00.csv"})"),
                                             std::string("\"cmd\":\"echo\",\"payload\":{\"text\":\"\xC3\"}")}) {
    SCOPED_TRACE(cmd_and_payload);
    auto settled = std::make_shared<std::promise<testing::PageReply>>();
    auto answer = settled->get_future();
    // Each round registers a fresh pair of callbacks that share one promise, so whichever one the
    // shell answers settles it.
    const long long ok = runtime.register_callback("main", [settled](json value) {
      settled->set_value({true, std::move(value)});
    });
    const long long error = runtime.register_callback("main", [settled](json value) {
      settled->set_value({false, std::move(value)});
    });
    // Built by hand so the escapes reach the shell exactly as a page's JSON.stringify would write
    // them, with the bridge token the shell expects.
    runtime.post_raw_message("main", R"({"token":")" + runtime.token() + R"(","callback":)" + std::to_string(ok) +
                                         R"(,"error":)" + std::to_string(error) + "," + cmd_and_payload + "}");
    // Ten seconds bound the wait, so a call left pending fails here instead of hanging the test.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const testing::PageReply reply = answer.get();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, json(expected));
  }
  // A readable call next to them still goes through.
  EXPECT_EQ(runtime.invoke("main", "echo", json{{"text", "\xF0\x9F\x98\x80"}}).get().value,
            (json{{"text", "\xF0\x9F\x98\x80"}}));
}

// A message with the wrong token is dropped: not even a rejection is sent back to the page.
TEST(UnreadableCall, WithoutTheBridgeTokenStaysUnanswered) {
  testing::InProcessApp app(testing::builder_with_scheme().invoke_handler(echo), testing::test_context());
  auto& runtime = app.runtime();
  // The count of scripts sent to the page before the post; an unchanged count afterwards means no
  // answer went out.
  const std::size_t before = runtime.scripts("main").size();
  runtime.post_raw_message("main", R"({"token":"wrong","callback":1,"error":2,"cmd":"\ud800","payload":{}})");
  EXPECT_EQ(runtime.scripts("main").size(), before);
}

}  // namespace
}  // namespace orvane::shell
