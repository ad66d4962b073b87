/*
 * Dumps an ordered JSON value compactly, returning library exceptions as error results.
 */
#include "json/writer.h"

namespace orvane::json {

Result<std::string> to_compact_text(const OrderedJson& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace orvane::json
