// A program on the shell's WebKitGTK backend for the window tests of the
// image, menu, tray and resources groups, with the configuration's grants.
// Usage: shell_core_groups_probe <mode> [value]. Its one window opens
// orvane://localhost/index.html?mode=<mode>&value=<value>; the page runs the
// mode's script through the bridge. "ready" prints the screen points of the
// native menu items the page shows (for a test to click), and later those of
// each submenu of the menu bar when it opens ("shown"); "note" prints the
// page's progress ({"click": n} for each menu click it heard), and "report"
// what the page saw, and closes the window. In the tray mode, <value> is a
// file descriptor: the page takes each next step once the test has written a
// byte to it. One JSON line each.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/guarded_main.h"
#include "config/access_control_grants.h"
#include "shell/shell.h"

namespace {

using nlohmann::json;
using namespace orvane::shell;

constexpr const char* PAGE = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>core groups probe</title></head>
<body><script>
const params = new URLSearchParams(location.search);
const mode = params.get('mode');
const value = params.get('value');
const bridge = window.__ORVANE_BRIDGE__;
const call = (cmd, args) => bridge.invoke(cmd, args);
const report = (data) => bridge.invoke('report', data);
const refusal = (promise) => promise.then((v) => ({ unexpected: v }), (e) => e);
// Resolves once the page is less than `height` high, as when a menu bar took its room.
const shrunk = (height) => new Promise((r) => {
  const check = () => (window.innerHeight < height ? r() : window.addEventListener('resize', check, { once: true }));
  check();
});
function onClicks(count) {
  const clicks = [];
  let done;
  const all = new Promise((r) => { done = r; });
  const handler = bridge.registerCallback((event) => {
    clicks.push(event.payload);
    bridge.invoke('note', { click: clicks.length });
    if (clicks.length === count) done(clicks);
  }, false);
  return call('core:event|listen', { event: 'menu-item-click', target: { kind: 'Any' }, handler }).then(() => all);
}
const item = (kind, options) => call('core:menu|new', Object.assign({ kind }, options || {}));
async function canvasBytes(type) {
  const canvas = document.createElement('canvas');
  canvas.width = 3; canvas.height = 2;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = 'rgb(255, 0, 0)'; ctx.fillRect(0, 0, 1, 2);
  ctx.fillStyle = 'rgb(0, 0, 255)'; ctx.fillRect(1, 0, 2, 2);
  const blob = await new Promise((r) => canvas.toBlob(r, type));
  return { bytes: new Uint8Array(await blob.arrayBuffer()), pixels: Array.from(ctx.getImageData(0, 0, 3, 2).data) };
}
async function main() {
  if (mode === 'image') {
    const png = await canvasBytes('image/png');
    const fromBytes = await call('core:image|from_bytes', { bytes: Array.from(png.bytes) });
    const pixels = await call('core:image|rgba', { rid: fromBytes.rid });
    const raw = await call('core:image|from_bytes', png.bytes);
    const jpeg = await call('core:image|from_bytes', { bytes: Array.from((await canvasBytes('image/jpeg')).bytes) });
    const fromPath = await call('core:image|from_path', { path: value });
    const made = await call('core:image|new', { rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 1, height: 2 });
    const size = await call('core:image|size', { rid: made.rid });
    await call('core:resources|close', { rid: made.rid });
    return report({
      image: {
        fromBytes: [fromBytes.width, fromBytes.height], samePixels: JSON.stringify(pixels) === JSON.stringify(png.pixels),
        raw: [raw.width, raw.height], jpeg: [jpeg.width, jpeg.height],
        fromPath: [fromPath.width, fromPath.height], pathPixels: await call('core:image|rgba', { rid: fromPath.rid }),
        size, closed: await refusal(call('core:image|size', { rid: made.rid })),
        gif: await refusal(call('core:image|from_bytes', { bytes: [71, 73, 70, 56, 57, 97] })),
        missing: await refusal(call('core:image|from_path', { path: value + '.missing' })),
      }
    });
  }
  if (mode === 'menu-bar') {
    const clicks = onClicks(3);
    const before = window.innerHeight;
    const hello = await item('MenuItem', { id: 'hello', text: 'Hello' });
    const wrap = await item('Check', { id: 'wrap', text: 'Wrap lines', accelerator: 'CmdOrCtrl+W' });
    const file = await item('Submenu', { id: 'file', text: 'File', items: [hello.rid, wrap.rid] });
    const view = await item('Submenu', { id: 'view', text: 'View' });
    const menu = await item('Menu', { items: [file.rid, view.rid] });
    const previous = await call('core:menu|set_as_window_menu', { rid: menu.rid });
    await shrunk(before);
    await bridge.invoke('ready', { before, after: window.innerHeight, previous });
    return report({ clicks: await clicks, checked: await call('core:menu|is_checked', { rid: wrap.rid }) });
  }
  if (mode === 'popup') {
    const clicks = onClicks(1);
    const copy = await item('MenuItem', { id: 'copy-link', text: 'Copy link' });
    const other = await item('MenuItem', { id: 'other', text: 'Other' });
    const menu = await item('Menu', { items: [copy.rid, other.rid] });
    await call('core:menu|popup', { rid: menu.rid, x: 40, y: 50 });
    await bridge.invoke('ready', {});
    return report({ clicks: await clicks });
  }
  if (mode === 'popup-pointer') {
    // A press on the page opens the menu where the pointer is.
    const clicks = onClicks(1);
    const open = await item('MenuItem', { id: 'open', text: 'Open here' });
    const menu = await item('Menu', { items: [open.rid, (await item('MenuItem', { text: 'Other' })).rid] });
    const opened = new Promise((resolve) => {
      document.addEventListener('mousedown', () => resolve(call('core:menu|popup', { rid: menu.rid }).catch(String)),
                                { once: true });
    });
    await bridge.invoke('ready', { stage: 'page' });
    const answer = await opened;
    await bridge.invoke('ready', { stage: 'menu', answer });
    return report({ clicks: await clicks });
  }
  if (mode === 'popup-one') {
    // Many popups over one window: only the last stays open.
    const clicks = onClicks(1);
    const make = async (text) => item('Menu', { items: [(await item('MenuItem', { id: text, text })).rid] });
    const first = await make('first');
    for (let i = 0; i < 20; ++i) await call('core:menu|popup', { rid: first.rid, x: 10 + i, y: 10 });
    const last = await make('last');
    await call('core:menu|popup', { rid: last.rid, x: 60, y: 70 });
    await bridge.invoke('ready', {});
    return report({ clicks: await clicks });
  }
  if (mode === 'menu-width') {
    // A window menu far wider than the screen, then an ordinary one.
    const clicks = onClicks(1);
    const long = await item('Submenu', { id: 'long', text: 'L'.repeat(300), items: [(await item('MenuItem', { text: 'x' })).rid] });
    const many = [long.rid, (await item('MenuItem', { id: 'wide', text: 'Menu 0' })).rid];
    for (let i = 1; i < 3000; ++i) many.push((await item('Submenu', { text: 'Menu ' + i })).rid);
    const wide = await item('Menu', { items: many });
    await call('core:menu|set_as_window_menu', { rid: wide.rid });
    await call('core:menu|set_text', { rid: many[1], text: 'W'.repeat(300) });
    await call('core:menu|append', { rid: wide.rid, items: [(await item('Submenu', { text: 'M'.repeat(100) })).rid] });
    await bridge.invoke('ready', { stage: 'wide' });
    // The test chooses the first item offered under the overflow item.
    const chosen = await clicks;
    const small = await item('Menu', { items: [(await item('Submenu', { text: 'File' })).rid] });
    await call('core:menu|set_as_window_menu', { rid: small.rid });
    await bridge.invoke('ready', { stage: 'small' });
    return report({ clicks: chosen });
  }
  if (mode === 'menu-live') {
    // Changes to a menu bar that is shown.
    const a = await item('MenuItem', { id: 'a', text: 'A' });
    const c = await item('Check', { id: 'c', text: 'C' });
    const icon = await call('core:image|new', { rgba: new Array(16 * 16 * 4).fill(90), width: 16, height: 16 });
    const pic = await item('Icon', { id: 'pic', text: 'Picture' });
    const edit = await item('Submenu', { id: 'edit', text: 'Edit', items: [a.rid, c.rid, pic.rid] });
    const view = await item('Submenu', { id: 'view', text: 'View' });
    const menu = await item('Menu', { items: [edit.rid, view.rid] });
    await call('core:menu|set_as_window_menu', { rid: menu.rid });
    await bridge.invoke('ready', { stage: 'shown' });
    await call('core:menu|set_text', { rid: a.rid, text: 'Renamed' });
    await call('core:menu|set_enabled', { rid: a.rid, enabled: false });
    await call('core:menu|set_checked', { rid: c.rid, checked: true });
    await call('core:menu|set_accelerator', { rid: c.rid, accelerator: 'Ctrl+Shift+K' });
    await call('core:menu|set_icon', { rid: pic.rid, icon: icon.rid });
    await call('core:menu|insert', { rid: edit.rid, items: [(await item('MenuItem', { text: 'New' })).rid], position: 1 });
    await call('core:menu|remove', { rid: menu.rid, item: view.rid });
    await call('core:menu|append', { rid: menu.rid, items: [(await item('Submenu', { text: 'Help' })).rid] });
    await call('core:menu|set_text', { rid: edit.rid, text: 'Change' });
    await bridge.invoke('ready', { stage: 'changed' });
    return report({ done: true });
  }
  if (mode === 'menu-timing') {
    // For measuring by hand: milliseconds per change of one item of a window
    // menu with `value` top-level items.
    const rids = [];
    for (let i = 0; i < Number(value || 3000); ++i) rids.push((await item('Submenu', { text: 'Menu ' + i })).rid);
    const menu = await item('Menu', { items: rids });
    await call('core:menu|set_as_window_menu', { rid: menu.rid });
    const time = async (change) => {
      const start = performance.now();
      for (let i = 0; i < 50; ++i) await change(i);
      return (performance.now() - start) / 50;
    };
    const middle = rids[rids.length >> 1];
    return report({
      items: rids.length,
      setText: await time((i) => call('core:menu|set_text', { rid: middle, text: 'Renamed ' + i })),
      setEnabled: await time((i) => call('core:menu|set_enabled', { rid: middle, enabled: i % 2 === 0 })),
      version: await time(() => call('core:menu|text', { rid: middle })),
    });
  }
  if (mode === 'tray') {
    const image = (size) => call('core:image|new', { rgba: new Array(size * size * 4).fill(200), width: size, height: size });
    const icon = await image(16);
    const open = await item('MenuItem', { text: 'Open' });
    const menu = await item('Menu', { items: [open.rid] });
    const made = await call('core:tray|new', { id: 'status', icon: icon.rid, menu: menu.rid, title: 'Orvane tray',
                                               tooltip: 'All synced' }).catch((e) => String(e));
    if (typeof made === 'string') return report({ tray: made });
    await bridge.invoke('ready', { tray: made, found: await call('core:tray|get_by_id', { id: 'status' }) });
    // Each step waits until the test has seen the one before.
    const pause = () => (value ? call('next') : Promise.resolve());
    await pause();
    await call('core:tray|set_tooltip', { rid: made.rid, tooltip: 'Busy' });
    await call('core:tray|set_icon', { rid: made.rid, icon: (await image(32)).rid });
    await call('core:tray|set_title', { rid: made.rid, title: 'Second title' });
    await call('core:menu|set_text', { rid: open.rid, text: 'Open Orvane' });
    await call('core:menu|append', { rid: menu.rid, items: [(await item('MenuItem', { text: 'Quit' })).rid] });
    await pause();
    await call('core:tray|set_visible', { rid: made.rid, visible: false });
    await pause();
    await call('core:resources|close', { rid: made.rid });
    return report({ tray: made, after: await call('core:tray|get_by_id', { id: 'status' }) });
  }
  if (mode === 'menu-edit') {
    const a = await item('MenuItem', { id: 'a', text: 'A' });
    const b = await item('MenuItem', { id: 'b', text: 'B', enabled: false });
    const c = await item('Check', { id: 'c', text: 'C' });
    const sep = await item('Predefined', { item: 'Separator' });
    const edit = await item('Submenu', { id: 'edit', text: 'Edit', items: [a.rid] });
    await call('core:menu|append', { rid: edit.rid, items: [c.rid] });
    await call('core:menu|prepend', { rid: edit.rid, items: [b.rid] });
    await call('core:menu|insert', { rid: edit.rid, items: [sep.rid], position: 2 });
    const removed = await call('core:menu|remove_at', { rid: edit.rid, position: 0 });
    await call('core:menu|append', { rid: edit.rid, items: [removed.rid] });
    await call('core:menu|set_text', { rid: a.rid, text: 'Renamed' });
    await call('core:menu|set_enabled', { rid: b.rid, enabled: true });
    await call('core:menu|set_enabled', { rid: a.rid, enabled: false });
    await call('core:menu|set_checked', { rid: c.rid, checked: true });
    await call('core:menu|set_accelerator', { rid: c.rid, accelerator: 'Ctrl+Shift+K' });
    const app = await call('core:menu|create_default');
    const help = await call('core:menu|get', { rid: app.rid, id: (await call('core:menu|items', { rid: app.rid }))[4].id });
    await call('core:menu|set_as_help_menu', { rid: help.rid });
    await call('core:menu|set_as_app_menu', { rid: app.rid });
    const own = await item('Menu', { items: [edit.rid] });
    const previous = await call('core:menu|set_as_window_menu', { rid: own.rid });
    await call('core:menu|remove', { rid: edit.rid, item: sep.rid });
    await bridge.invoke('ready', {
      previous, items: await call('core:menu|items', { rid: edit.rid }),
      text: await call('core:menu|text', { rid: a.rid }), enabled: await call('core:menu|is_enabled', { rid: a.rid }),
      checked: await call('core:menu|is_checked', { rid: c.rid }), helpText: await call('core:menu|text', { rid: help.rid }),
    });
    return report({ done: true });
  }
  return report({ error: 'unknown mode ' + mode });
}
main().catch((e) => report({ error: String(e) }));
</script></body></html>)HTML";

