/*
 * Writes document answers and progress payloads as compact JSON, with keys in the order they are
 * inserted, and builds the answer for a stored file from its path.
 */
#include "documents/document_records.h"

#include "common/utf8_lossy.h"
#include "documents/document_paths.h"
#include "json/writer.h"

namespace orvane::documents {

using json::OrderedJson;

Result<std::string> document_result_json(const DocumentResult& record) {
  OrderedJson object = OrderedJson::object();
  object["path"] = record.path;
  object["fileName"] = record.file_name;
  object["folder"] = record.folder;
  object["platform"] = record.platform;
  object["shared"] = record.shared;
  return json::to_compact_text(object);
}

Result<std::string> document_progress_json(const DocumentProgress& record) {
  OrderedJson object = OrderedJson::object();
  object["fileName"] = record.file_name;
  object["downloaded"] = record.downloaded;
  // Null first puts the key in place, so it is present even without a value and keeps its position
  // when a value replaces it.
  object["total"] = nullptr;
  if (record.total) object["total"] = *record.total;
  object["percent"] = nullptr;
  if (record.percent) object["percent"] = *record.percent;
  object["state"] = record.state;
  return json::to_compact_text(object);
}

DocumentResult document_result_for(const std::filesystem::path& final_path, const DocumentFolder& folder,
                                   std::string_view fallback_name) {
  // A native path may hold bytes that are not UTF-8; they are replaced before the JSON text and
  // the file name are taken from it.
  const std::string path = replace_invalid_utf8(final_path.native());
  std::optional<std::string> name = path_file_name(path);
  return DocumentResult{path, name ? *name : std::string(fallback_name), folder.display, folder.platform, false};
}

}  // namespace orvane::documents
