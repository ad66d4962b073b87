/*
 * Each reader looks its key up through find, which refuses a bytes payload and treats a non-object
 * payload or a missing key as absent; required turns absence into the missing-key error, and
 * optional_of maps absence and null to none before calling the required reader. Type and range
 * failures are described by the JSON reader, fed a token rebuilt from the nlohmann value by
 * token_of, and invalid wraps every failure into the full rejection text. Array readers stop at
 * the first bad element and reject the whole key.
 */
#include "shell/core_args.h"

#include <limits>
#include <variant>

#include "json/decoder.h"
#include "json/tokenizer.h"

namespace orvane::shell {

namespace {

using nlohmann::json;

// The value as the JSON reader's descriptions name what they found.
orvane::json::Token token_of(const json& value) {
  using orvane::json::TokenKind;
  switch (value.type()) {
    case json::value_t::null: return {TokenKind::kNull, {}};
    case json::value_t::boolean: return {TokenKind::kBool, value.get<bool>() ? "true" : "false"};
    case json::value_t::string: return {TokenKind::kString, value.get<std::string>()};
    // Objects and arrays are named by their opening token only; numbers keep their dumped text.
    case json::value_t::object: return {TokenKind::kStartObject, {}};
    case json::value_t::array: return {TokenKind::kStartArray, {}};
    case json::value_t::number_integer:
      // The channel's parser keeps "-0" as a signed zero.
      return {TokenKind::kNumber, value.get<std::int64_t>() == 0 ? "-0" : value.dump()};
    default: return {TokenKind::kNumber, value.dump()};
  }
}

std::string type_error(const json& value, std::string_view expected) {
  return orvane::json::invalid_type(token_of(value), expected);
}

// An integer written without sign, fraction or exponent and at most `max`;
// otherwise the reader's description.
//
// The channel parses its text with nlohmann, which keeps a written integer
// without sign as unsigned and one with a sign as signed, so a signed zero
// was written "-0". Values built in code as signed positive integers are
// taken as they are.
Result<std::uint64_t> unsigned_of(const json& value, std::uint64_t max, std::string_view expected) {
  // Floats such as 1.0 or 1e3 are not integers here and fail as a type mismatch.
  if (!value.is_number_integer()) return Error{type_error(value, expected)};
  // Signed storage at or below zero covers negatives and a written -0; a positive signed value
  // passes on. Against u8 max 255: 200 returns 200, while 300 gives "invalid value: integer `300`,
  // expected u8" and -0 gives the same with `-0`.
  const bool negative_or_signed_zero = !value.is_number_unsigned() && value.get<std::int64_t>() <= 0;
  if (!negative_or_signed_zero) {
    const auto number = value.get<std::uint64_t>();
    if (number <= max) return number;
  }
  return Error{"invalid value: integer `" + token_of(value).text + "`, expected " + std::string(expected)};
}

constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

}  // namespace

Error CoreArgs::invalid(std::string_view key, const std::string& reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + reason};
}

