#include "common/url_host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {
namespace {

using Ipv6 = std::array<std::uint16_t, 8>;

constexpr const char* INVALID_IPV4 = "invalid IPv4 address";
constexpr const char* INVALID_IPV6 = "invalid IPv6 address";

// Forbidden host code points; a domain also forbids C0 controls, '%' and DEL.
constexpr std::string_view FORBIDDEN_IN_HOST{"\0\t\n\r #/:<>?@[\\]^|", 17};

// The explicit length of 17 keeps the leading NUL inside the view, so NUL counts as forbidden.
bool forbidden_in_host(char c) { return FORBIDDEN_IN_HOST.find(c) != std::string_view::npos; }

bool forbidden_in_domain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Comparing as unsigned keeps non-ASCII bytes (0x80 and above) from being taken for controls.
  return forbidden_in_host(c) || byte <= 0x1f || c == '%' || byte == 0x7f;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Always returns at least one part, which callers' back() relies on: "" gives one empty part,
// "a..b" gives "a", "", "b", and a trailing dot gives an empty last part.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// Values above this are out of range for every part; parsing saturates here.
constexpr std::uint64_t IPV4_NUMBER_CAP = std::uint64_t{1} << 40;

// One part of an IPv4 address: decimal, "0x" hexadecimal (digits optional)
// or "0" octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // "0x" alone leaves an empty part that parses as 0; "08" fails because 8 is not below radix 8; a
  // lone "0" stays decimal.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    // Saturating at 2^40 keeps value * 16 far below 2^64, and every over-range part still fails in
    // parse_ipv4.
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit), IPV4_NUMBER_CAP);
  }
  return value;
}

