/*
 * Table-driven checks of parse_special_host, parse_opaque_host and is_loopback_host.
 * parse_special_host lowers domains, reads IPv4 in every numeric form, compresses bracketed IPv6
 * and converts Unicode domains to ASCII. parse_opaque_host percent-encodes instead. Both parsers
 * return a Result holding either the serialised host or error text, and expect_hosts checks
 * whichever is expected.
 */
#include "common/url_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {
namespace {

struct HostCase {
  const char* input;
  const char* host;  // the serialised host; null: the parser refuses it
  const char* error = nullptr;
};

// N lets the table's size be deduced. The function pointer lets both parsers share one runner.
template <std::size_t N>
void expect_hosts(Result<std::string> (*parse)(std::string_view), const HostCase (&cases)[N]) {
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.input);
    const Result<std::string> host = parse(c.input);
    if (c.host != nullptr) {
      // Fatal, so the value is never read from a failed Result.
      ASSERT_TRUE(host) << host.error();
      EXPECT_EQ(*host, c.host);
    } else {
      ASSERT_FALSE(host) << *host;
      EXPECT_EQ(host.error(), c.error);
    }
  }
}

// Rows as the URL standard's own test data has them.
TEST(ParseSpecialHost, ReadsEveryFormAsTheStandardDoes) {
  const HostCase cases[] = {
      {"Orvane.CLOUD", "orvane.cloud"},
      {"%41.com", "a.com"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x.0x.0", "0.0.0.0"},
      {"%30%78%63%30%2e%30%32%35%30.01", "192.168.0.1"},
      {"192.0x00A80001", "192.168.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"127.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"017700000001", "127.0.0.1"},
      {"0xffffffff", "255.255.255.255"},
      {"4294967295", "255.255.255.255"},
      {"1.2.3.4..", "1.2.3.4.."},  // the last part is empty, so no number: a domain
      {"0xffffffff1", nullptr, "invalid IPv4 address"},
      {"4294967296", nullptr, "invalid IPv4 address"},
      {"256.256.256.256", nullptr, "invalid IPv4 address"},
      {"1.256.3", nullptr, "invalid IPv4 address"},
      {"10.0.0.09", nullptr, "invalid IPv4 address"},
      {"1.2.3.4.5", nullptr, "invalid IPv4 address"},
      {"1..2", nullptr, "invalid IPv4 address"},
      {"foo.0x", nullptr, "invalid IPv4 address"},
      {"foo.09", nullptr, "invalid IPv4 address"},
      {"[::127.0.0.1]", "[::7f00:1]"},
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[::ffff:127.0.0.1]", "[::ffff:7f00:1]"},
      {"[1:0::]", "[1::]"},
      {"[1:0:0:2::3:0]", "[1::2:0:0:3:0]"},
      {"[0:0:0:0:0:0:0:0]", "[::]"},
      {"[ABCD:0:0:0:1:0:0:0]", "[abcd::1:0:0:0]"},
      {"[::1", nullptr, "invalid IPv6 address"},
      {"[:1]", nullptr, "invalid IPv6 address"},
      {"[1::2::3]", nullptr, "invalid IPv6 address"},
      {"[1:2:3:4:5:6:7:8:9]", nullptr, "invalid IPv6 address"},
      {"[1:2:3:4:5:6:7]", nullptr, "invalid IPv6 address"},
      {"[::1.2.3.]", nullptr, "invalid IPv6 address"},
      {"[::01.2.3.4]", nullptr, "invalid IPv6 address"},
      {"[::1%25lo]", nullptr, "invalid IPv6 address"},
      {"a b", nullptr, "invalid domain character"},
      {"a%20b", nullptr, "invalid domain character"},
      {"a%b", nullptr, "invalid domain character"},
      {"a^b", nullptr, "invalid domain character"},
      {"a|b", nullptr, "invalid domain character"},
      {"a%00b", nullptr, "invalid domain character"},
      // Domains to ASCII (UTS #46, non-transitional).
      {"\xef\xbc\xa7\xef\xbc\xaf.com", "go.com"},
      {"%ef%bc%a7%ef%bc%af.com", "go.com"},
      {"www.foo\xe3\x80\x82"
       "bar.com",
       "www.foo.bar.com"},
      {"fa\xc3\x9f.ExAmPlE", "xn--fa-hia.example"},
      {"\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xbd\xa0\xe5\xa5\xbd", "xn--6qqa088eba"},
      {"\xff.com", nullptr, "invalid domain name"},
      {"\xc3\xa9%00.com", nullptr, "invalid domain character"},
  };
  expect_hosts(parse_special_host, cases);
}

// Existing escapes and letter case are kept, bytes beyond ASCII get uppercase hex escapes, and a
// space or ^ is refused.
TEST(ParseOpaqueHost, PercentEncodesWhatIsNotForbidden) {
  const HostCase cases[] = {
      {"ex%41mple", "ex%41mple"},
      {"\xc3\xa9", "%C3%A9"},
      {"Host", "Host"},
      {"[::1]", "[::1]"},
      {"a b", nullptr, "invalid host character"},
      {"a^b", nullptr, "invalid host character"},
  };
  expect_hosts(parse_opaque_host, cases);
}

TEST(IsLoopbackHost, KnowsEveryNameAndAddressOfThisMachine) {
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true},
      {"LOCALHOST", true},
      {"files.localhost", true},
      {"localhost.", true},
      {"127.0.0.1", true},
      {"127.0.0.2", true},
      {"127.255.255.254", true},
      {"127.1", true},
      {"0x7f.1", true},
      {"2130706433", true},
      {"[::1]", true},
      {"[0:0:0:0:0:0:0:1]", true},
      {"[::ffff:127.0.0.1]", true},
      {"[::ffff:7f00:2]", true},
      {"128.0.0.1", false},
      {"126.255.255.255", false},
      {"[::2]", false},
      {"[::127.0.0.1]", false},
      {"[::ffff:128.0.0.1]", false},
      {"orvane.cloud", false},
      {"localhost.orvane.cloud", false},
      {"notlocalhost", false},
      {"", false},
      {"[::1", false},
  };
  for (const auto& [host, loopback] : cases) {
    EXPECT_EQ(is_loopback_host(host), loopback) << host;
  }
}

}  // namespace
}  // namespace orvane