// Writes one JSON value per line and flushes at once, since stdout is buffered when it is a pipe
// and a test reading it line by line would otherwise wait.
void print(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

// Builds a fresh copy of the page for each request and serves it for any URL with that prefix,
// whatever query follows. Every other URL gets an empty 404.
void serve(const SchemeRequestContext&, const HttpRequest& request, const Responder& responder) {
  std::string page = PAGE;
  // rfind starting at position 0 can only match at the very start, so this is a prefix test.
  if (request.url.rfind("orvane://localhost/index.html", 0) == 0) {
    responder.respond(HttpResponse{200, {{"Content-Type", "text/html"}}, {page.begin(), page.end()}});
  } else {
    responder.respond(HttpResponse{404, {{"Content-Type", "text/plain"}}, {}});
  }
}

// Finds the probe's window by the title given in run_main. If several toplevels carry that title,
// the last one listed wins; with none it returns nullptr. Only the list is freed, not the windows
// in it.
GtkWidget* probe_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::string(title) == "Orvane probe") found = GTK_WIDGET(l->data);
  }
  g_list_free(toplevels);
  return found;
}

// Returns an empty vector for widgets that are not containers, so recursion through find_below
// ends at leaf widgets. Only the GList is freed; the widgets stay owned by their container.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  if (!GTK_IS_CONTAINER(container)) return out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// The centre of a shown widget in screen coordinates, with its label.
json screen_point(GtkWidget* widget) {
  // The allocation centre is translated into the toplevel's coordinates, and the toplevel's screen
  // origin is added to it. For example, an 80 by 20 item whose centre lands at (140, 10) in a
  // window whose origin is (500, 300) gives (640, 310). The label is empty for widgets that are
  // not menu items and for items without a label.
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0, origin_x = 0, origin_y = 0;
  GtkAllocation box;
  gtk_widget_get_allocation(widget, &box);
  gtk_widget_translate_coordinates(widget, top, box.width / 2, box.height / 2, &x, &y);
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  const char* label = GTK_IS_MENU_ITEM(widget) ? gtk_menu_item_get_label(GTK_MENU_ITEM(widget)) : nullptr;
  return {{"x", origin_x + x}, {"y", origin_y + y}, {"label", label ? label : ""}};
}

