// The print queue of a web view: one print at a time reaches the backend,
// because two prints at once can bring the web engine down.
#include <utility>

#include "shell/runtime.h"
#include "shell/window.h"

namespace orvane::shell {

// One print handed to the backend. The backend's completion answers it; once
// the backend has answered or let go of the completion, the turn is over and
// the next queued print may start.
class PrintTurn {
 public:
  PrintTurn(std::weak_ptr<Window> window, std::uint64_t id, PdfPrintDone done)
      : window_(std::move(window)), id_(id), done_(std::move(done)) {}
  PrintTurn(const PrintTurn&) = delete;
  PrintTurn& operator=(const PrintTurn&) = delete;
  ~PrintTurn() { finish(); }

  void settle(Status outcome) {
    if (PdfPrintDone done = std::exchange(done_, nullptr)) done(std::move(outcome));
  }
  void drop() { done_ = nullptr; }

  // Posted, so that the next print never starts inside the backend's own callback.
  void finish() {
    if (std::exchange(finished_, true)) return;
    if (auto window = window_.lock()) {
      (void)window->post_ui_job([id = id_](WebView& webview) { webview.end_print_turn(id); });
    }
  }

 private:
  std::weak_ptr<Window> window_;
  std::uint64_t id_;
  PdfPrintDone done_;
  bool finished_ = false;
};

void WebView::print_to_pdf(const PdfPrintRequest& request, PdfPrintDone done) {
  if (!window_.runtime() || !window_.is_open()) {
    done(window_gone(label()));
    return;
  }
  queued_prints_.push_back({request, std::move(done)});
  start_next_print();
}

void WebView::start_next_print() {
  while (running_turn_ == 0 && !queued_prints_.empty()) {
    QueuedPrint next = std::move(queued_prints_.front());
    queued_prints_.pop_front();
    Runtime* runtime = window_.runtime();
    if (!runtime || !window_.is_open()) {
      next.done(window_gone(label()));
      continue;
    }
    auto turn = std::make_shared<PrintTurn>(window_.weak_from_this(), ++last_turn_, std::move(next.done));
    running_print_ = turn;
    running_turn_ = last_turn_;
    runtime->print_to_pdf(*this, next.request, [turn](Status outcome) {
      turn->settle(std::move(outcome));
      turn->finish();
    });
  }
}

void WebView::end_print_turn(std::uint64_t turn) {
  if (turn != running_turn_) return;
  running_turn_ = 0;
  running_print_.reset();
  start_next_print();
}

void WebView::fail_prints(const std::string& error) {
  if (auto turn = running_print_.lock()) turn->settle(make_error(error));
  running_print_.reset();
  running_turn_ = 0;
  std::deque<QueuedPrint> queued = std::exchange(queued_prints_, {});
  for (QueuedPrint& print : queued) print.done(make_error(error));
}

void WebView::drop_prints() {
  if (auto turn = running_print_.lock()) turn->drop();
  running_print_.reset();
  running_turn_ = 0;
  queued_prints_.clear();
}

}  // namespace orvane::shell
