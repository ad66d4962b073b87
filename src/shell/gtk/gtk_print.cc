// PDF printing of the WebKitGTK backend: a WebKitPrintOperation run without a
// dialog on GTK's file printer, which writes the PDF straight to its path.
#include <string>
#include <utility>

#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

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

void on_print_finished(WebKitPrintOperation* operation, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  PdfPrintDone done = std::exchange(job->done, nullptr);
  if (done) done(job->error.empty() ? Status{} : make_error("WebKitGTK PDF print failed: " + job->error));
  // The reference taken when the print started; the job goes with the operation.
  g_object_unref(operation);
}

void free_print_job(gpointer data, GClosure*) {
  auto* job = static_cast<PrintJob*>(data);
  if (job->view) g_object_weak_unref(job->view, on_view_gone, job);
  delete job;
}

// GTK names its file printer in the user's language.
const char* file_printer_name() { return g_dgettext("gtk30", "Print to File"); }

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

Result<GtkPrintSettings*> make_print_settings(const PdfPrintRequest& request, GtkPageSetup* setup) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(request.output.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "invalid path";
    g_clear_error(&error);
    return Error{"could not set the PDF output file: " + text};
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, file_printer_name());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set_paper_size(settings, gtk_page_setup_get_paper_size(setup));
  gtk_print_settings_set_orientation(settings, gtk_page_setup_get_orientation(setup));
  g_free(uri);
  return settings;
}

}  // namespace

void GtkRuntime::print_to_pdf_impl(WebView& webview, const PdfPrintRequest& request, PdfPrintDone done) {
  auto* native = static_cast<GtkNativeWindow*>(webview.window().native());
  if (!native || !native->view) {
    done(make_error("could not access the WebKitGTK web view: the window has none"));
    return;
  }
  GtkPageSetup* setup = make_page_setup(request);
  Result<GtkPrintSettings*> settings = make_print_settings(request, setup);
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
}

}  // namespace orvane::shell
