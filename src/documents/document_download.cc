/*
 * Downloads one document into the documents folder. The URL, and every redirect hop through
 * allowed_document_hop, must pass the host allow list and the scheme rule. The chosen client then
 * streams the response into PartFileSink, which makes the part file on the final response, caps
 * the size and reports progress. Afterwards the outcome kind and the byte count decide between
 * publishing the part file under a free name and failing, and a failure leaves the sink to delete
 * the file.
 */
#include "documents/document_download.h"

#include <filesystem>
#include <limits>
#include <string>

#include "assets/shell_version.h"
#include "documents/document_file.h"
#include "documents/document_hosts.h"
#include "documents/document_name.h"
#include "documents/document_url.h"

namespace orvane::documents {
namespace {

// Copies the body into the temporary file, counting and reporting as it goes.
// Any error it answers stops the transfer; the text is the download's answer.
class PartFileSink final : public DocumentBodySink {
 public:
  PartFileSink(const std::filesystem::path& folder, std::string_view name, TemporaryFiles temporary_files,
               DocumentProgressTracker& tracker, std::uint64_t max_bytes)
      : folder_(folder), name_(name), temporary_files_(temporary_files), tracker_(tracker), max_bytes_(max_bytes) {}

  // The part file is made only once a 2xx response has arrived, so a refused request leaves
  // nothing on disk. An announced length above max_bytes fails before any file exists, and an
  // unparsable header leaves announced_ empty.
  Status on_response(const std::optional<std::string>& content_length) override {
    if (content_length) announced_ = parse_content_length(*content_length);
    if (announced_ && *announced_ > max_bytes_) return fail(std::string(DOCUMENT_TOO_LARGE));
    Result<PartFile> created = PartFile::create(folder_, name_, temporary_files_);
    if (!created) return fail("could not create temporary download: " + created.error());
    part_.emplace(std::move(*created));
    return {};
  }

  Status on_chunk(const std::uint8_t* data, std::size_t size) override {
    // Saturating add: a total that would pass the 64-bit maximum is held at that maximum, which is
    // above any limit, so the check below still stops it.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - count_;
    count_ = size > room ? std::numeric_limits<std::uint64_t>::max() : count_ + size;
    // Checked before the chunk is written, so the file never holds more than max_bytes bytes.
    if (count_ > max_bytes_) return fail(std::string(DOCUMENT_TOO_LARGE));
    if (Status written = part_->write_all(data, size); !written) {
      return fail("could not save document: " + written.error());
    }
    tracker_.report(count_, announced_);
    return {};
  }

  const std::string& error() const { return error_; }
  std::optional<PartFile>& part() { return part_; }
  std::uint64_t count() const { return count_; }
  std::optional<std::uint64_t> announced() const { return announced_; }

 private:
  // The text is kept because the client's outcome for a sink stop carries no message of its own;
  // the caller reads it back through error().
  Status fail(std::string text) {
    error_ = text;
    return make_error(std::move(text));
  }

  std::filesystem::path folder_;
  std::string name_;
  TemporaryFiles temporary_files_;
  DocumentProgressTracker& tracker_;
  std::uint64_t max_bytes_;
  std::optional<PartFile> part_;
  std::optional<std::uint64_t> announced_;
  std::uint64_t count_ = 0;
  std::string error_;
};

// The URL parsed, when its host is on the allow list and its scheme is
// HTTPS, or plain HTTP for a loopback entry. The host is checked before the
// scheme: a host outside the list always gets the host message.
Result<DocumentUrl> allowed_document_url(std::string_view url) {
  Result<DocumentUrl> parsed = parse_document_url(url);
  if (!parsed) return make_error("invalid document URL: " + parsed.error());
  // An empty host never reaches the lookup and is refused like an unknown one.
  std::optional<DocumentHost> host = parsed->host.empty() ? std::nullopt : find_document_host(parsed->host);
  if (!host) return make_error("document URL host is not allowed");
  if (parsed->scheme != "https" && !(parsed->scheme == "http" && host->loopback)) {
    return make_error("document URL must use HTTPS");
  }
  return parsed;
}

// Every redirect hop passes the same rules as the first URL.
Result<std::string> allowed_document_hop(const std::string& to) {
  Result<DocumentUrl> parsed = allowed_document_url(to);
  if (!parsed) return make_error("redirect to " + to + " refused: " + parsed.error());
  return std::move(parsed->href);
}

}  // namespace

std::vector<std::string> document_request_headers() {
  return {"Cache-Control: no-cache", "User-Agent: Orvane/" + std::string(assets::SHELL_VERSION)};
}

Result<DocumentResult> download_document_file(const DocumentContext& context, std::string_view url,
                                              std::optional<std::string_view> requested,
                                              const DownloadSettings& settings) {
  Result<DocumentUrl> parsed = allowed_document_url(url);
  if (!parsed) return make_error(parsed.error());

  const std::string name = sanitize_document_name(requested, *parsed);
  Result<DocumentFolder> folder = prepare_document_folder(context.home);
  if (!folder) return make_error(folder.error());
  DocumentProgressTracker tracker(context.emit, name);

  // A new client for every call, so nothing is carried over between downloads.
  std::unique_ptr<DocumentHttpClient> client = settings.client ? settings.client() : make_curl_document_client();
  PartFileSink sink(folder->dir, name, context.temporary_files, tracker, settings.max_bytes);
  const DocumentFetchOutcome fetched =
      client->get({parsed->href, document_request_headers(), allowed_document_hop}, sink);
  using Kind = DocumentFetchOutcome::Kind;
  switch (fetched.kind) {
    case Kind::ok: break;
    case Kind::request_failed: return make_error("document request failed: " + fetched.error);
    case Kind::read_failed: return make_error("could not read document: " + fetched.error);
    case Kind::stopped: return make_error(sink.error());
  }
  // The sink's part file is discarded (closed and deleted) when it goes.
  if (!sink.part()) return make_error("document request failed: no response");
  // A body whose size differs from its Content-Length is refused. For example, 1000 announced and
  // 600 received on a clean close fails here, and the part file is deleted along with the sink.
  if (sink.announced() && sink.count() != *sink.announced()) return make_error("document download was incomplete");
  // publish takes the first free name of the search, so an existing document of the same name is
  // never replaced.
  Result<std::filesystem::path> final_path = sink.part()->publish(name);
  if (!final_path) return make_error("could not finalize document: " + final_path.error());

  // The done event carries the size on disk, 0 when it cannot be read.
  emit_document_done(context.emit, name, stored_file_size(*final_path));
  return document_result_for(*final_path, *folder, name);
}

}  // namespace orvane::documents
