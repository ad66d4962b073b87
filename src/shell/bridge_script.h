// The page-side bridge `window.__ORVANE_BRIDGE__`, injected by the backend at
// document start into the top frame of the pages of the application's own
// scheme origins ("<scheme>://localhost"), and into no other page or frame.
#pragma once

#include <string>

namespace orvane::shell {

// Name of the backend's script message handler the bridge posts calls to.
inline constexpr const char* IPC_HANDLER_NAME = "orvaneIpc";

// The bridge's source with the per-process token baked into its closure.
std::string bridge_script(const std::string& token);

// A fresh random token (128 bits, hex).
std::string make_ipc_token();

// Script that runs page callback `callback` with the JSON value `json_text`.
// The value travels as an escaped string literal and is parsed by the page,
// so no text of a reply is ever evaluated as script.
std::string callback_script(long long callback, const std::string& json_text);

}  // namespace orvane::shell