// Prints the items of a submenu of the menu bar each time it opens, once
// GTK has finished opening it (and holds the pointer and keyboard for it).
void watch_submenus(GtkWidget* bar) {
  for (GtkWidget* entry : children(bar)) {
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(entry));
    if (!submenu) continue;
    // "map" is emitted whenever the submenu is shown, so every opening prints a fresh "shown"
    // line.
    g_signal_connect(submenu, "map", G_CALLBACK(+[](GtkWidget* menu, gpointer) {
                       // The reference taken on the menu keeps it alive until the idle callback
                       // runs, and the callback drops it.
                       g_idle_add(
                           +[](gpointer data) -> gboolean {
                             json items = json::array();
                             for (GtkWidget* item : children(GTK_WIDGET(data))) items.push_back(screen_point(item));
                             print({{"shown", items}});
                             g_object_unref(data);
                             return G_SOURCE_REMOVE;
                           },
                           g_object_ref(menu));
                     }),
                     nullptr);
  }
}

// The first widget below `widget` (itself included) for which `wanted` holds.
template <typename Wanted>
GtkWidget* find_below(GtkWidget* widget, Wanted wanted) {
  // Depth-first and pre-order: a widget is tested before its children, and the earlier children
  // before the later ones. Returns nullptr if nothing matches.
  if (wanted(widget)) return widget;
  for (GtkWidget* child : children(widget)) {
    if (GtkWidget* found = find_below(child, wanted)) return found;
  }
  return nullptr;
}

