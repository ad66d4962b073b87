// The print_document command: the calling window's page printed to a PDF in
// the documents folder, with a "preparing" event before the print and a
// "done" event after it. The engine writes into a private folder; the PDF gets
// its free name only once the print succeeded. It runs on its own runtime
// worker, which it blocks while the UI thread prints.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "documents/document_records.h"
#include "lib/command_runner.h"
#include "lib/page_args.h"
#include "lib/print_to_pdf.h"
#include "shell/app_handle.h"
#include "shell/window.h"

namespace orvane::lib {

// The trimmed name with ".pdf" added unless it already ends so (ASCII case
// ignored, its own case kept); "document.pdf" for a blank name. The name is
// made a single safe file name first, so the page cannot point the PDF into
// another folder, and it is cut to leave room for a number within 255 bytes.
std::string pdf_file_name(std::string_view requested);

// Prints `window`'s page into the documents folder, waiting at most `timeout`
// for the print's outcome.
Result<documents::DocumentResult> print_document(const shell::AppHandle& app,
                                                 const std::shared_ptr<shell::Window>& window,
                                                 const PrintDocumentArgs& args,
                                                 std::chrono::milliseconds timeout = PRINT_TIMEOUT);

// The command's body; `timeout` is PRINT_TIMEOUT in the product.
AsyncBody<PrintDocumentArgs> print_document_body(std::chrono::milliseconds timeout = PRINT_TIMEOUT);

}  // namespace orvane::lib
