// Native menus of the WebKitGTK backend: a window's menu bar above its web
// view and context-menu popups, drawn from the shell's menu items. Every
// native item and menu shell is listed under its item's resource id, so that
// a change of one item touches only the widgets that show it.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/gtk/gtk_image.h"
#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

// The native widgets that show menu items, by resource id: each item's menu
// item widgets, and the menu shells (bars, menus, popups) that list a
// container's items in its order. Widgets leave the lists when destroyed.
struct MenuWidgets {
  std::unordered_map<ResourceId, std::vector<GtkWidget*>> items;
  std::unordered_map<ResourceId, std::vector<GtkWidget*>> shells;
};

namespace {

// Labels longer than this are ellipsised: a page's text never sizes a window.
constexpr int MAX_LABEL_CHARS = 60;

constexpr const char* OWNER_KEY = "orvane-menu-owner";
constexpr const char* KEYS_KEY = "orvane-menu-keys";
constexpr const char* ITEM_KEY = "orvane-menu-item";
constexpr const char* FIT_KEY = "orvane-menu-bar-fit";
constexpr const char* POPUP_KEY = "orvane-popup";

GtkNativeWindow* native_of(Window& window) { return static_cast<GtkNativeWindow*>(window.native()); }

// What a native item's "activate" handler needs; freed with the widget.
struct ItemChoice {
  GtkRuntime* runtime;
  std::string owner;
  std::weak_ptr<MenuItem> item;
};

struct Listing {
  std::weak_ptr<MenuWidgets> widgets;
  ResourceId rid;
  bool shell;
};

void on_listed_destroy(GtkWidget* widget, gpointer data) {
  auto* listing = static_cast<Listing*>(data);
  auto widgets = listing->widgets.lock();
  if (!widgets) return;
  auto& lists = listing->shell ? widgets->shells : widgets->items;
  auto found = lists.find(listing->rid);
  if (found == lists.end()) return;
  auto& list = found->second;
  list.erase(std::remove(list.begin(), list.end(), widget), list.end());
  if (list.empty()) lists.erase(found);
}

void list_widget(const std::shared_ptr<MenuWidgets>& widgets, GtkWidget* widget, ResourceId rid, bool shell) {
  (shell ? widgets->shells : widgets->items)[rid].push_back(widget);
  g_signal_connect_data(
      widget, "destroy", G_CALLBACK(on_listed_destroy), new Listing{widgets, rid, shell},
      +[](gpointer data, GClosure*) { delete static_cast<Listing*>(data); }, GConnectFlags(0));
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

GtkWidget* labelled_item(const MenuItem& item) {
  GtkWidget* widget = nullptr;
  if (item.kind == MenuKind::kCheck) {
    widget = gtk_check_menu_item_new_with_label(item.text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
  } else if (item.kind != MenuKind::kIcon || !item.icon) {
    widget = gtk_menu_item_new_with_label(item.text.c_str());
  } else {
    // An icon before the label, at menu size.
    widget = gtk_menu_item_new();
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
  }
  if (GtkAccelLabel* label = accel_label_of(widget)) {
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(label), MAX_LABEL_CHARS);
  }
  return widget;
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

std::vector<GtkWidget*> children_of(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

std::shared_ptr<MenuItem> item_of(GtkWidget* widget) {
  auto* item = static_cast<std::weak_ptr<MenuItem>*>(g_object_get_data(G_OBJECT(widget), ITEM_KEY));
  return item ? item->lock() : nullptr;
}

// Pops the menu up at `rect` of `window` as if the pointer's button had just
// been pressed there: GTK takes its grab and its device from that event.
void popup_at(GtkWidget* menu, GdkWindow* window, GdkDevice* pointer, const GdkRectangle& rect) {
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  trigger->button.window = GDK_WINDOW(g_object_ref(window));
  trigger->button.send_event = TRUE;
  trigger->button.time = GDK_CURRENT_TIME;
  trigger->button.x = rect.x;
  trigger->button.y = rect.y;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(trigger, pointer);
  gtk_menu_popup_at_rect(GTK_MENU(menu), window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
}

GdkDevice* pointer_of(GdkWindow* window) {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

}  // namespace

// A window's menu bar never makes the window wider: it sits in a scrolled
// window that asks for no width, and shows only the leading items that fit;
// the others are offered by a "»" item at its end.
struct MenuBarFit {
  GtkRuntime* runtime = nullptr;
  std::string owner;
  GtkWidget* holder = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* more_bar = nullptr;
  GtkWidget* more = nullptr;
  GtkWidget* more_menu = nullptr;  // filled when it opens, emptied once closed
  int fitted_width = -1;
  guint idle = 0;
  guint empty_idle = 0;
};

namespace {

void free_fit(gpointer data) {
  auto* fit = static_cast<MenuBarFit*>(data);
  if (fit->idle) g_source_remove(fit->idle);
  if (fit->empty_idle) g_source_remove(fit->empty_idle);
  delete fit;
}

int natural_width(GtkWidget* widget) {
  int natural = 0;
  gtk_widget_get_preferred_width(widget, nullptr, &natural);
  return natural;
}

constexpr const char* WIDTH_KEY = "orvane-menu-bar-width";

// The width an item of the bar asks for, measured once until its text changes.
int entry_width(GtkWidget* entry) {
  if (gpointer known = g_object_get_data(G_OBJECT(entry), WIDTH_KEY)) return GPOINTER_TO_INT(known) - 1;
  const bool visible = gtk_widget_get_visible(entry);
  if (!visible) gtk_widget_set_visible(entry, TRUE);
  const int width = natural_width(entry);
  if (!visible) gtk_widget_set_visible(entry, FALSE);
  g_object_set_data(G_OBJECT(entry), WIDTH_KEY, GINT_TO_POINTER(width + 1));
  return width;
}

}  // namespace

void GtkRuntime::fit_menu_bar(MenuBarFit& fit) {
  int available = gtk_widget_get_allocated_width(fit.holder);
  if (available <= 1) {
    if (GtkWidget* parent = gtk_widget_get_parent(fit.holder)) available = gtk_widget_get_allocated_width(parent);
  }
  if (available <= 1) {
    GtkWidget* top = gtk_widget_get_toplevel(fit.holder);
    if (GTK_IS_WINDOW(top)) gtk_window_get_size(GTK_WINDOW(top), &available, nullptr);
  }
  fit.fitted_width = gtk_widget_get_allocated_width(fit.holder);
  // Room for the bar's own padding.
  GtkStyleContext* style = gtk_widget_get_style_context(fit.bar);
  GtkBorder padding{}, border{};
  gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
  gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
  const int frame = padding.left + padding.right + border.left + border.right;

  // Only the leading items are measured: those after the first that does
  // not fit are not shown whatever their widths.
  const std::vector<GtkWidget*> entries = children_of(fit.bar);
  const long room = available - frame;
  const long room_with_more = room - natural_width(fit.more);
  long used = 0;
  std::size_t fits_with_more = 0, shown = 0;
  while (shown < entries.size()) {
    used += entry_width(entries[shown]);
    if (used > room) break;
    ++shown;
    if (used <= room_with_more) fits_with_more = shown;
  }
  if (shown < entries.size()) shown = fits_with_more;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool visible = i < shown;
    if (gtk_widget_get_visible(entries[i]) != visible) gtk_widget_set_visible(entries[i], visible);
  }
  const bool more = shown < entries.size();
  if (gtk_widget_get_visible(fit.more_bar) != more) gtk_widget_set_visible(fit.more_bar, more);
}

void GtkRuntime::refit_menu_bar_of(GtkWidget* shell) {
  auto* fit = static_cast<MenuBarFit*>(g_object_get_data(G_OBJECT(shell), FIT_KEY));
  if (fit) fit_menu_bar(*fit);
}

// The items of the menu bar that it does not show, in the menu under "»",
// made as it opens.
void GtkRuntime::fill_menu_bar_overflow(MenuBarFit& fit) {
  GList* present = gtk_container_get_children(GTK_CONTAINER(fit.more_menu));
  g_list_free(present);
  if (present) return;
  // A menu is one native window, which X keeps below 32768 pixels: long
  // lists go on in a "More" submenu.
  constexpr int PER_MENU = 400;
  GtkWidget* menu = fit.more_menu;
  int count = 0;
  for (GtkWidget* entry : children_of(fit.bar)) {
    if (gtk_widget_get_visible(entry)) continue;
    auto item = item_of(entry);
    if (!item) continue;
    if (count++ == PER_MENU) {
      GtkWidget* more = gtk_menu_item_new_with_label("More");
      GtkWidget* rest = gtk_menu_new();
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(more), rest);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), more);
      gtk_widget_show(more);
      menu = rest;
      count = 1;
    }
    GtkWidget* widget = build_menu_item(item, fit.owner, nullptr);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    gtk_widget_show_all(widget);
  }
}

GtkWidget* GtkRuntime::build_menu_item(const std::shared_ptr<MenuItem>& item, const std::string& owner,
                                       GtkAccelGroup* keys) {
  if (!menu_widgets_) menu_widgets_ = std::make_shared<MenuWidgets>();
  GtkWidget* widget = nullptr;
  if (item->kind == MenuKind::kPredefined && item->predefined == PredefinedItem::kSeparator) {
    widget = gtk_separator_menu_item_new();
  } else {
    widget = labelled_item(*item);
    gtk_widget_set_sensitive(widget, item->enabled);
  }
  list_widget(menu_widgets_, widget, item->rid(), false);
  g_object_set_data_full(
      G_OBJECT(widget), ITEM_KEY, new std::weak_ptr<MenuItem>(item),
      +[](gpointer data) { delete static_cast<std::weak_ptr<MenuItem>*>(data); });
  if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) return widget;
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
  if (!menu_widgets_) menu_widgets_ = std::make_shared<MenuWidgets>();
  list_widget(menu_widgets_, shell, menu.rid(), true);
  g_object_set_data_full(G_OBJECT(shell), OWNER_KEY, g_strdup(owner.c_str()), g_free);
  g_object_set_data(G_OBJECT(shell), KEYS_KEY, keys);
  for (const auto& item : menu.items()) {
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_menu_item(item, owner, keys));
  }
  return shell;
}

