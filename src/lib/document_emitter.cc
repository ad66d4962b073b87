/*
 * Builds the document progress callback, which parses each payload text without exceptions and
 * emits it through a captured copy of the handle.
 */
#include "lib/document_emitter.h"

#include <string>

#include <nlohmann/json.hpp>

namespace orvane::lib {

documents::ProgressEmitter document_emitter(const shell::AppHandle& app) {
  return [app](std::string_view event, const std::string& payload_json) -> Status {
    auto payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) return make_error("the event payload is not JSON");
    return app.emit(std::string(event), payload);
  };
}

}  // namespace orvane::lib
