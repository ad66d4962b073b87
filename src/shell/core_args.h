// Reading a command's page arguments from the call's payload, one key at a
// time, with the strict reader's rules: integers without sign, fraction or
// exponent and within range; keys that are not asked for are ignored. Used by
// the application's commands and by the shell's own command groups alike.
//
// Every error is the whole rejection text:
// "invalid args `{key}` for command `{command}`: {reason}", the reason being
// "command {command} missing required key {key}", "command {command}
// expected a value for key {key} but the IPC call used a bytes payload", or
// the JSON reader's description of a type or range mismatch.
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

  // A JSON string; missing or null is an error.
  Result<std::string> text(std::string_view key) const;
  // A JSON string; missing or null is none.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // An array of JSON strings; missing or null is an error.
  Result<std::vector<std::string>> texts(std::string_view key) const;
  // A JSON boolean; missing or null is an error.
  Result<bool> flag(std::string_view key) const;
  // A JSON boolean; missing or null is none.
  Result<std::optional<bool>> optional_flag(std::string_view key) const;
  // Any JSON number, integer or not; missing or null is an error.
  Result<double> number(std::string_view key) const;
  // An array of integers 0..255; missing or null is an error.
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // An integer 0..4294967295; missing or null is an error.
  Result<std::uint32_t> u32(std::string_view key) const;

  // A rejection text for a value that was read but cannot be used, e.g.
  // "invalid args `width` for command `set_size`: {reason}".
  Error invalid(std::string_view key, const std::string& reason) const;

 private:
  // The value under `key`: null when the key is missing, an error for a
  // bytes payload.
  Result<const nlohmann::json*> find(std::string_view key) const;
  // The value under `key`; an error when it is missing.
  Result<const nlohmann::json*> require(std::string_view key) const;
  Error missing(std::string_view key) const;

  std::string_view command_;
  const InvokePayload& payload_;
};

}  // namespace orvane::shell