void GtkRuntime::menu_item_changed_impl(const MenuItem& item, MenuChange change) {
  if (!menu_widgets_) return;
  auto found = menu_widgets_->items.find(item.rid());
  if (found == menu_widgets_->items.end()) return;
  const std::vector<GtkWidget*> widgets = found->second;  // replacing a widget changes the list
  for (GtkWidget* widget : widgets) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) continue;
    switch (change) {
      case MenuChange::kText:
        if (GtkAccelLabel* label = accel_label_of(widget)) gtk_label_set_text(GTK_LABEL(label), item.text.c_str());
        g_object_set_data(G_OBJECT(widget), WIDTH_KEY, nullptr);
        if (GtkWidget* shell = gtk_widget_get_parent(widget)) refit_menu_bar_of(shell);
        break;
      case MenuChange::kEnabled: gtk_widget_set_sensitive(widget, item.enabled); break;
      case MenuChange::kChecked:
        if (GTK_IS_CHECK_MENU_ITEM(widget)) {
          // Setting the state activates the item; that is no choice of the user's.
          g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                          reinterpret_cast<gpointer>(on_item_activate), nullptr);
          gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
          g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                            reinterpret_cast<gpointer>(on_item_activate), nullptr);
        }
        break;
      case MenuChange::kAccelerator:
      case MenuChange::kIcon: replace_menu_item_widget(widget); break;
    }
  }
}