// Prints the labels of the menu bar's overflow popup each time it opens.
void watch_overflow(GtkWidget* more) {
  // menu_targets runs at every "ready", so this marker keeps the overflow popup from getting a
  // second "map" handler.
  if (g_object_get_data(G_OBJECT(more), "probe-watched")) return;
  g_object_set_data(G_OBJECT(more), "probe-watched", more);
  g_signal_connect(gtk_menu_item_get_submenu(GTK_MENU_ITEM(more)), "map", G_CALLBACK(+[](GtkWidget* menu, gpointer) {
                     // Waits 300 ms after the popup maps before reading it, so that GTK has placed
                     // its items.
                     g_timeout_add(
                         300,
                         +[](gpointer data) -> gboolean {
                           json labels = json::array();
                           json first;
                           // Long lists go on in "More" submenus.
                           for (GtkWidget* menu = GTK_WIDGET(data); menu;) {
                             GtkWidget* next = nullptr;
                             for (GtkWidget* item : children(menu)) {
                               if (first.is_null()) first = screen_point(item);
                               const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
                               GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
                               // Only a "More" item that is last in its menu and has a submenu
                               // continues the chain. A "More" item anywhere else is recorded as
                               // an ordinary label.
                               if (label && std::string(label) == "More" && submenu && item == children(menu).back()) {
                                 next = submenu;
                               } else {
                                 labels.push_back(label ? label : "");
                               }
                             }
                             menu = next;
                           }
                           print({{"overflow", labels}, {"first", first}});
                           g_object_unref(data);
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(menu));
                   }),
                   nullptr);
}

// The items of a native menu as they are: label, sensitivity, check state,
// accelerator, and the items of a submenu.
json native_items(GtkWidget* shell) {
  // Separators appear as the string "separator". Every other child is read as a menu item, and
  // submenus nest under "items" through recursion.
  json out = json::array();
  for (GtkWidget* widget : children(shell)) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      out.push_back("separator");
      continue;
    }
    // The GNU ?: operator stands in an empty string for a missing label.
    json entry = {{"label", gtk_menu_item_get_label(GTK_MENU_ITEM(widget)) ?: ""},
                  {"sensitive", static_cast<bool>(gtk_widget_get_sensitive(widget))}};
    // When any image sits below the item, its "label" is replaced by the text of the first
    // GtkLabel found below it, and "icon" is set.
    if (find_below(widget, [](GtkWidget* w) { return GTK_IS_IMAGE(w); })) {
      // An icon item: the label sits beside the picture.
      GtkWidget* label = find_below(widget, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
      entry["label"] = label ? gtk_label_get_text(GTK_LABEL(label)) : "";
      entry["icon"] = true;
    }
    if (GTK_IS_CHECK_MENU_ITEM(widget))
      entry["active"] = static_cast<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
    // The key that really activates the item: the one its window's accelerator group holds.
    GList* closures = gtk_widget_list_accel_closures(widget);
    for (GList* l = closures; l; l = l->next) {
      auto* closure = static_cast<GClosure*>(l->data);
      GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
      // gtk_accel_group_find is given a predicate that matches only this closure, so it yields the
      // key bound to it in its group. Closures with no group, or no key, are skipped. When several
      // keys match, the last one written wins, and items with none have no "accelerator" field.
      GtkAccelKey* key =
          group ? gtk_accel_group_find(
                      group, +[](GtkAccelKey*, GClosure* c, gpointer data) -> gboolean { return c == data; }, closure)
                : nullptr;
      if (!key) continue;
      gchar* name = gtk_accelerator_get_label(key->accel_key, key->accel_mods);
      entry["accelerator"] = name;
      g_free(name);
    }
    g_list_free(closures);
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) entry["items"] = native_items(submenu);
    out.push_back(entry);
  }
  return out;
}

