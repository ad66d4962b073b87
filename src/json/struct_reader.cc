/*
 * Reads a record by dispatching on its opening token. An object goes to read_object, which matches
 * each key against the field table and tracks which fields it has seen. An array goes to
 * read_positional, which reads the fields by position. Each FieldReader consumes exactly one
 * value, which keeps both loops in step with the tokens.
 */
#include "json/struct_reader.h"

#include <string>
#include <utility>
#include <vector>

namespace orvane::json {
namespace {

std::string unknown_field(std::string_view key, std::span<const FieldReader> fields) {
  std::string text = "unknown field `" + std::string(key) + "`, expected ";
  // With fields a and b the text is "unknown field `x`, expected one of `a`, `b`"; with a single
  // field, "one of" is left out.
  if (fields.size() > 1) text += "one of ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(fields[i].key) + "`";
  }
  return text;
}

Status read_object(Decoder& decoder, std::span<const FieldReader> fields, bool refuse_unknown) {
  // seen is indexed like fields, so duplicates and missing required fields are both found by
  // position.
  std::vector<bool> seen(fields.size(), false);
  for (;;) {
    Result<Token> token = decoder.take();
    if (!token) return Error{token.error()};
    if (token->kind == TokenKind::kEndObject) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i]) {
          return decoder.error_after(*token, "missing field `" + std::string(fields[i].key) + "`");
        }
      }
      return {};
    }
    // The grammar leaves only a key here.
    std::size_t index = 0;
    while (index < fields.size() && fields[index].key != token->text) ++index;
    if (index == fields.size()) {
      if (refuse_unknown) return decoder.error_after(*token, unknown_field(token->text, fields));
      // An unknown key is skipped along with its whole value, nested or not.
      if (Status skipped = decoder.skip_value(); !skipped) return skipped;
      continue;
    }
    // A second occurrence is refused before its value is read, even when the first value was
    // valid.
    if (seen[index]) return decoder.error_after(*token, "duplicate field `" + token->text + "`");
    seen[index] = true;
    if (Status read = fields[index].read(decoder); !read) return read;
  }
}

Status read_positional(Decoder& decoder, std::string_view name, std::span<const FieldReader> fields) {
  // needed is one past the last required field. With fields (required, optional, required) it is
  // 3, even though the middle field is optional.
  std::size_t needed = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required) needed = i + 1;
  }
  const std::string expected = "struct " + std::string(name) + " with " + std::to_string(fields.size()) + " elements";
  std::size_t count = 0;
  for (; count < fields.size(); ++count) {
    // An early "]" ends the reads, so [1] for two fields where only the first is required
    // succeeds.
    if (decoder.peek().kind == TokenKind::kEndArray) break;
    if (Status read = fields[count].read(decoder); !read) return read;
  }
  // Extra values must still be well-formed; they are counted for the description.
  std::size_t extra = 0;
  while (decoder.peek().kind != TokenKind::kEndArray && decoder.peek().kind != TokenKind::kSyntaxError) {
    if (Status skipped = decoder.skip_value(); !skipped) return skipped;
    ++extra;
  }
  Result<Token> close = decoder.take();
  if (!close) return Error{close.error()};
  // The reported length includes the extra values: [1,2,3] for a two-field record R gives "invalid
  // length 3, expected struct R with 2 elements".
  if (count < needed || extra > 0) {
    return decoder.error_after(*close, "invalid length " + std::to_string(count + extra) + ", expected " + expected);
  }
  return {};
}

template <typename T>
std::function<Status(Decoder&)> store_into(T& target, Result<T> (Decoder::*read)()) {
  // The lambda captures target by reference, so the record must outlive the field reader.
  return [&target, read](Decoder& decoder) -> Status {
    Result<T> value = (decoder.*read)();
    if (!value) return Error{value.error()};
    target = std::move(*value);
    return {};
  };
}

}  // namespace

Status read_struct(Decoder& decoder, std::string_view name, std::span<const FieldReader> fields) {
  Result<Token> token = decoder.take();
  if (!token) return Error{token.error()};
  if (token->kind == TokenKind::kStartObject) return read_object(decoder, fields, false);
  if (token->kind == TokenKind::kStartArray) return read_positional(decoder, name, fields);
  return decoder.error_after(*token, invalid_type(*token, "struct " + std::string(name)));
}

Status read_closed_struct(Decoder& decoder, std::string_view name, std::span<const FieldReader> fields) {
  Result<Token> token = decoder.take();
  if (!token) return Error{token.error()};
  if (token->kind == TokenKind::kStartObject) return read_object(decoder, fields, true);
  return decoder.error_after(*token, invalid_type(*token, "struct " + std::string(name)));
}

std::function<Status(Decoder&)> nullable(std::function<Status(Decoder&)> read) {
  return [read = std::move(read)](Decoder& decoder) -> Status {
    // The null is taken and the target keeps its previous value.
    if (decoder.take_null()) return {};
    return read(decoder);
  };
}

std::function<Status(Decoder&)> into(std::uint64_t& target) { return store_into(target, &Decoder::read_u64); }
std::function<Status(Decoder&)> into(std::uint32_t& target) { return store_into(target, &Decoder::read_u32); }
std::function<Status(Decoder&)> into(std::string& target) { return store_into(target, &Decoder::read_string); }

}  // namespace orvane::json
