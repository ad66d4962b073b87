// The WebKitGTK backend of the shell: GTK 3 windows, one WebKitWebView each,
// all sharing one WebKitWebContext with a persistent profile under the
// application's data folder. Main thread only, except post_impl().
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/gtk/gtk_window_system.h"
#include "shell/runtime.h"

namespace orvane::shell {

struct MenuWidgets;
struct MenuBarFit;

struct GtkNativeWindow : NativeWindow {
  GtkWidget* window = nullptr;
  GtkWidget* box = nullptr;            // the menu bar, when there is one, above the web view
  GtkWidget* menu_bar = nullptr;       // what holds the menu bar
  GtkAccelGroup* menu_keys = nullptr;  // the menu bar's accelerators
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  GtkCssProvider* css = nullptr;
  ~GtkNativeWindow() override;
};

class GtkRuntime : public Runtime {
 public:
  GtkRuntime() = default;
  ~GtkRuntime() override;

  WebKitWebContext* web_context() const { return context_; }

 protected:
  Status init_impl(const AppContext& context) override;
  std::filesystem::path user_data_dir_impl() override;
  std::filesystem::path home_dir_impl() override;
  Status register_scheme_impl(const std::string& name) override;
  Status create_window_impl(Window& window) override;
  Status create_webview_impl(WebView& webview, const std::string& url) override;
  Status build_window_impl(Window& window) override;
  Status close_window_impl(Window& window) override;
  Status set_title_impl(Window& window, const std::string& title) override;
  Status evaluate_script_impl(WebView& webview, const std::string& script) override;
  std::string url_impl(const WebView& webview) const override;
  Status load_url_impl(WebView& webview, const std::string& url) override;
  // Without a dialog, on GTK's file printer; `done` runs once on the UI thread.
  void print_to_pdf_impl(WebView& webview, const PdfPrintRequest& request, PdfPrintDone done) override;
  WindowSystem* window_system_impl() override;
  ImageDecoder image_decoder_impl() const override;
  Status set_menu_bar_impl(Window& window, const std::shared_ptr<MenuItem>& menu) override;
  Status popup_menu_impl(Window& window, const std::shared_ptr<MenuItem>& menu, std::optional<MenuPoint> at) override;
  Status show_tray_impl(TrayIcon& tray) override;
  void menu_item_changed_impl(const MenuItem& item, MenuChange change) override;
  void menu_items_inserted_impl(const MenuItem& menu, std::size_t position, std::size_t count) override;
  void menu_item_removed_impl(const MenuItem& menu, std::size_t position) override;
  void post_impl(std::function<void()> job) override;
  void run_loop_impl() override;
  void quit_loop_impl() override;

 private:
  static void on_destroy(GtkWidget* widget, gpointer window);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static gboolean on_script_message(WebKitUserContentManager* content, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer window);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer window);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer runtime);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer runtime);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession* session, gpointer runtime);

  void set_default_icon(const Icon& icon);
  // Native menus drawn from a menu's items for the window `owner`; `keys`
  // takes the items' accelerators (none: they are only shown).
  GtkWidget* build_menu_shell(GtkWidget* shell, const MenuItem& menu, const std::string& owner, GtkAccelGroup* keys);
  GtkWidget* build_menu_item(const std::shared_ptr<MenuItem>& item, const std::string& owner, GtkAccelGroup* keys);

 public:
  // For native menu items: the chosen item's action or event follows on a
  // later turn of the loop.
  void choose_item_later(const std::string& owner, const std::shared_ptr<MenuItem>& item);
  // A window's menu bar: shows the leading items that fit its width, offers
  // the others under its overflow item.
  void fit_menu_bar(MenuBarFit& fit);
  void fill_menu_bar_overflow(MenuBarFit& fit);

 private:
  void run_predefined(const std::string& owner, PredefinedItem action);
  void refit_menu_bar_of(GtkWidget* shell);
  void replace_menu_item_widget(GtkWidget* widget);
  bool setup_automation(const AppContext& context);

  WebKitWebContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool automation_ = false;
  GtkWindowSystem window_system_;
  std::shared_ptr<MenuWidgets> menu_widgets_;
};

}  // namespace orvane::shell
