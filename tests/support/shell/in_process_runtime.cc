/*
 * Implements the in-process backend: the shell's window, webview and script hooks write into one
 * FakePage per window, and a job queue guarded by one mutex stands in for the UI loop. Test-thread
 * calls post jobs and wait on promises. send gives each page call a pair of callback ids, and
 * evaluate_script_impl parses the shell's __run(...) replies back to those callbacks. InProcessApp
 * runs the builder on its own thread, waits until the loop is ready, and on destruction posts an
 * exit request and joins. Once loop_done_ is set, posted jobs are dropped, so waiting futures
 * throw std::future_error instead of hanging.
 */
#include "support/shell/in_process_runtime.h"

#include "shell/bridge_script.h"
#include "support/shell/fake_page.h"

namespace orvane::testing {

InProcessRuntime::InProcessRuntime(Options options) : options_(std::move(options)) {}

InProcessRuntime::~InProcessRuntime() = default;

Status InProcessRuntime::init_impl(const shell::AppContext&) {
  if (options_.init_error) return make_error(*options_.init_error);
  return {};
}

// Returns nullptr when no window has this label.
InProcessRuntime::FakePage* InProcessRuntime::page(const std::string& label) {
  auto window = find_window(label);
  return window ? static_cast<FakePage*>(window->native()) : nullptr;
}

Status InProcessRuntime::create_window_impl(shell::Window& window) {
  auto page = std::make_unique<FakePage>();
  page->title = window.config().title;
  window.set_native(std::move(page));
  return {};
}

Status InProcessRuntime::create_webview_impl(shell::WebView& webview, const std::string& url) {
  static_cast<FakePage*>(webview.window().native())->url = url;
  return {};
}

Status InProcessRuntime::close_window_impl(shell::Window& window) {
  on_window_destroyed(window);
  return {};
}

Status InProcessRuntime::set_title_impl(shell::Window& window, const std::string& title) {
  static_cast<FakePage*>(window.native())->title = title;
  return {};
}

// Replies and events reach the page as __run(<callback>,<JSON text literal>).
Status InProcessRuntime::evaluate_script_impl(shell::WebView& webview, const std::string& script) {
  auto* page = static_cast<FakePage*>(webview.window().native());
  page->scripts.push_back(script);
  // Read by hand: a regular expression recurses per character of a large answer.
  const std::string prefix = "window.__ORVANE_BRIDGE__.__run(";
  // The script must be the prefix, a decimal callback id, a comma, a JSON string literal and ")".
  // For example, `window.__ORVANE_BRIDGE__.__run(3,"{\"a\":1}")` gives id 3. Any other script is
  // only recorded.
  const auto comma = script.find(',', prefix.size());
  if (script.rfind(prefix, 0) != 0 || comma == std::string::npos || !script.ends_with(")")) return {};
  const std::string digits = script.substr(prefix.size(), comma - prefix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  // An unknown id is ignored: it was already answered, or a page load cleared it.
  auto it = page->callbacks.find(std::stoll(digits));
  if (it == page->callbacks.end()) return {};
  // The call runs on a copy of the function, so it stays valid while the callback erases entries
  // from the same map.
  auto fn = it->second;
  // Parses twice: the argument is a JSON string literal whose content is itself JSON text. In the
  // example above, this yields the object {"a":1}.
  auto text = nlohmann::json::parse(script.begin() + static_cast<std::ptrdiff_t>(comma) + 1, script.end() - 1)
                  .get<std::string>();
  fn(nlohmann::json::parse(text));
  return {};
}

std::string InProcessRuntime::url_impl(const shell::WebView& webview) const {
  return static_cast<FakePage*>(const_cast<shell::WebView&>(webview).window().native())->url;
}

Status InProcessRuntime::load_url_impl(shell::WebView& webview, const std::string& url) {
  auto* page = static_cast<FakePage*>(webview.window().native());
  page->url = url;
  page->loads.push_back(url);
  // Dropping the callbacks destroys the promises that only they held, so pending invoke futures of
  // the old page throw std::future_error.
  page->callbacks.clear();
  on_page_load_started(webview);
  return {};
}

void InProcessRuntime::print_to_pdf_impl(shell::WebView& webview, const shell::PdfPrintRequest& request,
                                         shell::PdfPrintDone done) {
  if (print_handler_) {
    print_handler_(webview, request, std::move(done));
  } else {
    Runtime::print_to_pdf_impl(webview, request, std::move(done));
  }
}

void InProcessRuntime::post_impl(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // After the loop is finished, the job is destroyed unrun. A dropped on_ui or invoke job breaks
  // its promise instead of leaving the caller blocked.
  if (loop_done_) return;  // dropped unrun, as on a loop that is gone
  jobs_.push_back(std::move(job));
  wake_.notify_all();
}

void InProcessRuntime::run_loop_impl() {
  // The set-up hook is already queued; readiness is reported after it.
  post_impl([this] {
    std::lock_guard lock(mutex_);
    ready_ = true;
    wake_.notify_all();
  });
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      // quit_ is checked before the queue, so jobs still queued at quit are dropped, not run.
      if (quit_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  // The dropped jobs are destroyed at the end of this function, after the lock is released. Their
  // destructors break the waiting promises without mutex_ held.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    loop_done_ = true;
    dropped.swap(jobs_);
  }
}

void InProcessRuntime::quit_loop_impl() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  wake_.notify_all();
}

void InProcessRuntime::wait_ready() {
  std::unique_lock lock(mutex_);
  // Also wakes on loop_done_, so a run() that fails before its loop starts (for example, through
  // init_error) does not block InProcessApp's constructor.
  wake_.wait(lock, [this] { return ready_ || loop_done_; });
}

void InProcessRuntime::mark_finished() {
  std::lock_guard lock(mutex_);
  // Called after run() returns, whether or not the loop ran, so later posts are dropped and
  // wait_ready is released.
  loop_done_ = true;
  jobs_.clear();
  wake_.notify_all();
}

void InProcessRuntime::send(const std::string& label, nlohmann::json message,
                            const std::shared_ptr<std::promise<PageReply>>& reply) {
  post([this, label, message = std::move(message), reply]() mutable {
    auto window = find_window(label);
    if (!window) {
      reply->set_value(PageReply{false, "no window " + label});
      return;
    }
    auto* page = static_cast<FakePage*>(window->native());
    // Two consecutive ids, one per outcome. Whichever fires first erases the other, so the second
    // cannot set the same promise again.
    long long ok_id = page->next_callback++;
    long long error_id = page->next_callback++;
    page->callbacks[ok_id] = [page, reply, error_id](nlohmann::json value) {
      page->callbacks.erase(error_id);
      reply->set_value(PageReply{true, std::move(value)});
    };
    page->callbacks[error_id] = [page, reply, ok_id](nlohmann::json value) {
      page->callbacks.erase(ok_id);
      reply->set_value(PageReply{false, std::move(value)});
    };
    message["token"] = ipc_token();
    message["callback"] = ok_id;
    message["error"] = error_id;
    // A refusal means the channel rejected the message before routing it. Both callbacks are
    // removed and the refusal text becomes the rejection value.
    if (auto refusal = on_page_message(window->webview(), page->url, message.dump())) {
      page->callbacks.erase(ok_id);
      page->callbacks.erase(error_id);
      reply->set_value(PageReply{false, *refusal});
    }
  });
}

std::future<PageReply> InProcessRuntime::invoke(const std::string& label, const std::string& cmd, nlohmann::json args) {
  auto reply = std::make_shared<std::promise<PageReply>>();
  auto future = reply->get_future();
  send(label, {{"cmd", cmd}, {"payload", std::move(args)}}, reply);
  return future;
}

std::future<PageReply> InProcessRuntime::invoke_bytes(const std::string& label, const std::string& cmd,
                                                      std::vector<std::uint8_t> bytes) {
  auto reply = std::make_shared<std::promise<PageReply>>();
  auto future = reply->get_future();
  // The byte vector is stored as a JSON array of numbers under "bytes", in place of "payload".
  send(label, {{"cmd", cmd}, {"bytes", std::move(bytes)}}, reply);
  return future;
}

std::optional<std::string> InProcessRuntime::post_raw_message(const std::string& label, const std::string& body) {
  return on_ui([&]() -> std::optional<std::string> {
    auto window = find_window(label);
    if (!window) return std::nullopt;
    // The page's current URL is passed as the sender's origin for the access checks.
    return on_page_message(window->webview(), page(label)->url, body);
  });
}

long long InProcessRuntime::register_callback(const std::string& label, std::function<void(nlohmann::json)> fn) {
  return on_ui([&] {
    auto* p = page(label);
    long long id = p->next_callback++;
    p->callbacks[id] = std::move(fn);
    return id;
  });
}

void InProcessRuntime::navigate(const std::string& label, const std::string& url) {
  on_ui([&] {
    // The load's status is discarded, and a missing window makes this a no-op.
    if (auto window = find_window(label)) (void)window->webview().load_url(url);
  });
}

std::future<shell::HttpResponse> InProcessRuntime::request(const std::string& label, const std::string& scheme,
                                                           shell::HttpRequest request) {
  auto reply = std::make_shared<std::promise<shell::HttpResponse>>();
  auto future = reply->get_future();
  post([this, label, scheme, request = std::move(request), reply] {
    // The responder may be answered later from any thread; only its set_value completes the test's
    // future.
    on_scheme_request(scheme, label, request, shell::Responder([reply](shell::HttpResponse response) {
                        reply->set_value(std::move(response));
                      }));
  });
  return future;
}

void InProcessRuntime::lose_web_process(const std::string& label, const std::string& cause) {
  on_ui([&] {
    if (auto window = find_window(label)) on_web_process_lost(window->webview(), cause);
  });
}

std::vector<std::string> InProcessRuntime::reloads(const std::string& label) {
  return on_ui([&] {
    auto* p = page(label);
    return p ? p->loads : std::vector<std::string>{};
  });
}

std::vector<std::string> InProcessRuntime::scripts(const std::string& label) {
  return on_ui([&] {
    auto* p = page(label);
    return p ? p->scripts : std::vector<std::string>{};
  });
}

std::string InProcessRuntime::title(const std::string& label) {
  return on_ui([&] {
    auto* p = page(label);
    return p ? p->title : std::string();
  });
}

InProcessApp::InProcessApp(shell::Builder builder, shell::AppContext context, InProcessRuntime::Options options)
    : runtime_(std::move(options)), result_(finished_.get_future().share()) {
  thread_ = std::thread([this, builder = std::move(builder), context = std::move(context)]() mutable {
    Status status = std::move(builder).run_with(std::move(context), runtime_);
    // Marks the runtime finished before publishing the status, so later posts are already dropped
    // once wait_exit returns.
    runtime_.mark_finished();
    finished_.set_value(std::move(status));
  });
  // Blocks until the set-up hook has run, or until run() has returned.
  runtime_.wait_ready();
}

InProcessApp::~InProcessApp() {
  // The exit request is posted as a job. If the loop is already gone, it is dropped, and the join
  // just waits for the ending thread.
  runtime_.post([this] { runtime_.request_exit(); });
  if (thread_.joinable()) thread_.join();
}

// Uses a shared future, so wait_exit may be called more than once, and each call gets a copy of
// the status.
Status InProcessApp::wait_exit() { return result_.get(); }

}  // namespace orvane::testing
