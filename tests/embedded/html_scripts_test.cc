/*
 * Tests the two helpers used to allow inline scripts under a CSP. script_hash gives a script's
 * quoted sha256 source expression. inline_scripts scans an HTML page for the bodies of inline
 * script elements. The scanner cases pin down which tags and end tags count, how comments, quoted
 * attributes and raw-text elements hide script-like text, and what happens when input ends
 * mid-element.
 */
#include "embed/html_scripts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embed/script_hash.h"

namespace orvane::embed {
namespace {

TEST(ScriptHash, MatchesKnownDigests) {
  struct Case {
    std::string input, expected;
  };
  const std::vector<Case> cases = {
      {"", "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"abc", "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"},
  };
  for (const Case& c : cases) {
    auto hash = script_hash(c.input);
    ASSERT_TRUE(hash.ok());
    EXPECT_EQ(*hash, c.expected);
    // 53 is the quoted form: 8 characters of 'sha256- prefix, 44 of base64 for the 32-byte digest,
    // and the closing quote.
    EXPECT_EQ(hash->size(), 53u);
  }
}

// name becomes the generated test's suffix, so it must be unique and made only of identifier
// characters.
struct ScanCase {
  const char* name;
  std::string html;
  std::vector<std::string> scripts;
};

class InlineScripts : public ::testing::TestWithParam<ScanCase> {};

TEST_P(InlineScripts, FindsBodiesAsStored) {
  std::vector<std::string> got;
  // The scanner yields views into the page; copying them into strings lets the result compare
  // against the expected vector.
  for (std::string_view s : inline_scripts(GetParam().html)) got.emplace_back(s);
  EXPECT_EQ(got, GetParam().scripts);
}

// A script that only names a src, or has an empty body, contributes nothing. <!--> and <!--->
// close a comment at once. </scripts> does not end a script but </script > does. The contents of
// title, textarea and style are never scanned. An unclosed script runs to the end of input, while
// an unclosed comment ends the scan.
INSTANTIATE_TEST_SUITE_P(
    Pages, InlineScripts,
    ::testing::Values(
        ScanCase{"Plain", "<html><script>a()</script><p>x</p><script>b()</script></html>", {"a()", "b()"}},
        ScanCase{"KeepsWhitespaceAndLineEnds", "<script>\r\n  a();\r\n</script>", {"\r\n  a();\r\n"}},
        ScanCase{"EmptyBodyAddsNothing", "<script src=\"/a.js\"></script><script></script>", {}},
        ScanCase{"ExternalWithAttributes",
                 "<script type=module crossorigin src=/x.js></script><script defer>c</script>",
                 {"c"}},
        ScanCase{"UppercaseAndMixedCase", "<SCRIPT>A</SCRIPT><Script>B</sCrIpT>", {"A", "B"}},
        ScanCase{"CommentsHideScripts", "<!-- <script>no</script> --><script>yes</script><!----><!-- - -->", {"yes"}},
        ScanCase{"AbruptlyClosedComments", "<!--><script>a</script><!---><script>b</script>", {"a", "b"}},
        ScanCase{"QuotedGreaterThanInAttributes", "<script data-a=\"x>y\" data-b='</script>'>z</script>", {"z"}},
        ScanCase{"ScriptTextInAnotherTagsAttribute",
                 "<div title=\"<script>no</script>\"></div><script>yes</script>",
                 {"yes"}},
        ScanCase{"EndTagNeedsADelimiter", "<script>a</scripts>b</script >", {"a</scripts>b"}},
        ScanCase{"TagNameMustMatchExactly", "<scripts>no</scripts><scriptx>no</scriptx>", {}},
        ScanCase{"RawTextElementsHideScripts",
                 "<title><script>no</script></title><textarea><script>no</script></textarea>"
                 "<style>/* <script>no</script> */</style><script>yes</script>",
                 {"yes"}},
        ScanCase{"CommentTextInsideScriptIsScript", "<script><!-- a --></script>", {"<!-- a -->"}},
        ScanCase{"DoctypeAndStrayLessThan",
                 "<!DOCTYPE html><p>1 < 2</p><script>if (1 < 2) x()</script>",
                 {"if (1 < 2) x()"}},
        ScanCase{"UnclosedScriptRunsToTheEnd", "<script>tail()", {"tail()"}},
        ScanCase{"UnclosedCommentEndsTheScan", "<!-- <script>no</script>", {}},
        ScanCase{"Utf8Untouched", "<script>t = \"é€\"</script>", {"t = \"é€\""}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::embed
