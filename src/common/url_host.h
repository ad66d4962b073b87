// URL hosts read the way the WHATWG URL standard's host parser reads them, so
// that the host a rule judges is the host that is contacted: domains
// percent-decoded, mapped to ASCII (IDNA) and lower-cased; every IPv4 form
// (hexadecimal, octal, fewer than four parts, a trailing dot) as dotted
// decimal; IPv6 addresses compressed, in brackets. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane {

// The serialised host of a URL with a special scheme (http, https, ws, wss,
// ftp, file). `input` is the host as written, brackets included for IPv6;
// it must not be empty. The error names the fault, such as "invalid IPv4
// address".
Result<std::string> parse_special_host(std::string_view input);

// The serialised host of a URL with any other scheme: an IPv6 address, or the
// text percent-encoded as an opaque host.
Result<std::string> parse_opaque_host(std::string_view input);

// Whether `host` (as written in a URL, in any form the parser above reads)
// names this machine: "localhost" and the names below it, 127.0.0.0/8, ::1
// and the IPv4-mapped ::ffff:127.0.0.0/104.
bool is_loopback_host(std::string_view host);

// `text` with every "%XX" of two hexadecimal digits replaced by its byte.
std::string percent_decode(std::string_view text);

}  // namespace orvane