// Every menu item the window shows: its menu bar's (the items it shows, the
// overflow item when shown) and those of the popups over its web view, with
// the web view's own screen origin and the window's size.
json menu_targets() {
  // These defaults are returned as they are when the probe window is missing. Without a child box,
  // only "window" is added.
  json out = {{"bar", json::array()}, {"popup", json::array()}, {"popups", 0}};
  GtkWidget* window = probe_window();
  if (!window) return out;
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  out["window"] = {{"width", gdk_window_get_width(gdk_window)}, {"height", gdk_window_get_height(gdk_window)}};
  auto boxes = children(window);
  if (boxes.empty()) return out;
  // Only the children of the window's first child are scanned. Each one is checked both for a menu
  // bar below it and for being the web view.
  for (GtkWidget* child : children(boxes.front())) {
    GtkWidget* bar = find_below(child, [](GtkWidget* w) { return GTK_IS_MENU_BAR(w); });
    if (bar) {
      out["bar_count"] = children(bar).size();
      for (GtkWidget* entry : children(bar)) {
        if (gtk_widget_get_visible(entry)) out["bar"].push_back(screen_point(entry));
      }
      out["tree"] = native_items(bar);
      watch_submenus(bar);
      // The overflow item lives in a second menu bar below the same child. Its first entry is the
      // one whose point and popup are reported.
      GtkWidget* more = find_below(child, [&](GtkWidget* w) { return GTK_IS_MENU_BAR(w) && w != bar; });
      if (more && gtk_widget_get_visible(more)) {
        GtkWidget* entry = children(more).front();
        out["more"] = screen_point(entry);
        watch_overflow(entry);
      }
      // bar_id is the menu bar's address as an integer, so a test can compare it across "ready"
      // stages and tell whether the bar widget was replaced.
      out["bar_width"] = gtk_widget_get_allocated_width(child);
      out["bar_id"] = reinterpret_cast<std::uintptr_t>(bar);
    }
    if (!WEBKIT_IS_WEB_VIEW(child)) continue;
    int x = 0, y = 0, origin_x = 0, origin_y = 0;
    // Gives the web view's top-left corner in screen coordinates, in the same way screen_point
    // does for a centre.
    gtk_widget_translate_coordinates(child, window, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(window), &origin_x, &origin_y);
    out["view"] = {{"x", origin_x + x}, {"y", origin_y + y}};
    for (GList* l = gtk_menu_get_for_attach_widget(child); l; l = l->next) {
      GtkWidget* popup = GTK_WIDGET(l->data);
      // Only mapped popups count toward "popups" and fill "popup". With several mapped,
      // "popup_origin" is the last one's and "popup" holds all their items in turn.
      if (!gtk_widget_get_mapped(popup)) continue;
      out["popups"] = out["popups"].get<int>() + 1;
      int px = 0, py = 0;
      gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(popup)), &px, &py);
      out["popup_origin"] = {{"x", px}, {"y", py}};
      for (GtkWidget* entry : children(popup)) out["popup"].push_back(screen_point(entry));
    }
  }
  return out;
}

