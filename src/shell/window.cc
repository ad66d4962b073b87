/*
 * Window and WebView calls forward to the Runtime only when a runtime exists and the window is
 * open, answering window_gone otherwise. post_ui_job queues work through the shared app state
 * while holding the window weakly, and mark_closed turns the open flag off before dropping pending
 * prints.
 */
#include "shell/window.h"

#include "shell/app_shared.h"
#include "shell/runtime.h"

namespace orvane::shell {

Status window_gone(const std::string& label) {
  return make_error("the window \"" + label + "\" and its web view are gone");
}

const std::string& WebView::label() const { return window_.label(); }

Status WebView::evaluate_script(const std::string& script) {
  Runtime* runtime = window_.runtime();
  // A missing runtime and a closed window are both reported as the window being gone, so the
  // backend is never asked about a dead web view.
  if (!runtime || !window_.is_open()) return window_gone(label());
  return runtime->evaluate_script(*this, script);
}

std::string WebView::url() const {
  Runtime* runtime = window_.runtime();
  // url() has no error channel, so an unreachable web view yields an empty string instead.
  if (!runtime || !window_.is_open()) return {};
  return runtime->webview_url(*this);
}

Status WebView::load_url(const std::string& url) {
  Runtime* runtime = window_.runtime();
  if (!runtime || !window_.is_open()) return window_gone(label());
  return runtime->load_url(*this, url);
}

Window::Window(std::shared_ptr<AppShared> app, WindowConfig config)
    : app_(std::move(app)), config_(std::move(config)), webview_(*this) {}

Runtime* Window::runtime() const { return app_->runtime(); }

void Window::mark_closed() {
  // Once the flag is off, every later call and every pending post_ui_job sees the window as gone.
  open_.store(false);
  webview_.drop_prints();
}

Status Window::post_ui_job(std::function<void(WebView&)> job) {
  if (!is_open()) return window_gone(label());
  // Holding the window weakly keeps a queued job from extending its life; the job runs only if the
  // window still exists and is open when the UI thread reaches it.
  std::weak_ptr<Window> weak = weak_from_this();
  return app_->post([weak, job = std::move(job)](Runtime&) {
    auto window = weak.lock();
    if (window && window->is_open()) job(window->webview());
  });
}

Status Window::close() {
  Runtime* runtime = this->runtime();
  if (!runtime || !is_open()) return window_gone(label());
  return runtime->close_window(*this);
}

Status Window::set_title(const std::string& title) {
  Runtime* runtime = this->runtime();
  if (!runtime || !is_open()) return window_gone(label());
  return runtime->set_title(*this, title);
}

}  // namespace orvane::shell
