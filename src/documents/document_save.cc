#include "documents/document_save.h"

#include <optional>
#include <string>

#include "documents/document_file.h"
#include "documents/document_hosts.h"
#include "documents/document_name.h"
#include "documents/document_paths.h"
#include "documents/document_url.h"

namespace orvane::documents {

Result<DocumentResult> save_document_file(const DocumentContext& context, std::string_view requested,
                                          std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
  if (bytes.size() > max_bytes) return make_error(std::string(DOCUMENT_TOO_LARGE));

  // Only consulted when the requested name is blank; it then gives "document".
  const std::string naming_text =
      "https://" + std::string(DOCUMENT_PRODUCT_HOST) + "/document/" + std::string(requested);
  Result<DocumentUrl> naming_url = parse_document_url(naming_text);
  if (!naming_url) return make_error("invalid document name: " + naming_url.error());
  const std::string name = sanitize_document_name(requested, *naming_url);

  Result<DocumentTarget> target = prepare_document_target(context.home, name);
  if (!target) return make_error(target.error());
  const std::filesystem::path& final_path = target->final_path;
  DocumentProgressTracker tracker(context.emit, name);
  Result<PartFile> part = PartFile::create(temporary_download_path(final_path));
  if (!part) return make_error("could not create temporary download: " + part.error());

  Status outcome = part->write_all(bytes.data(), bytes.size());
  if (!outcome) {
    part->discard();
    outcome = make_error("could not save document: " + outcome.error());
  } else if (Status moved = part->finish(final_path); !moved) {
    outcome = make_error("could not finalize document: " + moved.error());
  }
  // Sent whatever the write and the move gave, before the error answer.
  tracker.report(bytes.size(), bytes.size());
  if (!outcome) return make_error(outcome.error());

  emit_document_done(context.emit, name, stored_file_size(final_path));
  return document_result_for(final_path, target->folder, name);
}

}  // namespace orvane::documents
