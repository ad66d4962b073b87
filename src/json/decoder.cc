/*
 * Implements strict typed reads over a token stream that holds one token of look-ahead in
 * current_. Each typed read takes one token and checks its kind and text. On failure it builds an
 * error from a description plus the line and column at that token's end.
 */
#include "json/decoder.h"

#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvane::json {
namespace {

// Any '.', 'e' or 'E' marks the number as floating point, so "1e3" counts as one even though its
// value is whole.
bool is_float_text(std::string_view number) { return number.find_first_of(".eE") != std::string_view::npos; }

std::string quoted(const std::string& text) {
  // Written as a one-line JSON string literal, with invalid UTF-8 replaced rather than throwing,
  // so the text a reads as "a" with its quotes.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// current_ is declared after tokens_, so the first token is read only once the stream is built;
// this member order must be kept.
Decoder::Decoder(std::string_view text) : text_(text), tokens_(text), current_(tokens_.next()) {}

Result<Token> Decoder::take() {
  // The syntax error is not replaced either, so every later take returns that same error again.
  if (current_.kind == TokenKind::kSyntaxError) return error_after(current_, current_.text);
  // The final token stays in place so that reading past it keeps answering it.
  if (current_.kind == TokenKind::kEnd) return current_;
  return std::exchange(current_, tokens_.next());
}

Error Decoder::error_after(const Token& token, std::string_view description) const {
  return Error{std::string(description) + position_suffix(text_, token.end)};
}

Result<std::uint64_t> Decoder::read_unsigned(std::uint64_t max, std::string_view expected) {
  Result<Token> token = take();
  if (!token) return Error{token.error()};
  if (token->kind != TokenKind::kNumber || is_float_text(token->text)) {
    return error_after(*token, invalid_type(*token, expected));
  }
  const std::string& digits = token->text;
  // The digits are kept as written, so "-0" and "-5" are refused here before conversion, as
  // invalid values rather than invalid types.
  if (digits.front() == '-') {
    return error_after(*token, "invalid value: integer `" + digits + "`, expected " + std::string(expected));
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Above the u64 range the number can only be held as a floating point.
    return error_after(*token, "invalid type: floating point `" + digits + "`, expected " + std::string(expected));
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return error_after(*token, invalid_type(*token, expected));
  }
  // For example, read_u8 on 300 gets through from_chars but is above its max of 255, so it is
  // refused as an invalid value.
  if (value > max) {
    return error_after(*token, "invalid value: integer `" + digits + "`, expected " + std::string(expected));
  }
  return value;
}

Result<std::uint32_t> Decoder::read_u32() {
  Result<std::uint64_t> value = read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!value) return Error{value.error()};
  return static_cast<std::uint32_t>(*value);
}

Result<std::uint8_t> Decoder::read_u8() {
  Result<std::uint64_t> value = read_unsigned(std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!value) return Error{value.error()};
  return static_cast<std::uint8_t>(*value);
}

Result<std::string> Decoder::read_string() {
  Result<Token> token = take();
  if (!token) return Error{token.error()};
  if (token->kind != TokenKind::kString) return error_after(*token, invalid_type(*token, "a string"));
  return std::move(token->text);
}

Result<bool> Decoder::read_bool() {
  Result<Token> token = take();
  if (!token) return Error{token.error()};
  if (token->kind != TokenKind::kBool) return error_after(*token, invalid_type(*token, "a boolean"));
  return token->text == "true";
}

// Advances directly rather than through take, because a null token is never the error or end token
// that take holds in place.
bool Decoder::take_null() {
  if (peek().kind != TokenKind::kNull) return false;
  current_ = tokens_.next();
  return true;
}

Status Decoder::skip_value() {
  // Counts open brackets. A scalar leaves depth at zero after one token, while for "[1,[2]]" the
  // depth goes 1, 2, 1, 0 and the loop stops at the matching close.
  std::size_t depth = 0;
  do {
    Result<Token> token = take();
    if (!token) return Error{token.error()};
    switch (token->kind) {
      case TokenKind::kStartObject:
      case TokenKind::kStartArray: ++depth; break;
      case TokenKind::kEndObject:
      case TokenKind::kEndArray: --depth; break;
      default: break;
    }
  } while (depth > 0);
  return {};
}

Status Decoder::finish() {
  Result<Token> token = take();
  if (!token) return Error{token.error()};
  if (token->kind != TokenKind::kEnd) return error_after(*token, "trailing characters");
  return {};
}

// Key tokens are named like strings; closing brackets and the end token fall through to "end of
// input".
std::string describe_found(const Token& token) {
  switch (token.kind) {
    case TokenKind::kNull: return "null";
    case TokenKind::kBool: return "boolean `" + token.text + "`";
    case TokenKind::kNumber: return (is_float_text(token.text) ? "floating point `" : "integer `") + token.text + "`";
    case TokenKind::kString:
    case TokenKind::kKey: return "string " + quoted(token.text);
    case TokenKind::kStartObject: return "map";
    case TokenKind::kStartArray: return "sequence";
    default: return "end of input";
  }
}

std::string invalid_type(const Token& found, std::string_view expected) {
  return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

}  // namespace orvane::json
