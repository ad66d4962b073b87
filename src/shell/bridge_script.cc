/*
 * Builds the page-side bridge by filling the token and handler-name placeholders of a fixed
 * script, makes the per-process token, and writes the script that delivers a reply. In the page,
 * each invoke registers a one-shot success callback and a one-shot error callback, each dropping
 * the other when it fires, and posts one JSON message carrying both ids. The backend answers by
 * evaluating callback_script's output, which calls __run with one of those ids; __run ignores an
 * unknown id, drops a one-shot entry before calling it, and parses the text as JSON.
 */
#include "shell/bridge_script.h"

#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

namespace orvane::shell {

namespace {

// Calls go out as one JSON text: {token, cmd, callback, error, payload | bytes}.
// Replies come back through __run(callbackId, jsonText); a message the
// channel itself refuses rejects at once through postMessage's promise.
constexpr const char* BRIDGE_SOURCE = R"JS((function () {
  'use strict';
  if (window.__ORVANE_BRIDGE__) return;
  const TOKEN = '@TOKEN@';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.@HANDLER@;
  const post = channel ? channel.postMessage.bind(channel) : null;
  const callbacks = new Map();
  let nextId = 1;

  function registerCallback(fn, once) {
    const id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }

  function toBytes(args) {
    if (args instanceof ArrayBuffer) return Array.from(new Uint8Array(args));
    if (ArrayBuffer.isView(args)) {
      return Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    }
    return null;
  }

  function invoke(cmd, args, options) {
    void options;
    return new Promise(function (resolve, reject) {
      if (!post) { reject('the native call channel is not available'); return; }
      let error = 0;
      const callback = registerCallback(function (v) { unregisterCallback(error); resolve(v); }, true);
      error = registerCallback(function (e) { unregisterCallback(callback); reject(e); }, true);
      const message = { token: TOKEN, cmd: String(cmd), callback: callback, error: error };
      const bytes = toBytes(args);
      if (bytes) message.bytes = bytes; else message.payload = args === undefined ? {} : args;
      const refuse = function (e) {
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(typeof e === 'string' ? e : (e && e.message !== undefined ? e.message : String(e)));
      };
      try {
        const sent = post(JSON.stringify(message));
        if (sent && typeof sent.then === 'function') sent.then(null, refuse);
      } catch (e) {
        refuse(e);
      }
    });
  }

  function run(id, jsonText) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(JSON.parse(jsonText));
  }

  Object.defineProperty(window, '__ORVANE_BRIDGE__', {
    value: Object.freeze({ invoke: invoke, registerCallback: registerCallback,
                           unregisterCallback: unregisterCallback, __run: run }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // The next search starts just past the inserted text, so a `to` that contains `from` is not
  // replaced again.
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string bridge_script(const std::string& token) {
  std::string source = BRIDGE_SOURCE;
  // A token from make_ipc_token is hex only, so it stays inside the quoted literal it replaces.
  replace_all(source, "@TOKEN@", token);
  replace_all(source, "@HANDLER@", IPC_HANDLER_NAME);
  return source;
}

std::string make_ipc_token() {
  std::random_device device;
  std::string token;
  // Four 32-bit draws, each printed as exactly 8 zero-padded hex digits (0x1f becomes 0000001f;
  // part holds 8 digits plus the terminator), give 32 characters, 128 bits.
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
    token += part;
  }
  return token;
}

std::string callback_script(long long callback, const std::string& json_text) {
  auto literal = nlohmann::json(json_text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // Callback 7 with text {"a":1} gives __run(7,"{\"a\":1}"), which the page parses back into an
  // object.
  return "window.__ORVANE_BRIDGE__.__run(" + std::to_string(callback) + "," + literal + ")";
}

}  // namespace orvane::shell