// True once the window, its menu bar and the popups over its web view are
// shown, so that their items have their places on the screen.
bool menus_shown() {
  // Returns false until the window is mapped, until every entry of any menu bar that is a direct
  // child of the box is mapped, and until every menu attached to the web view is mapped. Menu bars
  // nested deeper are not checked here.
  GtkWidget* window = probe_window();
  if (!window || !gtk_widget_get_mapped(window)) return false;
  auto boxes = children(window);
  if (boxes.empty()) return false;
  for (GtkWidget* child : children(boxes.front())) {
    if (GTK_IS_MENU_BAR(child)) {
      for (GtkWidget* entry : children(child)) {
        if (!gtk_widget_get_mapped(entry)) return false;
      }
    }
    if (!WEBKIT_IS_WEB_VIEW(child)) continue;
    for (GList* l = gtk_menu_get_for_attach_widget(child); l; l = l->next) {
      if (!gtk_widget_get_mapped(GTK_WIDGET(l->data))) return false;
    }
  }
  return true;
}

// Stays -1 unless the tray mode was given a value, in which case a "next" read fails and is
// rejected.
int step_fd = -1;  // the test writes a byte to it for each step of the tray mode

// Handles the four probe commands and resolves each one. It returns false for any other command
// name, which leaves that command unanswered here.
bool commands(Invoke& call) {
  if (call.command == "ready") {
    // Answered once the native menus are shown.
    auto page = std::get<json>(call.payload);
    // Polls every 20 ms until menus_shown holds, then prints the page's data with menu_targets and
    // resolves. The page's "ready" promise therefore settles only after the test has its targets.
    // The heap pair carries a copy of the payload and the resolver, and it is deleted on the tick
    // that finishes.
    g_timeout_add(
        20,
        +[](gpointer data) -> gboolean {
          if (!menus_shown()) return G_SOURCE_CONTINUE;
          auto* pending = static_cast<std::pair<json, Resolver>*>(data);
          print({{"ready", pending->first}, {"targets", menu_targets()}});
          pending->second.resolve(json(nullptr));
          delete pending;
          return G_SOURCE_REMOVE;
        },
        new std::pair<json, Resolver>(page, call.resolver));
    return true;
  }
  if (call.command == "note") {
    print(std::get<json>(call.payload));
    call.resolver.resolve(json(nullptr));
    return true;
  }
  if (call.command == "next") {
    // read blocks until the test writes, so it runs on a detached thread rather than stalling the
    // GTK main loop. The resolver is copied into the thread. End of file or an error from read
    // rejects, and the page's main().catch then reports the error.
    std::thread([resolver = call.resolver] {
      char step = 0;
      // Exactly one byte read counts as one step; its value is ignored.
      if (::read(step_fd, &step, 1) == 1) return resolver.resolve(json(nullptr));
      resolver.reject_text("the test gave no next step");
    }).detach();
    return true;
  }
  if (call.command == "report") {
    // The page's report is printed and resolved before the window is asked to close. The result of
    // close is discarded.
    print(std::get<json>(call.payload));
    call.resolver.resolve(json(nullptr));
    (void)call.window->close();
    return true;
  }
  return false;
}

