/*
 * Wires the save and download commands to the blocking pool. Each body hands its parsed arguments
 * and job to run_document_job, which runs the job with the application handle on the blocking
 * pool. Back on a worker, it rejects with a prefixed text when the job threw, with the job's own
 * error text, or with the JSON writer's error. Otherwise it resolves with the written result.
 */
#include "lib/document_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "lib/document_emitter.h"
#include "lib/home_dir.h"

namespace orvane::lib {
namespace {

using documents::DocumentResult;

// Runs `job` on the blocking pool and settles the call with its result.
template <typename Args, typename Job>
void run_document_job(AsyncCall& call, Args args, Job job, std::string failed_prefix) {
  call.runtime->spawn_blocking(
      [job = std::move(job), app = call.app, args = std::move(args)]() -> Result<DocumentResult> {
        return job(app, args);
      },
      [resolver = call.resolver, failed_prefix = std::move(failed_prefix)](Result<Result<DocumentResult>> ended) {
        if (!ended) return resolver.reject_text(failed_prefix + ended.error());
        const Result<DocumentResult>& answer = ended.value();
        if (!answer) return resolver.reject_text(answer.error());
        Result<std::string> written = documents::document_result_json(answer.value());
        if (!written) return resolver.reject_text(written.error());
        resolver.resolve(std::move(written.value()));
      });
}

}  // namespace

documents::DocumentContext document_context(const shell::AppHandle& app) {
  return {home_dir_lookup(app), document_emitter(app)};
}

Result<DocumentResult> save_document_task(const shell::AppHandle& app, const SaveDocumentArgs& args) {
  return documents::save_document_file(document_context(app), args.file_name, args.data);
}

Result<DocumentResult> download_document_task(const shell::AppHandle& app, const DownloadDocumentArgs& args) {
  // The optional file name is viewed, not copied; the view points into args, which lives until the
  // task returns.
  std::optional<std::string_view> requested;
  if (args.file_name) requested = *args.file_name;
  return documents::download_document_file(document_context(app), args.url, requested);
}

AsyncBody<SaveDocumentArgs> save_document_body(SaveDocumentJob job) {
  return [job = std::move(job)](AsyncCall call, SaveDocumentArgs args) {
    run_document_job(call, std::move(args), job, "save task failed: ");
  };
}

AsyncBody<DownloadDocumentArgs> download_document_body(DownloadDocumentJob job) {
  return [job = std::move(job)](AsyncCall call, DownloadDocumentArgs args) {
    run_document_job(call, std::move(args), job, "download task failed: ");
  };
}

}  // namespace orvane::lib
