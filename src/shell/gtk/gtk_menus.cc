// Native menus of the WebKitGTK backend: a window's menu bar above its web
// view and context-menu popups, drawn from the shell's menu items. A whole
// menu is drawn anew whenever its items change.
#include <memory>
#include <string>

#include "shell/gtk/gtk_image.h"
#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

GtkNativeWindow* native_of(Window& window) { return static_cast<GtkNativeWindow*>(window.native()); }

// What a native item's "activate" handler needs; freed with the widget.
struct ItemChoice {
  GtkRuntime* runtime;
  std::string owner;
  std::weak_ptr<MenuItem> item;
};

GtkWidget* labelled_item(const MenuItem& item) {
  if (item.kind == MenuKind::kCheck) {
    GtkWidget* widget = gtk_check_menu_item_new_with_label(item.text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
    return widget;
  }
  if (item.kind != MenuKind::kIcon || !item.icon) return gtk_menu_item_new_with_label(item.text.c_str());
  // An icon before the label, at menu size.
  GtkWidget* widget = gtk_menu_item_new();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GdkPixbuf* full = pixbuf_of(item.icon->pixels());
  int size = 16;
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR);
  gtk_container_add(GTK_CONTAINER(row), gtk_image_new_from_pixbuf(scaled));
  g_object_unref(scaled);
  g_object_unref(full);
  GtkWidget* label = gtk_accel_label_new(item.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget), row);
  return widget;
}

// The label that shows the item's text and accelerator.
GtkAccelLabel* accel_label_of(GtkWidget* item) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (child && GTK_IS_ACCEL_LABEL(child)) return GTK_ACCEL_LABEL(child);
  if (!child || !GTK_IS_CONTAINER(child)) return nullptr;
  GtkAccelLabel* found = nullptr;
  GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
  for (GList* l = parts; l && !found; l = l->next) {
    if (GTK_IS_ACCEL_LABEL(l->data)) found = GTK_ACCEL_LABEL(l->data);
  }
  g_list_free(parts);
  return found;
}

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* choice = static_cast<ItemChoice*>(data);
  auto item = choice->item.lock();
  if (item) choice->runtime->choose_item_later(choice->owner, item);
}

void free_choice(gpointer data, GClosure*) { delete static_cast<ItemChoice*>(data); }

// A popup menu is not reused: it goes once it has closed and its chosen
// item, if any, has been handed on.
void on_popup_hidden(GtkWidget* menu, gpointer) {
  g_idle_add(
      +[](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(menu));
}

}  // namespace

GtkWidget* GtkRuntime::build_menu_item(const std::shared_ptr<MenuItem>& item, const std::string& owner,
                                       GtkAccelGroup* keys) {
  if (item->kind == MenuKind::kPredefined && item->predefined == PredefinedItem::kSeparator) {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* widget = labelled_item(*item);
  gtk_widget_set_sensitive(widget, item->enabled);
  if (item->holds_items()) {
    GtkWidget* submenu = build_menu_shell(gtk_menu_new(), *item, owner, keys);
    if (keys) gtk_menu_set_accel_group(GTK_MENU(submenu), keys);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    return widget;
  }
  if (item->accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk_accelerator_text(*item->accelerator).c_str(), &key, &modifiers);
    if (key != 0) {
      // Popups and tray menus have no window to take the keys: there they are only shown.
      if (keys) gtk_widget_add_accelerator(widget, "activate", keys, key, modifiers, GTK_ACCEL_VISIBLE);
      if (GtkAccelLabel* label = accel_label_of(widget)) gtk_accel_label_set_accel(label, key, modifiers);
    }
  }
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate), new ItemChoice{this, owner, item},
                        free_choice, GConnectFlags(0));
  return widget;
}

GtkWidget* GtkRuntime::build_menu_shell(GtkWidget* shell, const MenuItem& menu, const std::string& owner,
                                        GtkAccelGroup* keys) {
  for (const auto& item : menu.items) gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_menu_item(item, owner, keys));
  return shell;
}