Result<const json*> CoreArgs::find(std::string_view key) const {
  // A bytes payload has no keys, so every key, even an optional one, is refused instead of read as
  // missing.
  if (std::holds_alternative<std::vector<std::uint8_t>>(payload_)) {
    return invalid(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  const json& object = std::get<json>(payload_);
  // A JSON payload that is an array, string or null reads as having no keys.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Result<const json*> CoreArgs::required(std::string_view key) const {
  Result<const json*> value = find(key);
  // find's bytes-payload error passes through unchanged; only a found-nothing answer becomes the
  // missing-key error.
  if (value && !*value) {
    return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  return value;
}

template <typename T>
Result<std::optional<T>> CoreArgs::optional_of(std::string_view key,
                                               Result<T> (CoreArgs::*read)(std::string_view) const) const {
  Result<const json*> value = find(key);
  if (!value) return Error{value.error()};
  // find runs first so a bytes payload still rejects; the reader then looks the key up again and
  // finds a non-null value.
  if (!*value || (*value)->is_null()) return std::optional<T>();
  Result<T> got = (this->*read)(key);
  if (!got) return Error{got.error()};
  return std::optional<T>(std::move(got.value()));
}

Result<std::string> CoreArgs::text(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  if (!(*value)->is_string()) return invalid(key, type_error(**value, "a string"));
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> CoreArgs::optional_text(std::string_view key) const {
  return optional_of<std::string>(key, &CoreArgs::text);
}

Result<std::vector<std::string>> CoreArgs::texts(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  const json& v = **value;
  if (!v.is_array()) return invalid(key, type_error(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const json& element : v) {
    // One non-string element rejects the whole list, the reason naming that element's type.
    if (!element.is_string()) return invalid(key, type_error(element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

Result<bool> CoreArgs::flag(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  if (!(*value)->is_boolean()) return invalid(key, type_error(**value, "a boolean"));
  return (*value)->get<bool>();
}

Result<std::optional<bool>> CoreArgs::optional_flag(std::string_view key) const {
  return optional_of<bool>(key, &CoreArgs::flag);
}

Result<std::vector<std::uint8_t>> CoreArgs::bytes(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  const json& v = **value;
  if (!v.is_array()) return invalid(key, type_error(v, "a sequence"));
  std::vector<std::uint8_t> data;
  data.reserve(v.size());
  for (const json& element : v) {
    // Each element must pass unsigned_of against 255: [0, 255] is read, while [256] or [1.5]
    // rejects the whole key.
    Result<std::uint64_t> byte = unsigned_of(element, std::numeric_limits<std::uint8_t>::max(), "u8");
    if (!byte) return invalid(key, byte.error());
    data.push_back(static_cast<std::uint8_t>(*byte));
  }
  return data;
}

Result<std::uint32_t> CoreArgs::u32(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  Result<std::uint64_t> number = unsigned_of(**value, U32_MAX, "u32");
  if (!number) return invalid(key, number.error());
  return static_cast<std::uint32_t>(*number);
}

Result<std::optional<std::uint32_t>> CoreArgs::optional_u32(std::string_view key) const {
  return optional_of<std::uint32_t>(key, &CoreArgs::u32);
}

Result<std::vector<std::uint32_t>> CoreArgs::u32_list(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  const json& v = **value;
  if (!v.is_array()) return invalid(key, type_error(v, "a sequence"));
  std::vector<std::uint32_t> list;
  list.reserve(v.size());
  for (const json& element : v) {
    Result<std::uint64_t> number = unsigned_of(element, U32_MAX, "u32");
    if (!number) return invalid(key, number.error());
    list.push_back(static_cast<std::uint32_t>(*number));
  }
  return list;
}

Result<std::optional<std::vector<std::uint32_t>>> CoreArgs::optional_u32_list(std::string_view key) const {
  return optional_of<std::vector<std::uint32_t>>(key, &CoreArgs::u32_list);
}

Result<double> CoreArgs::number(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  // Integers and floats both pass; get<double> converts integers, so ones beyond 2^53 may round.
  if (!(*value)->is_number()) return invalid(key, type_error(**value, "f64"));
  return (*value)->get<double>();
}

Result<std::optional<double>> CoreArgs::optional_number(std::string_view key) const {
  return optional_of<double>(key, &CoreArgs::number);
}

Result<double> CoreArgs::number_in(std::string_view key, double min, double max) const {
  Result<double> value = number(key);
  if (!value) return value;
  // Both bounds are inclusive: with min 1 and max 100, 1 and 100 pass and 100.5 fails.
  if (*value >= min && *value <= max) return value;
  // number() above already found the key, so dereferencing this lookup is valid; it is repeated
  // only to describe the raw value.
  Result<const json*> found = find(key);
  // Bounds are printed through an int64 cast, so a min of 1.0 shows as "1".
  auto bound = [](double b) { return json(static_cast<std::int64_t>(b)).dump(); };
  return invalid(key, "invalid value: " + orvane::json::describe_found(token_of(**found)) +
                          ", expected a number from " + bound(min) + " to " + bound(max));
}

Result<std::optional<double>> CoreArgs::optional_number_in(std::string_view key, double min, double max) const {
  // Written out rather than through optional_of, whose reader takes only the key and cannot pass
  // min and max.
  Result<const json*> value = find(key);
  if (!value) return Error{value.error()};
  if (!*value || (*value)->is_null()) return std::optional<double>();
  Result<double> got = number_in(key, min, max);
  if (!got) return Error{got.error()};
  return std::optional<double>(*got);
}

Result<json> CoreArgs::object(std::string_view key) const {
  Result<const json*> value = required(key);
  if (!value) return Error{value.error()};
  if (!(*value)->is_object()) return invalid(key, type_error(**value, "a map"));
  // Returns a copy, so the result does not depend on the payload staying alive.
  return **value;
}

Result<std::optional<json>> CoreArgs::optional_object(std::string_view key) const {
  return optional_of<json>(key, &CoreArgs::object);
}

}  // namespace orvane::shell