// Draws the item of `widget` anew in its place (its keys and icon are set
// when it is made).
void GtkRuntime::replace_menu_item_widget(GtkWidget* widget) {
  GtkWidget* shell = gtk_widget_get_parent(widget);
  auto item = item_of(widget);
  if (!shell || !GTK_IS_MENU_SHELL(shell) || !item) return;
  const auto siblings = children_of(shell);
  const auto position = std::find(siblings.begin(), siblings.end(), widget) - siblings.begin();
  const char* owner = static_cast<const char*>(g_object_get_data(G_OBJECT(shell), OWNER_KEY));
  auto* keys = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(shell), KEYS_KEY));
  GtkWidget* replacement = build_menu_item(item, owner ? owner : "", keys);
  const bool visible = gtk_widget_get_visible(widget);
  gtk_widget_destroy(widget);
  gtk_menu_shell_insert(GTK_MENU_SHELL(shell), replacement, static_cast<int>(position));
  gtk_widget_show_all(replacement);
  if (!visible) gtk_widget_hide(replacement);
  refit_menu_bar_of(shell);
}

void GtkRuntime::menu_items_inserted_impl(const MenuItem& menu, std::size_t position, std::size_t count) {
  if (!menu_widgets_) return;
  auto found = menu_widgets_->shells.find(menu.rid());
  if (found == menu_widgets_->shells.end()) return;
  const std::vector<GtkWidget*> shells = found->second;
  for (GtkWidget* shell : shells) {
    const char* owner = static_cast<const char*>(g_object_get_data(G_OBJECT(shell), OWNER_KEY));
    auto* keys = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(shell), KEYS_KEY));
    for (std::size_t i = 0; i < count; ++i) {
      GtkWidget* widget = build_menu_item(menu.items()[position + i], owner ? owner : "", keys);
      gtk_menu_shell_insert(GTK_MENU_SHELL(shell), widget, static_cast<int>(position + i));
      gtk_widget_show_all(widget);
    }
    // Fitted before the next layout, so the bar never asks for all of them.
    refit_menu_bar_of(shell);
  }
}

