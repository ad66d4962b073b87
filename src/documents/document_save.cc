/*
 * Saves bytes from the page as a document. The size is checked first. The name is sanitised
 * through a URL built on the product host, and the folder is prepared. The bytes then go into a
 * PartFile, which is published under a free name. One throttled progress report follows whatever
 * the outcome, and a "done" event follows on success.
 */
#include "documents/document_save.h"

#include <optional>
#include <string>

#include "documents/document_file.h"
#include "documents/document_hosts.h"
#include "documents/document_name.h"
#include "documents/document_url.h"

namespace orvane::documents {
namespace {

// The error is the save's answer.
Result<std::filesystem::path> write_and_publish(PartFile& part, std::span<const std::uint8_t> bytes,
                                                std::string_view name) {
  // On a failed write the part file is discarded before the error answer.
  if (Status written = part.write_all(bytes.data(), bytes.size()); !written) {
    part.discard();
    return make_error("could not save document: " + written.error());
  }
  Result<std::filesystem::path> published = part.publish(name);
  if (!published) return make_error("could not finalize document: " + published.error());
  return published;
}

}  // namespace

Result<DocumentResult> save_document_file(const DocumentContext& context, std::string_view requested,
                                          std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
  // A size equal to `max_bytes` passes.
  if (bytes.size() > max_bytes) return make_error(std::string(DOCUMENT_TOO_LARGE));

  // Only consulted when the requested name is blank; it then gives "document".
  const std::string naming_text =
      "https://" + std::string(DOCUMENT_PRODUCT_HOST) + "/document/" + std::string(requested);
  // A requested name that makes this URL unparseable fails the save before any file work.
  Result<DocumentUrl> naming_url = parse_document_url(naming_text);
  if (!naming_url) return make_error("invalid document name: " + naming_url.error());
  const std::string name = sanitize_document_name(requested, *naming_url);

  Result<DocumentFolder> folder = prepare_document_folder(context.home);
  if (!folder) return make_error(folder.error());
  // The tracker carries the sanitised name fixed before the free-name search; its first report
  // always emits.
  DocumentProgressTracker tracker(context.emit, name);
  Result<PartFile> part = PartFile::create(folder->dir, name, context.temporary_files);
  if (!part) return make_error("could not create temporary download: " + part.error());

  Result<std::filesystem::path> final_path = write_and_publish(*part, bytes, name);
  // Sent whatever the write and the naming gave, before the error answer.
  tracker.report(bytes.size(), bytes.size());
  if (!final_path) return make_error(final_path.error());

  // The "done" size is read from the stored file rather than taken from `bytes`.
  emit_document_done(context.emit, name, stored_file_size(*final_path));
  return document_result_for(*final_path, *folder, name);
}

}  // namespace orvane::documents
