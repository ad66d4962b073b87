#include "shell/gtk/gtk_inspector.h"

#include "shell/inspector_toggles.h"

namespace orvane::shell {

namespace {

constexpr const char* TOGGLES_KEY = "orvane-inspector-toggles";

InspectorToggles* toggles_of(WebKitWebInspector* inspector) {
  return static_cast<InspectorToggles*>(g_object_get_data(G_OBJECT(inspector), TOGGLES_KEY));
}

// Open once its page is shown in a window: the engine may still be setting
// it up while it already has a page.
bool is_open(WebKitWebInspector* inspector) {
  WebKitWebViewBase* view = webkit_web_inspector_get_web_view(inspector);
  if (!view) return false;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) && gtk_widget_get_mapped(top);
}

void apply(WebKitWebInspector* inspector, InspectorToggles::Step step);

// The engine signals while it is still changing the inspector; its state is
// read on a later turn of the loop. A close may end without a signal, so the
// state is read after every change asked, too.
void read_state_later(WebKitWebInspector* inspector) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* inspector = WEBKIT_WEB_INSPECTOR(data);
        if (InspectorToggles* toggles = toggles_of(inspector)) apply(inspector, toggles->on_state(is_open(inspector)));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(inspector), g_object_unref);
}

// Its signals do not always come after the state they tell of; while a
// change is under way the state is read again until it has come about.
constexpr guint RECHECK_MS = 100;

void recheck_while_changing(WebKitWebInspector* inspector) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, RECHECK_MS,
      +[](gpointer data) -> gboolean {
        auto* inspector = WEBKIT_WEB_INSPECTOR(data);
        InspectorToggles* toggles = toggles_of(inspector);
        if (!toggles || !toggles->changing()) return G_SOURCE_REMOVE;
        InspectorToggles::Step step = toggles->on_state(is_open(inspector));
        if (step == InspectorToggles::Step::none) return toggles->changing() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        apply(inspector, step);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(inspector), g_object_unref);
}

void apply(WebKitWebInspector* inspector, InspectorToggles::Step step) {
  if (step == InspectorToggles::Step::none) return;
  if (step == InspectorToggles::Step::open) {
    webkit_web_inspector_show(inspector);
  } else {
    webkit_web_inspector_close(inspector);
  }
  read_state_later(inspector);
  recheck_while_changing(inspector);
}

// "open-window", "attach", "detach" and "bring-to-front": the default goes on.
gboolean on_shown(WebKitWebInspector* inspector, gpointer) {
  read_state_later(inspector);
  return FALSE;
}

void on_closed(WebKitWebInspector* inspector, gpointer) { read_state_later(inspector); }

// A change under way is not carried out once the page's process is gone.
void on_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  if (InspectorToggles* toggles = toggles_of(inspector)) toggles->on_abandoned(is_open(inspector));
}

InspectorToggles& toggles_for(WebKitWebView* view, WebKitWebInspector* inspector) {
  if (InspectorToggles* toggles = toggles_of(inspector)) return *toggles;
  auto* toggles = new InspectorToggles;
  g_object_set_data_full(
      G_OBJECT(inspector), TOGGLES_KEY, toggles, +[](gpointer data) { delete static_cast<InspectorToggles*>(data); });
  for (const char* signal : {"open-window", "attach", "detach", "bring-to-front"}) {
    g_signal_connect(inspector, signal, G_CALLBACK(on_shown), nullptr);
  }
  g_signal_connect(inspector, "closed", G_CALLBACK(on_closed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_ended), nullptr);
  // The user may have opened it already, from the page's context menu.
  (void)toggles->on_state(is_open(inspector));
  return *toggles;
}

}  // namespace

void toggle_inspector(WebKitWebView* view, std::function<void()> done) {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  apply(inspector, toggles_for(view, inspector).toggle(std::move(done)));
}

}  // namespace orvane::shell
