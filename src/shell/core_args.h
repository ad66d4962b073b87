// Strict reading of a command's arguments from a page call's payload, one key
// at a time: integers without sign, fraction or exponent and within range;
// keys that are not asked for are ignored. The program's own commands and the
// shell's command groups read their arguments with it.
//
// Every error is the whole rejection text:
// "invalid args `{key}` for command `{command}`: {reason}", the reason being
// "command {command} missing required key {key}", "command {command}
// expected a value for key {key} but the IPC call used a bytes payload", or
// the JSON reader's description of a type or range mismatch. "Optional"
// readers take a missing key and null alike as none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/invoke.h"

namespace orvane::shell {

class CoreArgs {
 public:
  // Both must outlive the reader. A JSON payload that is not an object has
  // no keys.
  CoreArgs(std::string_view command, const InvokePayload& payload) : command_(command), payload_(payload) {}

  // A JSON string.
  Result<std::string> text(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // An array of JSON strings.
  Result<std::vector<std::string>> texts(std::string_view key) const;
  // A JSON boolean.
  Result<bool> flag(std::string_view key) const;
  Result<std::optional<bool>> optional_flag(std::string_view key) const;
  // An array of integers 0..255.
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // An integer 0..4294967295.
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  // An array of integers 0..4294967295.
  Result<std::vector<std::uint32_t>> u32_list(std::string_view key) const;
  Result<std::optional<std::vector<std::uint32_t>>> optional_u32_list(std::string_view key) const;
  // Any JSON number (integer or floating point).
  Result<double> number(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  // A JSON number from `min` to `max`, for a value that becomes an integer;
  // a number out of range is refused as "invalid value: floating point
  // `1e+308`, expected a number from {min} to {max}".
  Result<double> number_in(std::string_view key, double min, double max) const;
  Result<std::optional<double>> optional_number_in(std::string_view key, double min, double max) const;
  // A JSON object, copied.
  Result<nlohmann::json> object(std::string_view key) const;
  Result<std::optional<nlohmann::json>> optional_object(std::string_view key) const;

  // A rejection text for a value that was read but cannot be used, e.g.
  // "invalid args `width` for command `set_size`: {reason}".
  Error invalid(std::string_view key, const std::string& reason) const;

 private:
  // The value under `key`: null when the key is missing, an error for a
  // bytes payload.
  Result<const nlohmann::json*> find(std::string_view key) const;
  // The value under `key`; an error when the key is missing.
  Result<const nlohmann::json*> required(std::string_view key) const;
  // Missing or null: none; otherwise what `read` makes of the value.
  template <typename T>
  Result<std::optional<T>> optional_of(std::string_view key, Result<T> (CoreArgs::*read)(std::string_view) const) const;

  std::string_view command_;
  const InvokePayload& payload_;
};

}  // namespace orvane::shell