// A 4 by 3 PNG whose pixel (x, y) is (10x, 20y, 30, 255).
void write_png(const std::string& path) {
  // An 8-bit RGBA pixbuf of 4 by 3 pixels.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 3);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Rows are addressed through the rowstride, which may be wider than 4 × 4 bytes. For
      // example, pixel (3, 2) gets (30, 40, 30, 255).
      guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4;
      p[0] = static_cast<guchar>(10 * x);
      p[1] = static_cast<guchar>(20 * y);
      p[2] = 30;
      p[3] = 255;
    }
  }
  // A failure to save is not checked. The image mode's from_path call and its ".missing" variant
  // then read this path.
  gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

}  // namespace

int run_main(int argc, char** argv) {
  // Missing arguments become empty strings. With no mode, the URL carries "mode=&value=" and the
  // page reports an unknown mode.
  std::string mode = argc > 1 ? argv[1] : "";
  std::string value = argc > 2 ? argv[2] : "";
  // The PNG is written before the window starts, so it already exists when the page asks for it by
  // path.
  if (mode == "image") write_png(value);
  // std::stoi reads the descriptor number. An empty value leaves step_fd at -1, and the page then
  // skips its pauses because value is empty.
  if (mode == "tray" && !value.empty()) step_fd = std::stoi(value);
  AppContext context;
  context.product_name = "Probe";
  context.identifier = "test.orvane.groups";
  auto tables = orvane::config::acl::access_control_tables();
  // Without the access-control tables, the probe exits with status 1 before any window is created.
  if (!tables) {
    std::fprintf(stderr, "%s\n", tables.error().c_str());
    return 1;
  }
  context.access_control = std::move(*tables);
  WindowConfig config;
  config.label = "main";
  config.create = true;
  // This title is the one probe_window searches for, so the two must stay the same.
  config.title = "Orvane probe";
  // mode and value are put into the query as they are; the page reads them back with
  // URLSearchParams.
  config.url = "orvane://localhost/index.html?mode=" + mode + "&value=" + value;
  config.inner_size = {640, 480};
  context.windows.push_back(config);

  auto builder = Builder::with_defaults();
  // The "orvane" scheme serves the page, and commands answers the probe's own bridge commands.
  builder.register_uri_scheme("orvane", serve).invoke_handler(commands);
  orvane::Status status = std::move(builder).run(std::move(context));
  // An error from run is printed to stderr and turns into exit status 1.
  if (!status) {
    std::fprintf(stderr, "error while running probe: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  // run_main runs inside run_reporting_exceptions, which is given the probe's name.
  return orvane::testing::run_reporting_exceptions("core groups probe", [&] { return run_main(argc, argv); });
}
