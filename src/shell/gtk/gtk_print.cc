// PDF printing of the WebKitGTK backend: a WebKitPrintOperation run without a
// dialog on GTK's file printer, which writes the PDF straight to its path.
#include <gtk/gtkunixprint.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

constexpr const char* LOG_TARGET = "orvane_shell";

// One print in flight. "failed" only records its error: WebKit emits
// "finished" after it, and that answers. Should the web view go first,
// `done` is released uncalled, so the caller learns that no outcome comes.
struct PrintJob {
  PdfPrintDone done;
  std::string error;
  GObject* view = nullptr;  // weak; null once the web view is gone
};

void on_view_gone(gpointer data, GObject*) {
  auto* job = static_cast<PrintJob*>(data);
  job->view = nullptr;
  job->done = nullptr;
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PrintJob*>(data)->error = error && error->message ? error->message : "unknown error";
}

gboolean run_answer(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_answer(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void on_print_finished(WebKitPrintOperation* operation, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  if (PdfPrintDone done = std::exchange(job->done, nullptr)) {
    Status outcome = job->error.empty() ? Status{} : make_error("WebKitGTK PDF print failed: " + job->error);
    // Answered from the loop: when the web process dies during a print,
    // WebKit finishes the operation (without an error) before it reports the
    // loss, and the loss is what the caller must hear.
    auto* answer = new std::function<void()>([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
    g_idle_add_full(G_PRIORITY_DEFAULT, run_answer, answer, delete_answer);
  }
  // The reference taken when the print started; the job goes with the operation.
  g_object_unref(operation);
}

void free_print_job(gpointer data, GClosure*) {
  auto* job = static_cast<PrintJob*>(data);
  if (job->view) g_object_weak_unref(job->view, on_view_gone, job);
  delete job;
}

// GTK's file printer is found by its backend: its name is translated into
// the user's language. Looked up once (UI thread), the name is kept.
constexpr const char* FILE_PRINT_BACKEND = "GtkPrintBackendFile";

using PrinterFound = std::function<void(Result<std::string>)>;

struct PrinterSearch {
  std::optional<std::string> name;
  std::vector<PrinterFound> waiting;
};

std::optional<std::string>& known_file_printer() {
  static std::optional<std::string> name;
  return name;
}

PrinterSearch*& running_search() {
  static PrinterSearch* search = nullptr;
  return search;
}

gboolean on_printer(GtkPrinter* printer, gpointer data) {
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  if (!backend || std::strcmp(G_OBJECT_TYPE_NAME(backend), FILE_PRINT_BACKEND) != 0) return FALSE;
  static_cast<PrinterSearch*>(data)->name = gtk_printer_get_name(printer);
  return TRUE;  // found: the search ends
}

// GTK calls this once the search ended, found or not.
void on_search_done(gpointer data) {
  auto* search = static_cast<PrinterSearch*>(data);
  if (running_search() == search) running_search() = nullptr;
  if (search->name) known_file_printer() = search->name;
  std::vector<PrinterFound> waiting = std::move(search->waiting);
  std::optional<std::string> name = search->name;
  delete search;
  for (PrinterFound& found : waiting) {
    if (name) {
      found(*name);
    } else {
      found(make_error("could not start the WebKitGTK PDF print: GTK offers no file printer"));
    }
  }
}

// `found` may run before this returns.
void find_file_printer(PrinterFound found) {
  if (const auto& name = known_file_printer()) return found(*name);
  if (PrinterSearch* search = running_search()) {
    search->waiting.push_back(std::move(found));
    return;
  }
  auto* search = new PrinterSearch{};
  search->waiting.push_back(std::move(found));
  running_search() = search;
  gtk_enumerate_printers(on_printer, search, on_search_done, FALSE);
}

// The paper in portrait; the orientation turns it into the requested page.
GtkPageSetup* make_page_setup(const PdfPrintRequest& request) {
  double width = request.landscape ? request.page_height : request.page_width;
  double height = request.landscape ? request.page_width : request.page_height;
  GtkPaperSize* paper = gtk_paper_size_new_custom("orvane-pdf", "PDF page", width, height, GTK_UNIT_INCH);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_orientation(setup,
                                 request.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_INCH);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_INCH);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_INCH);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_INCH);
  gtk_paper_size_free(paper);
  return setup;
}

Result<GtkPrintSettings*> make_print_settings(const PdfPrintRequest& request, GtkPageSetup* setup,
                                              const std::string& printer) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(request.output.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "invalid path";
    g_clear_error(&error);
    return Error{"could not set the PDF output file: " + text};
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, printer.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set_paper_size(settings, gtk_page_setup_get_paper_size(setup));
  gtk_print_settings_set_orientation(settings, gtk_page_setup_get_orientation(setup));
  g_free(uri);
  return settings;
}

void print_on_file_printer(GtkNativeWindow* native, const PdfPrintRequest& request, const std::string& printer,
                           PdfPrintDone done) {
  GtkPageSetup* setup = make_page_setup(request);
  Result<GtkPrintSettings*> settings = make_print_settings(request, setup, printer);
  if (!settings) {
    g_object_unref(setup);
    done(make_error(settings.error()));
    return;
  }
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(native->view), TRUE);

  WebKitPrintOperation* operation = webkit_print_operation_new(native->view);
  webkit_print_operation_set_page_setup(operation, setup);
  webkit_print_operation_set_print_settings(operation, *settings);
  g_object_unref(setup);
  g_object_unref(*settings);

  // The job (and with it `done`) lives as long as the operation: should WebKit
  // drop the operation without finishing, `done` is released uncalled too.
  auto* job = new PrintJob{std::move(done), {}, G_OBJECT(native->view)};
  g_object_weak_ref(job->view, on_view_gone, job);
  g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), job);
  g_signal_connect_data(operation, "finished", G_CALLBACK(on_print_finished), job, free_print_job,
                        static_cast<GConnectFlags>(0));
  webkit_print_operation_print(operation);
  ORVANE_LOG(LOG_TARGET, spdlog::level::debug, "the page is being printed to {}", request.output.string());
}

GtkNativeWindow* print_target(Window& window) {
  auto* native = static_cast<GtkNativeWindow*>(window.native());
  return native && native->view ? native : nullptr;
}

}  // namespace

void GtkRuntime::print_to_pdf_impl(WebView& webview, const PdfPrintRequest& request, PdfPrintDone done) {
  if (!print_target(webview.window())) {
    done(make_error("could not access the WebKitGTK web view: the window has none"));
    return;
  }
  // The window may close while the printer is looked up.
  std::weak_ptr<Window> weak = webview.window().weak_from_this();
  find_file_printer([weak, request, done = std::move(done)](Result<std::string> printer) mutable {
    if (!printer) return done(make_error(printer.error()));
    auto window = weak.lock();
    GtkNativeWindow* native = window && window->is_open() ? print_target(*window) : nullptr;
    if (!native) return done(make_error("could not access the WebKitGTK web view: the window has none"));
    print_on_file_printer(native, request, *printer, std::move(done));
  });
}

}  // namespace orvane::shell
