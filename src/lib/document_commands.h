// The save_document and download_document commands: the file and network
// work runs as one job on the blocking pool, answered from the runtime worker
// that picks up its result.
#pragma once

#include <functional>

#include "common/result.h"
#include "documents/document_download.h"
#include "documents/document_records.h"
#include "documents/document_save.h"
#include "lib/command_runner.h"
#include "lib/page_args.h"
#include "shell/app_handle.h"

namespace orvane::lib {

// What a document command reaches of the application: its home folder and
// its event emission.
documents::DocumentContext document_context(const shell::AppHandle& app);

// The blocking jobs (the product's are save_document_task and download_document_task).
using SaveDocumentJob =
    std::function<Result<documents::DocumentResult>(const shell::AppHandle& app, const SaveDocumentArgs& args)>;
using DownloadDocumentJob =
    std::function<Result<documents::DocumentResult>(const shell::AppHandle& app, const DownloadDocumentArgs& args)>;

// The MIME type is accepted and goes no further.
Result<documents::DocumentResult> save_document_task(const shell::AppHandle& app, const SaveDocumentArgs& args);
Result<documents::DocumentResult> download_document_task(const shell::AppHandle& app, const DownloadDocumentArgs& args);

// The command bodies: the job's result settles the call unchanged; a job
// that ends by an exception rejects with "save task failed: {}" or
// "download task failed: {}".
AsyncBody<SaveDocumentArgs> save_document_body(SaveDocumentJob job);
AsyncBody<DownloadDocumentArgs> download_document_body(DownloadDocumentJob job);

}  // namespace orvane::lib
