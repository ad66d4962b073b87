/*
 * Tests of the process argument helpers: automation_requested and own_arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/process_args.h"

namespace orvane::shell {
namespace {

// Automation is on only when the context allows it and some argument after the program path is
// exactly "--automation".
TEST(ShellAutomation, EnabledOnlyWhenAllowedAndAskedFor) {
  struct Case {
    bool allowed;
    std::vector<std::string> args;
    bool expected;
  };
  // args[0] is the program path and never counts; "--automation=1" does not match, so the flag is
  // compared whole.
  std::vector<Case> cases = {
      {true, {"orvane-test", "--automation"}, true},
      {true, {"orvane-test", "--other", "--automation"}, true},
      {false, {"orvane", "--automation"}, false},  // the product never accepts it
      {true, {"orvane-test"}, false},
      {true, {"--automation"}, false},  // the program path itself does not count
      {true, {"orvane-test", "--automation=1"}, false},
      {true, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(automation_requested(c.allowed, c.args), c.expected)
        << c.allowed << " " << ::testing::PrintToString(c.args);
  }
}

TEST(ShellProcess, OwnArgumentsStartWithTheProgramPath) {
  auto args = own_arguments();
  ASSERT_FALSE(args.empty());
  // Relies on this test binary's path containing "shell_tests".
  EXPECT_NE(args.front().find("shell_tests"), std::string::npos);
}

}  // namespace
}  // namespace orvane::shell
