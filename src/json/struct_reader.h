// Reading a record whose fields are named in declaration order. The record
// may be given as an object (keys in any order, matched exactly; keys it does
// not name skipped with their values; a field given twice refused; required
// fields checked at the closing brace, the first missing one in declaration
// order named) or as an array of its values in declaration order, where the
// optional fields at the end may be left off.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "common/result.h"
#include "json/decoder.h"

namespace orvane::json {

struct FieldReader {
  std::string_view key;
  bool required;
  // Reads the field's value (one whole JSON value) into the record.
  std::function<Status(Decoder&)> read;
};

// `name` is the record's type name: descriptions say "struct {name}".
// Optional fields must follow every required one.
Status read_struct(Decoder& decoder, std::string_view name, std::span<const FieldReader> fields);

// A record that must be an object naming only its own fields: any other key
// is refused ("unknown field `x`, expected one of `a`, `b`"), and so is the
// positional form.
Status read_closed_struct(Decoder& decoder, std::string_view name, std::span<const FieldReader> fields);

// A field whose value may be null: `read` runs only for other values.
std::function<Status(Decoder&)> nullable(std::function<Status(Decoder&)> read);

// Adapters from a typed read to a field reader that stores into `target`.
std::function<Status(Decoder&)> into(std::uint64_t& target);
std::function<Status(Decoder&)> into(std::uint32_t& target);
std::function<Status(Decoder&)> into(std::string& target);

}  // namespace orvane::json