void GtkRuntime::menu_item_removed_impl(const MenuItem& menu, std::size_t position) {
  if (!menu_widgets_) return;
  auto found = menu_widgets_->shells.find(menu.rid());
  if (found == menu_widgets_->shells.end()) return;
  const std::vector<GtkWidget*> shells = found->second;
  for (GtkWidget* shell : shells) {
    const auto entries = children_of(shell);
    if (position < entries.size()) gtk_widget_destroy(entries[position]);
    refit_menu_bar_of(shell);
  }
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

  auto* fit = new MenuBarFit;
  fit->runtime = this;
  fit->owner = window.label();
  fit->holder = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
  fit->bar = build_menu_shell(gtk_menu_bar_new(), *menu, window.label(), native->menu_keys);
  g_object_set_data(G_OBJECT(fit->bar), FIT_KEY, fit);
  gtk_container_add(GTK_CONTAINER(scroller), fit->bar);
  if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller)); GTK_IS_VIEWPORT(viewport)) {
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
  }
  gtk_box_pack_start(GTK_BOX(fit->holder), scroller, TRUE, TRUE, 0);
  fit->more_bar = gtk_menu_bar_new();
  fit->more = gtk_menu_item_new_with_label("»");
  gtk_menu_shell_append(GTK_MENU_SHELL(fit->more_bar), fit->more);
  gtk_box_pack_end(GTK_BOX(fit->holder), fit->more_bar, FALSE, FALSE, 0);
  gtk_widget_set_no_show_all(fit->more_bar, TRUE);
  gtk_widget_show(fit->more);
  fit->more_menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(fit->more), fit->more_menu);
  g_object_set_data_full(G_OBJECT(fit->holder), FIT_KEY, fit, free_fit);
  // Filled before a click opens it (the bar's own handler runs after this
  // one); opened with the keys, it is filled as it opens.
  g_signal_connect(fit->more_bar, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* fit = static_cast<MenuBarFit*>(data);
                     fit->runtime->fill_menu_bar_overflow(*fit);
                     return FALSE;
                   }),
                   fit);
  g_signal_connect(fit->more, "select", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                     auto* fit = static_cast<MenuBarFit*>(data);
                     fit->runtime->fill_menu_bar_overflow(*fit);
                   }),
                   fit);
  // Emptied on a later turn: a chosen item is activated after its menu hides.
  g_signal_connect(fit->more_menu, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* fit = static_cast<MenuBarFit*>(data);
                     if (fit->empty_idle) return;
                     fit->empty_idle = g_idle_add(
                         +[](gpointer data) -> gboolean {
                           auto* fit = static_cast<MenuBarFit*>(data);
                           fit->empty_idle = 0;
                           if (!gtk_widget_get_visible(fit->more_menu)) {
                             for (GtkWidget* entry : children_of(fit->more_menu)) gtk_widget_destroy(entry);
                           }
                           return G_SOURCE_REMOVE;
                         },
                         fit);
                   }),
                   fit);
  // Fitted again once the width it has changes; not within the allocation itself.
  g_signal_connect(fit->holder, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* box, gpointer data) {
                     auto* fit = static_cast<MenuBarFit*>(data);
                     if (box->width == fit->fitted_width || fit->idle) return;
                     fit->idle = g_idle_add(
                         +[](gpointer data) -> gboolean {
                           auto* fit = static_cast<MenuBarFit*>(data);
                           fit->idle = 0;
                           fit->runtime->fit_menu_bar(*fit);
                           return G_SOURCE_REMOVE;
                         },
                         fit);
                   }),
                   fit);

  native->menu_bar = fit->holder;
  gtk_box_pack_start(GTK_BOX(native->box), native->menu_bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(native->box), native->menu_bar, 0);
  gtk_widget_show_all(native->menu_bar);
  fit_menu_bar(*fit);
  return {};
}

