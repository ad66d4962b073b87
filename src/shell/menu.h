// Menus that pages build: a tree of menu items kept as resources. The native
// menus (a window's menu bar, a context-menu popup, a tray icon's menu) are
// drawn from this tree and drawn again when it changes. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "shell/accelerator.h"
#include "shell/image.h"
#include "shell/resource_table.h"

namespace orvane::shell {

// The kinds as pages name them: "Menu", "MenuItem", "Submenu", "Predefined",
// "Check", "Icon". A Menu is a top-level container (a menu bar, a popup, a
// tray menu); a Submenu is an item that holds items.
enum class MenuKind { kMenu, kMenuItem, kSubmenu, kPredefined, kCheck, kIcon };

// Items with a built-in action, named as pages name them: "Separator",
// "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo", "Minimize",
// "Maximize", "Fullscreen", "Hide", "CloseWindow", "Quit", "About".
enum class PredefinedItem {
  kSeparator,
  kCopy,
  kCut,
  kPaste,
  kSelectAll,
  kUndo,
  kRedo,
  kMinimize,
  kMaximize,
  kFullscreen,
  kHide,
  kCloseWindow,
  kQuit,
  kAbout,
};

std::optional<MenuKind> menu_kind_from_name(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);
std::optional<PredefinedItem> predefined_from_name(std::string_view name);
// The item's default text, e.g. "Select All"; empty for the separator.
std::string_view predefined_text(PredefinedItem item);

// How many levels a menu tree may have, the top-level menu and the items of
// its deepest submenu included. Real menus use three or four; the bound keeps
// every walk over a tree short.
constexpr std::size_t MAX_MENU_DEPTH = 32;

// How many items a menu tree may show when every submenu is drawn out, an
// item counted once per place it is shown. Depth alone does not bound this:
// a submenu held twice at every level doubles the count with each level.
constexpr std::size_t MAX_DRAWN_MENU_ITEMS = 20000;

class MenuItem : public Resource {
 public:
  static constexpr std::string_view KIND = "menu item";

  explicit MenuItem(MenuKind kind) : kind(kind) {}
  ~MenuItem() override;
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  std::string_view kind_name() const override { return kind == MenuKind::kMenu ? "menu" : KIND; }
  bool holds_items() const { return kind == MenuKind::kMenu || kind == MenuKind::kSubmenu; }

  const MenuKind kind;
  std::string id;  // the page's name for the item; reported with its clicks
  std::string text;
  bool enabled = true;
  bool checked = false;  // check items
  std::optional<Accelerator> accelerator;
  std::string accelerator_text;                            // as the page wrote it
  std::shared_ptr<Image> icon;                             // icon items
  PredefinedItem predefined = PredefinedItem::kSeparator;  // predefined items

  // Menus and submenus: their items, changed only through insert_items and
  // remove_item_at so that every item knows the containers that hold it.
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  // The containers that hold this item, once per place it has in them.
  const std::vector<MenuItem*>& containers() const { return containers_; }
  // The items shown below this one when every submenu is drawn out, an item
  // counted once per place it is shown; at most MAX_DRAWN_MENU_ITEMS.
  std::size_t drawn_items() const { return drawn_items_; }

 private:
  friend Status insert_items(MenuItem&, std::size_t, const std::vector<std::shared_ptr<MenuItem>>&);
  friend std::shared_ptr<MenuItem> remove_item_at(MenuItem&, std::size_t);

  std::vector<std::shared_ptr<MenuItem>> items_;
  std::vector<MenuItem*> containers_;
  std::size_t drawn_items_ = 0;
};

// What a change of one item touched, for the native menus that show it.
enum class MenuChange { kText, kEnabled, kChecked, kAccelerator, kIcon };

// Where a popup opens: logical pixels from the web view's top-left corner.
struct MenuPoint {
  double x = 0;
  double y = 0;
};

// Which menus are shown as menu bars: a window's own, else the app menu.
struct MenuRoles {
  std::shared_ptr<MenuItem> app_menu;
  std::map<std::string, std::shared_ptr<MenuItem>> window_menus;  // by window label

  std::shared_ptr<MenuItem> menu_bar_of(const std::string& label) const {
    auto it = window_menus.find(label);
    return it != window_menus.end() ? it->second : app_menu;
  }
};

// Puts `items` into `menu` at `position` (at most its item count), in order.
// Fails, changing nothing, when `menu` holds no items, an item is a Menu, an
// item is `menu` itself or holds it somewhere below, the tree would have
// more than MAX_MENU_DEPTH levels, or `menu` or a menu above it would show
// more than MAX_DRAWN_MENU_ITEMS items drawn out.
Status insert_items(MenuItem& menu, std::size_t position, const std::vector<std::shared_ptr<MenuItem>>& items);
// Takes the item at `position` (below the item count) out of `menu`.
std::shared_ptr<MenuItem> remove_item_at(MenuItem& menu, std::size_t position);

// The menu offered by create_default: File (Close Window, Quit), Edit (Undo,
// Redo, Cut, Copy, Paste, Select All), View (Fullscreen), Window (Minimize,
// Maximize) and Help (About). Items are not yet in any resource table.
std::shared_ptr<MenuItem> default_menu(std::string_view app_name);

// Calls `visit` once for the menu and once for every item below it, depth
// first in menu order; an item held in several places is visited where it
// is met first. `visit` returns true to stop the walk.
template <typename Visit>
void for_each_item(const std::shared_ptr<MenuItem>& menu, Visit&& visit) {
  std::vector<const std::shared_ptr<MenuItem>*> pending{&menu};
  std::unordered_set<const MenuItem*> seen;
  while (!pending.empty()) {
    const std::shared_ptr<MenuItem>& item = *pending.back();
    pending.pop_back();
    if (!seen.insert(item.get()).second) continue;
    if (visit(item)) return;
    for (auto it = item->items().rbegin(); it != item->items().rend(); ++it) pending.push_back(&*it);
  }
}

}  // namespace orvane::shell
