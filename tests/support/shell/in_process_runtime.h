// In-process shell backend for tests: no window system and no web engine.
// Each window gets a fake page that speaks the bridge's wire format, so the
// shell's real routing, access checks, reply escaping and events are used.
//
// Run the application on a thread of its own with InProcessApp; the test
// thread then drives pages through the thread-safe calls below, which run
// their work as jobs on that UI thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/builder.h"
#include "shell/runtime.h"

namespace orvane::testing {

struct PageReply {
  bool ok = false;
  nlohmann::json value;  // result, or rejection value
};

struct InProcessOptions {
  std::filesystem::path user_data_dir = "/nonexistent/data";
  std::filesystem::path home_dir = "/nonexistent/home";
  std::optional<std::string> init_error;  // makes the backend fail to start
  // Tray icons are refused with `tray_refusal` unless this is set.
  bool tray_available = false;
  std::string tray_refusal = "no status notifier in this test";
};

// A tray icon as the in-process desktop shows it.
struct ShownTray {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  bool visible = false;
  std::uint32_t icon_width = 0;  // 0: no icon
  std::vector<std::string> menu_texts;
};

class InProcessRuntime : public shell::Runtime {
 public:
  using Options = InProcessOptions;

  explicit InProcessRuntime(Options options = {});
  ~InProcessRuntime() override;

  // Runs `fn` on the UI thread and waits for it. Throws std::future_error
  // when the loop is gone before the job runs.
  template <typename F>
  auto on_ui(F fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    post([promise, fn = std::move(fn)]() mutable {
      if constexpr (std::is_void_v<R>) {
        fn();
        promise->set_value();
      } else {
        promise->set_value(fn());
      }
    });
    return future.get();
  }

  // A page call as the bridge makes it: invoke(cmd, args). Throws
  // std::future_error when the application ends before answering.
  std::future<PageReply> invoke(const std::string& label, const std::string& cmd,
                                nlohmann::json args = nlohmann::json::object());
  std::future<PageReply> invoke_bytes(const std::string& label, const std::string& cmd,
                                      std::vector<std::uint8_t> bytes);
  // A raw message to the channel, as some script of the page could post it;
  // the channel's own rejection of it, if any.
  std::optional<std::string> post_raw_message(const std::string& label, const std::string& body);
  // The page's registerCallback(): `fn` runs on the UI thread.
  long long register_callback(const std::string& label, std::function<void(nlohmann::json)> fn);
  // Navigates the page (the listeners of the old page are gone).
  void navigate(const std::string& label, const std::string& url);
  // A request of the page to one of the registered URL schemes.
  std::future<shell::HttpResponse> request(const std::string& label, const std::string& scheme,
                                           shell::HttpRequest request);
  // The page's content process ends abnormally, as an engine reports it.
  void lose_web_process(const std::string& label, const std::string& cause = "it crashed");
  // URLs loaded into the page after its first one (navigations, reloads), in order.
  std::vector<std::string> reloads(const std::string& label);
  // Scripts evaluated in the page so far; its title.
  std::vector<std::string> scripts(const std::string& label);
  std::string title(const std::string& label);
  const std::string& token() const { return ipc_token(); }

  // What the page's PDF print does; by default it fails like a backend
  // without printing. Set before the app runs or from the UI thread.
  using PrintHandler = std::function<void(shell::WebView&, const shell::PdfPrintRequest&, shell::PdfPrintDone)>;
  void set_print_handler(PrintHandler handler) { print_handler_ = std::move(handler); }

  // Images, menus and tray icons as the in-process desktop shows them.
  // Decodes image bytes (on the shell's background threads); without one,
  // decoding fails like a backend without images.
  using ImageDecoder = shell::ImageDecoder;
  void set_image_decoder(ImageDecoder decoder) { decoder_ = std::move(decoder); }
  // The texts of the window's menu bar items, top level only; empty: none.
  std::vector<std::string> menu_bar_texts(const std::string& label);
  // The texts of the items of the last menu popped up over the window, and where.
  std::vector<std::string> popup_texts(const std::string& label);
  std::optional<shell::MenuPoint> popup_point(const std::string& label);
  // Chooses the item with this id in the window's menu bar or last popup,
  // at any depth, as a user's click would; false when there is none.
  bool choose_menu_item(const std::string& label, const std::string& id);
  std::vector<ShownTray> trays();

  // Blocks until the loop ran the set-up hook, or run() ended first.
  void wait_ready();
  void mark_finished();

 protected:
  Status init_impl(const shell::AppContext& context) override;
  std::filesystem::path user_data_dir_impl() override { return options_.user_data_dir; }
  std::filesystem::path home_dir_impl() override { return options_.home_dir; }
  Status register_scheme_impl(const std::string&) override { return {}; }
  Status create_window_impl(shell::Window& window) override;
  Status create_webview_impl(shell::WebView& webview, const std::string& url) override;
  Status build_window_impl(shell::Window&) override { return {}; }
  Status close_window_impl(shell::Window& window) override;
  Status set_title_impl(shell::Window& window, const std::string& title) override;
  Status evaluate_script_impl(shell::WebView& webview, const std::string& script) override;
  std::string url_impl(const shell::WebView& webview) const override;
  Status load_url_impl(shell::WebView& webview, const std::string& url) override;
  void print_to_pdf_impl(shell::WebView& webview, const shell::PdfPrintRequest& request,
                         shell::PdfPrintDone done) override;
  shell::ImageDecoder image_decoder_impl() const override;
  Status set_menu_bar_impl(shell::Window& window, const std::shared_ptr<shell::MenuItem>& menu) override;
  Status popup_menu_impl(shell::Window& window, const std::shared_ptr<shell::MenuItem>& menu,
                         std::optional<shell::MenuPoint> at) override;
  Status show_tray_impl(shell::TrayIcon& tray) override;
  void post_impl(std::function<void()> job) override;
  void run_loop_impl() override;
  void quit_loop_impl() override;

 private:
  struct FakePage;
  FakePage* page(const std::string& label);
  void send(const std::string& label, nlohmann::json message, const std::shared_ptr<std::promise<PageReply>>& reply);

  struct FakeTray;
  Options options_;
  PrintHandler print_handler_;
  ImageDecoder decoder_;
  std::vector<FakeTray*> trays_;  // UI thread
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  bool loop_done_ = false;
  bool ready_ = false;
};

// Runs an application on the in-process backend on a thread of its own.
class InProcessApp {
 public:
  InProcessApp(shell::Builder builder, shell::AppContext context, InProcessRuntime::Options options = {});
  ~InProcessApp();

  InProcessRuntime& runtime() { return runtime_; }
  // Waits for run() to return and gives its status.
  Status wait_exit();

 private:
  InProcessRuntime runtime_;
  std::promise<Status> finished_;
  std::shared_future<Status> result_;
  std::thread thread_;
};

}  // namespace orvane::testing