// Whether the standard reads `domain` as an IPv4 address: its last part
// (a trailing dot aside) is a number.
bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // All digits is read as a number even when it later fails, so "1.09" becomes an IPv4 error, not
  // a domain.
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // One trailing dot is allowed; "1.2.3.4." has four parts.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return make_error(INVALID_IPV4);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return make_error(INVALID_IPV4);
    numbers.push_back(*number);
  }
  const std::uint64_t last = numbers.back();
  numbers.pop_back();
  if (std::any_of(numbers.begin(), numbers.end(), [](std::uint64_t n) { return n > 255; })) {
    return make_error(INVALID_IPV4);
  }
  // The last part fills the bytes the others leave: "127.1" gives numbers [127] and last 1, which
  // must be below 2^24, so the address is 127 << 24 + 1, written 127.0.0.1.
  if (last >= (std::uint64_t{1} << (8 * (4 - numbers.size())))) return make_error(INVALID_IPV4);
  std::uint64_t address = last;
  for (std::size_t i = 0; i < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialise_ipv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The standard's IPv6 parser, step by step; `input` is without brackets.
Result<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t at = 0;
  // c() reads '\0' past the end, so lookahead never reads beyond the input.
  const auto c = [&]() -> char { return at < input.size() ? input[at] : '\0'; };
  const auto end = [&] { return at >= input.size(); };
  // A leading colon must begin "::"; compress then records piece 1, where the zero run is later
  // spread.
  if (c() == ':') {
    if (input.substr(at, 2) != "::") return make_error(INVALID_IPV6);
    at += 2;
    compress = ++piece;
  }
  while (!end()) {
    if (piece == 8) return make_error(INVALID_IPV6);
    // A colon at the start of a piece is the second of "::", the first having been eaten after the
    // previous piece; a second "::" fails.
    if (c() == ':') {
      if (compress) return make_error(INVALID_IPV6);
      ++at;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth is then neither ':' nor '.' and fails below.
    while (length < 4 && !end() && hex_value(c()) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
      ++at;
      ++length;
    }
    if (c() == '.' && !end()) {
      // An IPv4 address in the last two pieces.
      if (length == 0) return make_error(INVALID_IPV6);
      // The digits just read are read again as the first decimal number of the IPv4 part.
      at -= length;
      // The IPv4 part needs two pieces, so it must begin at piece 6 or earlier.
      if (piece > 6) return make_error(INVALID_IPV6);
      int numbers_seen = 0;
      while (!end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() != '.' || numbers_seen >= 4) return make_error(INVALID_IPV6);
          ++at;
        }
        if (end() || !is_digit(c())) return make_error(INVALID_IPV6);
        while (!end() && is_digit(c())) {
          const auto number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return make_error(INVALID_IPV6);
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return make_error(INVALID_IPV6);
          ++at;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        // Each pair of numbers fills one piece: "192.168" gives 0xc0a8.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return make_error(INVALID_IPV6);
      break;
    }
    if (!end() && c() == ':') {
      ++at;
      // A colon that ends the input fails, e.g. "1:2:".
      if (end()) return make_error(INVALID_IPV6);
    } else if (!end()) {
      return make_error(INVALID_IPV6);
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "1::2": pieces [1, 2], piece 2, compress 1, so one swap moves 2 from index 1 to 7,
    // giving 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return make_error(INVALID_IPV6);
  }
  return address;
}

// Compressed at the first longest run of two or more zero pieces, in brackets.
std::string serialise_ipv6(const Ipv6& address) {
  std::optional<std::size_t> compress;
  // Starting at 1 means only runs of two or more compress, and the strict comparison keeps the
  // first of equal runs; [1,0,0,2,0,0,0,3] gives "[1:0:0:2::3]".
  std::size_t longest = 1;
  for (std::size_t i = 0; i < address.size();) {
    std::size_t run = 0;
    while (i + run < address.size() && address[i + run] == 0) ++run;
    if (run > longest) {
      longest = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (compress && i == *compress) {
      // The piece before already added its ':', so one more makes "::"; a run ending at index 7
      // leaves output such as "[1::]".
      out += i == 0 ? "::" : ":";
      i += longest - 1;
      continue;
    }
    std::string piece;
    // Leading zeros are dropped and a zero piece is written "0".
    for (unsigned value = address[i]; value != 0 || piece.empty(); value >>= 4)
      piece.insert(piece.begin(), HEX[value & 0xf]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

Result<std::string> parse_bracketed(std::string_view input) {
  if (input.size() < 2 || input.back() != ']') return make_error(INVALID_IPV6);
  Result<Ipv6> address = parse_ipv6(input.substr(1, input.size() - 2));
  if (!address) return make_error(address.error());
  return serialise_ipv6(*address);
}

// The standard's "domain to ASCII" with beStrict false: an ASCII domain
// without "xn--" labels is lower-cased; anything else goes through UTS #46
// processing (non-transitional).
Result<std::string> domain_to_ascii(const std::string& domain) {
  const std::vector<std::string_view> labels = split_on_dots(domain);
  const bool punycode = std::any_of(labels.begin(), labels.end(), [](std::string_view label) {
    return label.size() >= 4 && ascii_lower(label.substr(0, 4)) == "xn--";
  });
  std::string ascii;
  if (is_ascii(domain) && !punycode) {
    ascii = ascii_lower(domain);
  } else {
    // libidn2 reads up to the first NUL, which the result could not hold.
    if (domain.find('\0') != std::string::npos) return make_error("invalid domain character");
    char* mapped = nullptr;
    // NFC-normalises the input and applies non-transitional mapping; any error code or a null
    // result refuses the domain.
    const int code = idn2_to_ascii_8z(domain.c_str(), &mapped, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (code != IDN2_OK || mapped == nullptr) {
      idn2_free(mapped);
      return make_error("invalid domain name");
    }
    ascii = mapped;
    idn2_free(mapped);
  }
  if (ascii.empty()) return make_error("empty host");
  // Checked on the ASCII result, so characters produced by the mapping are caught as well as those
  // typed.
  if (std::any_of(ascii.begin(), ascii.end(), forbidden_in_domain)) return make_error("invalid domain character");
  return ascii;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is kept as it is: "%41" becomes "A", "%4" stays.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Result<std::string> parse_special_host(std::string_view input) {
  if (input.starts_with('[')) return parse_bracketed(input);
  if (input.empty()) return make_error("empty host");
  Result<std::string> ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return ascii;
  if (!ends_in_a_number(*ascii)) return ascii;
  Result<std::uint32_t> address = parse_ipv4(*ascii);
  if (!address) return make_error(address.error());
  return serialise_ipv4(*address);
}

Result<std::string> parse_opaque_host(std::string_view input) {
  if (input.starts_with('[')) return parse_bracketed(input);
  if (std::any_of(input.begin(), input.end(), forbidden_in_host)) return make_error("invalid host character");
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    // Controls and bytes from 0x7f up are written as % and two upper-case hex digits; forbidden
    // characters were already refused above.
    if (byte <= 0x1f || byte >= 0x7f) {
      out += {'%', HEX[byte >> 4], HEX[byte & 0xf]};
    } else {
      out += c;
    }
  }
  return out;
}

bool is_loopback_host(std::string_view host) {
  if (host.starts_with('[')) {
    if (host.size() < 2 || host.back() != ']') return false;
    Result<Ipv6> address = parse_ipv6(host.substr(1, host.size() - 2));
    if (!address) return false;
    constexpr Ipv6 LOOPBACK{0, 0, 0, 0, 0, 0, 0, 1};
    // An IPv4-mapped address is five zero pieces, then 0xffff, then a first byte of 127.
    const bool mapped = std::all_of(address->begin(), address->begin() + 5, [](std::uint16_t p) { return p == 0; }) &&
                        (*address)[5] == 0xffff && ((*address)[6] >> 8) == 127;
    return *address == LOOPBACK || mapped;
  }
  Result<std::string> parsed = parse_special_host(host);
  if (!parsed) return false;
  std::string_view name = *parsed;
  if (name.ends_with('.')) name.remove_suffix(1);
  // After dropping one trailing dot, "localhost" and any name under ".localhost" count, in any
  // letter case since parsing lower-cased them.
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  // An IPv4 host has already been written as four decimal bytes by parse_special_host, so only its
  // first byte is checked.
  if (!ends_in_a_number(*parsed)) return false;
  Result<std::uint32_t> address = parse_ipv4(*parsed);
  return address && (*address >> 24) == 127;
}

}  // namespace orvane
