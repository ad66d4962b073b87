#include "lib/print_document_command.h"

#include <optional>
#include <system_error>
#include <utility>

#include "documents/document_file.h"
#include "documents/document_folder.h"
#include "documents/document_name.h"
#include "documents/document_progress.h"
#include "lib/document_emitter.h"
#include "lib/home_dir.h"

namespace orvane::lib {

namespace {

constexpr std::string_view PDF_EXTENSION = ".pdf";

bool ends_in_pdf(std::string_view name) {
  if (name.size() < PDF_EXTENSION.size()) return false;
  std::string_view tail = name.substr(name.size() - PDF_EXTENSION.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != PDF_EXTENSION[i]) return false;
  }
  return true;
}

std::string with_pdf_extension(std::string name) {
  if (!ends_in_pdf(name)) name += PDF_EXTENSION;
  return name;
}

}  // namespace

std::string pdf_file_name(std::string_view requested) {
  // Made a single safe file name like every other document name (trimmed,
  // separators and colons mapped, dots at the ends removed, "document" when
  // blank), so that the page cannot point the PDF into another folder; cut
  // again once the extension is on, to fit the file system.
  return documents::fit_document_name_bytes(
      with_pdf_extension(documents::sanitize_document_name(requested, documents::DocumentUrl{})));
}

Result<documents::DocumentResult> print_document(const shell::AppHandle& app,
                                                 const std::shared_ptr<shell::Window>& window,
                                                 const PrintDocumentArgs& args, std::chrono::milliseconds timeout) {
  const std::string name = pdf_file_name(args.file_name);
  Result<documents::DocumentFolder> folder = documents::prepare_document_folder(home_dir_lookup(app));
  if (!folder) return Error{folder.error()};
  // The engine writes into a private folder; the PDF gets its free name only
  // once the print succeeded. Whatever is left there goes with `staged`.
  Result<documents::StagedOutput> staged = documents::StagedOutput::create(folder->dir, name);
  if (!staged) return Error{"could not create the temporary PDF folder: " + staged.error()};

  const documents::ProgressEmitter emit = document_emitter(app);
  documents::emit_document_progress(emit, name, 0, std::nullopt, 0, "preparing");
  const std::filesystem::path& output = staged->file_path();
  if (Status printed = print_to_pdf(window, output, args.page_size, args.page_orientation, timeout); !printed) {
    return Error{printed.error()};
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(output, error)) return Error{"The document PDF was not created."};
  Result<std::filesystem::path> final_path = staged->publish(name);
  if (!final_path) return Error{"could not finalize document: " + final_path.error()};
  documents::emit_document_done(emit, name, documents::stored_file_size(*final_path));
  return documents::document_result_for(*final_path, *folder, name);
}

AsyncBody<PrintDocumentArgs> print_document_body(std::chrono::milliseconds timeout) {
  return [timeout](const AsyncCall& call, const PrintDocumentArgs& args) {
    Result<documents::DocumentResult> printed = print_document(call.app, call.window, args, timeout);
    if (!printed) return call.resolver.reject_text(printed.error());
    Result<std::string> answer = documents::document_result_json(*printed);
    if (!answer) return call.resolver.reject_text(answer.error());
    call.resolver.resolve(std::move(*answer));
  };
}

}  // namespace orvane::lib