// One popup per window: a new one closes the one still open.
Status GtkRuntime::popup_menu_impl(Window& window, const std::shared_ptr<MenuItem>& menu, std::optional<MenuPoint> at) {
  GtkNativeWindow* native = native_of(window);
  if (!native || !native->view) return make_error("the window \"" + window.label() + "\" is gone");
  GtkWidget* view = GTK_WIDGET(native->view);
  GdkWindow* gdk_window = gtk_widget_get_window(native->window);
  if (!gtk_widget_get_realized(view) || !gdk_window || !gtk_widget_get_mapped(native->window)) {
    return make_error("the window \"" + window.label() + "\" is not shown");
  }
  GdkDevice* pointer = pointer_of(gdk_window);
  if (!pointer) return make_error("this session has no pointer");
  GdkRectangle rect{0, 0, 1, 1};
  if (at) {
    // Within the window system's integers: the page's numbers were checked.
    gtk_widget_translate_coordinates(view, native->window, static_cast<int>(at->x), static_cast<int>(at->y), &rect.x,
                                     &rect.y);
  } else {
    gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
  }

  if (auto* open = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), POPUP_KEY))) {
    if (gtk_widget_get_visible(open)) gtk_menu_popdown(GTK_MENU(open));
  }
  GtkWidget* popup = build_menu_shell(gtk_menu_new(), *menu, window.label(), nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(popup), view, nullptr);
  gtk_widget_show_all(popup);
  popup_at(popup, gdk_window, pointer, rect);
  if (!gtk_widget_get_visible(popup)) {
    gtk_widget_destroy(popup);
    return make_error("the context menu could not be shown: the pointer of the window \"" + window.label() +
                      "\" is held elsewhere");
  }
  g_signal_connect(popup, "hide", G_CALLBACK(on_popup_hidden), nullptr);
  g_object_set_data_full(G_OBJECT(view), POPUP_KEY, g_object_ref(popup), g_object_unref);
  return {};
}

}  // namespace orvane::shell