// Handed on from a later turn of the loop: the menu that showed the item may
// be drawn anew or destroyed in between.
void GtkRuntime::choose_item_later(const std::string& owner, const std::shared_ptr<MenuItem>& item) {
  post_impl([this, owner, item] {
    if (item->kind == MenuKind::kPredefined) {
      run_predefined(owner, item->predefined);
    } else {
      on_menu_item_activated(owner, item);
    }
  });
}

void GtkRuntime::run_predefined(const std::string& owner, PredefinedItem action) {
  auto window = find_window(owner);
  if (!window) return;
  GtkNativeWindow* native = native_of(*window);
  if (!native || !native->window) return;
  GtkWindow* gtk_window = GTK_WINDOW(native->window);
  auto edit = [&](const char* command) { webkit_web_view_execute_editing_command(native->view, command); };
  GdkWindow* gdk_window = gtk_widget_get_window(native->window);
  const auto state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
  switch (action) {
    case PredefinedItem::kSeparator: break;
    case PredefinedItem::kCopy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case PredefinedItem::kCut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case PredefinedItem::kPaste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case PredefinedItem::kSelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case PredefinedItem::kUndo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case PredefinedItem::kRedo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case PredefinedItem::kMinimize: gtk_window_iconify(gtk_window); break;
    case PredefinedItem::kMaximize:
      if (gtk_window_is_maximized(gtk_window))
        gtk_window_unmaximize(gtk_window);
      else
        gtk_window_maximize(gtk_window);
      break;
    case PredefinedItem::kFullscreen:
      if (state & GDK_WINDOW_STATE_FULLSCREEN)
        gtk_window_unfullscreen(gtk_window);
      else
        gtk_window_fullscreen(gtk_window);
      break;
    case PredefinedItem::kHide: gtk_widget_hide(native->window); break;
    case PredefinedItem::kCloseWindow: (void)close_window(*window); break;
    case PredefinedItem::kQuit: request_exit(); break;
    case PredefinedItem::kAbout: {
      const AppContext& app = context();
      gtk_show_about_dialog(gtk_window, "program-name", app.product_name.c_str(), "version", app.version_text.c_str(),
                            "comments", app.description.c_str(), nullptr);
      break;
    }
  }
}

Status GtkRuntime::set_menu_bar_impl(Window& window, const std::shared_ptr<MenuItem>& menu) {
  GtkNativeWindow* native = native_of(window);
  if (!native || !native->box) return make_error("the window \"" + window.label() + "\" is gone");
  if (native->menu_bar) {
    gtk_widget_destroy(native->menu_bar);
    native->menu_bar = nullptr;
  }
  if (native->menu_keys) {
    gtk_window_remove_accel_group(GTK_WINDOW(native->window), native->menu_keys);
    g_clear_object(&native->menu_keys);
  }
  if (!menu) return {};
  native->menu_keys = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(native->window), native->menu_keys);
  native->menu_bar = build_menu_shell(gtk_menu_bar_new(), *menu, window.label(), native->menu_keys);
  gtk_box_pack_start(GTK_BOX(native->box), native->menu_bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(native->box), native->menu_bar, 0);
  gtk_widget_show_all(native->menu_bar);
  return {};
}

Status GtkRuntime::popup_menu_impl(Window& window, const std::shared_ptr<MenuItem>& menu, std::optional<MenuPoint> at) {
  GtkNativeWindow* native = native_of(window);
  if (!native || !native->view) return make_error("the window \"" + window.label() + "\" is gone");
  GtkWidget* view = GTK_WIDGET(native->view);
  if (!gtk_widget_get_realized(view)) return make_error("the window \"" + window.label() + "\" is not shown");
  GtkWidget* popup = build_menu_shell(gtk_menu_new(), *menu, window.label(), nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(popup), view, nullptr);
  g_signal_connect(popup, "hide", G_CALLBACK(on_popup_hidden), nullptr);
  gtk_widget_show_all(popup);
  if (at) {
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(view, native->window, static_cast<int>(at->x), static_cast<int>(at->y), &x, &y);
    GdkRectangle rect{x, y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(native->window), &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
  }
  return {};
}

}  // namespace orvane::shell
