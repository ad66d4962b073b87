// Windows and their web views. A window owns exactly one web view, with the
// same label. Both are created, used and closed on the UI thread, except
// post_ui_job(), which any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "shell/process_losses.h"
#include "shell/window_config.h"

namespace orvane::shell {

class Runtime;
struct AppShared;
class Window;

// Backend-owned native objects behind a window and its web view.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
};

// What a PDF print asks of the web view. The page is `page_width` by
// `page_height` inches as printed, already swapped for landscape; margins are
// zero and backgrounds are printed. The PDF is written directly at `output`.
struct PdfPrintRequest {
  std::filesystem::path output;
  double page_width = 8.27;
  double page_height = 11.69;
  bool landscape = false;
};
using PdfPrintDone = std::function<void(Status)>;

// The outcome of every print of a web view whose content process ended.
inline constexpr const char* WEB_PROCESS_LOST_PRINT_ERROR =
    "the document print did not complete: the page's web process ended";

class PrintTurn;

// "the window "{label}" and its web view are gone"
Status window_gone(const std::string& label);

class WebView {
 public:
  explicit WebView(Window& window) : window_(window) {}
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  const std::string& label() const;
  Window& window() { return window_; }

  // UI thread only.
  Status evaluate_script(const std::string& script);
  std::string url() const;
  Status load_url(const std::string& url);

  // Prints the shown page to a PDF file through the backend, one print at a
  // time: a request waits until the engine is done with every earlier one.
  // UI thread; `done` runs on the UI thread at most once. It is dropped
  // uncalled when the engine drops the print or the window closes first.
  // Backends without printing answer an error.
  void print_to_pdf(const PdfPrintRequest& request, PdfPrintDone done);
  // Answers the running print and every queued one with `error` now; what the
  // engine reports later for the running one is dropped. UI thread.
  void fail_prints(const std::string& error);
  // Drops every print uncalled (the window closes).
  void drop_prints();
  // The losses of its web process so far. UI thread.
  ProcessLosses& process_losses() { return process_losses_; }

 private:
  friend class PrintTurn;
  struct QueuedPrint {
    PdfPrintRequest request;
    PdfPrintDone done;
  };
  void start_next_print();
  void end_print_turn(std::uint64_t turn);

  Window& window_;
  std::deque<QueuedPrint> queued_prints_;
  std::weak_ptr<PrintTurn> running_print_;
  std::uint64_t running_turn_ = 0;  // 0: none
  std::uint64_t last_turn_ = 0;
  ProcessLosses process_losses_;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  Window(std::shared_ptr<AppShared> app, WindowConfig config);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return config_.label; }
  const WindowConfig& config() const { return config_; }
  WebView& webview() { return webview_; }
  bool is_open() const { return open_.load(); }

  // Runs `job` later on the UI thread with this window's web view. Answers at
  // once: an error when the window or its web view is gone (the job is then
  // dropped). A job posted before the window closes but not yet run is
  // dropped unrun when it closes.
  Status post_ui_job(std::function<void(WebView&)> job);

  // UI thread only. Closing the last window ends the application.
  Status close();
  Status set_title(const std::string& title);

  // Backend and runtime use.
  NativeWindow* native() const { return native_.get(); }
  void set_native(std::unique_ptr<NativeWindow> native) { native_ = std::move(native); }
  void mark_closed();
  Runtime* runtime() const;

 private:
  std::shared_ptr<AppShared> app_;
  WindowConfig config_;
  WebView webview_;
  std::unique_ptr<NativeWindow> native_;
  std::atomic<bool> open_{true};
};

}  // namespace orvane::shell
