// Typed, strict reading of one JSON value from text. A Decoder pulls tokens in
// document order; every failure is an error whose text is the problem's
// description followed by " at line {} column {}" where reading stopped.
//
// Numbers are accepted for an unsigned field only when written as a plain
// integer: no sign (not even "-0"), no fraction, no exponent, within range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/tokenizer.h"

namespace orvane::json {

class Decoder {
 public:
  // The text must outlive the decoder.
  explicit Decoder(std::string_view text);

  // The next token, without taking it.
  const Token& peek() const { return current_; }

  // Takes the next token. A syntax error comes back as the error.
  Result<Token> take();

  // Each reads one whole value. `expected` names the type in descriptions.
  Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
  Result<std::uint64_t> read_u64() { return read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64"); }
  Result<std::uint32_t> read_u32();
  Result<std::uint8_t> read_u8();
  Result<std::string> read_string();
  Result<bool> read_bool();

  // True (and the null taken) when the next value is null.
  bool take_null();

  // Skips one whole value, whatever it holds.
  Status skip_value();

  // Succeeds when nothing but white space follows the value read.
  Status finish();

  // The error for a problem met when `token` had been read.
  Error error_after(const Token& token, std::string_view description) const;

 private:
  std::string_view text_;
  TokenStream tokens_;
  Token current_;
};

// How a value met where another was expected is named in descriptions:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"a\"", "map", "sequence".
std::string describe_found(const Token& token);

// "invalid type: {found}, expected {expected}".
std::string invalid_type(const Token& found, std::string_view expected);

// Reads a whole text as one value with `read`, then requires the end.
template <typename T, typename ReadFn>
Result<T> read_document(std::string_view text, ReadFn&& read) {
  Decoder decoder(text);
  Result<T> value = read(decoder);
  if (!value) return value;
  if (Status end = decoder.finish(); !end) return Error{end.error()};
  return value;
}

}  // namespace orvane::json
