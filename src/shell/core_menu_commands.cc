// The menu group: pages build menus from items, show a menu as a window's
// menu bar or pop it up as a context menu, and hear each click on one of
// their items as the event MENU_EVENT. Menus and items are resources of the
// calling window; each change is handed to the native menus that show it.
#include <algorithm>
#include <limits>
#include <string>

#include "shell/core_group.h"
#include "shell/runtime.h"

namespace orvane::shell {

namespace {

using nlohmann::json;

// Sent to the window whose menu held the item; the payload is
// {id, rid, checked}, `checked` null for items that are not check items.
constexpr const char* MENU_EVENT = "menu-item-click";

// The record pages get back for an item: its resource id, its id text and its kind's name.
json item_record(const MenuItem& item) {
  return {{"rid", item.rid()}, {"id", item.id}, {"kind", menu_kind_name(item.kind)}};
}

// Answers JSON null for an empty pointer, as remove_at, get and the menu roles do when nothing is
// there.
json record_or_null(const std::shared_ptr<MenuItem>& item) { return item ? item_record(*item) : json(nullptr); }

// Names an item in error texts by kind and resource id, for example a kind name "Check" and rid 4
// give "Check 4".
std::string item_name(const MenuItem& item) { return std::string(item.kind_name()) + " " + std::to_string(item.rid()); }

// Answers an empty Status when the item's kind is one of kinds, otherwise an error such as "Check
// 4 is not a submenu".
Status require_kind(const MenuItem& item, std::initializer_list<MenuKind> kinds, const char* what) {
  if (std::find(kinds.begin(), kinds.end(), item.kind) != kinds.end()) return {};
  return make_error(item_name(item) + " is not " + what);
}

// Lists the item and everything below it that is not listed yet.
void add_tree(ResourceTable& table, const std::string& owner, const std::shared_ptr<MenuItem>& menu) {
  for_each_item(menu, [&](const std::shared_ptr<MenuItem>& item) {
    // An item whose rid is not 0 is already listed and is not added again.
    if (item->rid() != 0) return false;
    table.add(owner, item);
    // An item without an id takes its new rid as id, the same default that new gives.
    if (item->id.empty()) item->id = std::to_string(item->rid());
    return false;
  });
}

// Walks the tree below menu and stops at the first item whose id matches; the menu itself is
// skipped even when its own id matches, so the answer is null unless a descendant has it.
std::shared_ptr<MenuItem> find_by_id(const std::shared_ptr<MenuItem>& menu, const std::string& id) {
  std::shared_ptr<MenuItem> found;
  for_each_item(menu, [&](const std::shared_ptr<MenuItem>& item) {
    if (item == menu || item->id != id) return false;
    found = item;
    return true;
  });
  return found;
}

// Logical pixels that become integers on the way to the window system.
constexpr double PIXEL_MIN = std::numeric_limits<int>::min();
// popup checks x and y against this range, so any accepted coordinate fits in an int.
constexpr double PIXEL_MAX = std::numeric_limits<int>::max();

}  // namespace

// In this shell, clearing a menu bar (a null menu) succeeds and setting one always fails.
Status Runtime::set_menu_bar_impl(Window&, const std::shared_ptr<MenuItem>& menu) {
  if (!menu) return {};
  return make_error("menu bars are not available in this shell");
}

Status Runtime::popup_menu_impl(Window&, const std::shared_ptr<MenuItem>&, std::optional<MenuPoint>) {
  return make_error("context menus are not available in this shell");
}

// These hooks tell the native menus of changes; here they do nothing.
void Runtime::menu_item_changed_impl(const MenuItem&, MenuChange) {}
void Runtime::menu_items_inserted_impl(const MenuItem&, std::size_t, std::size_t) {}
void Runtime::menu_item_removed_impl(const MenuItem&, std::size_t) {}

// Redraws the bar of every open window from its menu role, going on past failures and answering
// the first one, or an empty Status when all succeed.
Status Runtime::redraw_menu_bars() {
  Status first;
  for (const auto& window : windows_) {
    if (!window->is_open()) continue;
    Status drawn = set_menu_bar_impl(*window, menu_roles_.menu_bar_of(window->label()));
    // Only the first failure is kept; a later one does not replace it.
    if (!drawn && first) first = drawn;
  }
  return first;
}

void Runtime::on_menu_item_activated(const std::string& owner, const std::shared_ptr<MenuItem>& item) {
  // Predefined items act on their own and tell the page nothing.
  if (item->kind == MenuKind::kPredefined) return;
  // A check item flips before the event is built, so the payload carries its new state; a false
  // one becomes true.
  if (item->kind == MenuKind::kCheck) item->checked = !item->checked;
  json checked = item->kind == MenuKind::kCheck ? json(item->checked) : json(nullptr);
  // The event goes only to the owner window; predefined items have already returned, so the page
  // hears only of its own items.
  deliver_event(MENU_EVENT, nlohmann::ordered_json{{"id", item->id}, {"rid", item->rid()}, {"checked", checked}},
                owner);
  // The same item may show in other menus too.
  if (item->kind == MenuKind::kCheck) menu_item_changed_impl(*item, MenuChange::kChecked);
}

bool Runtime::handle_menu_command(const std::string& command, Invoke& call) {
  const std::string name = "core:menu|" + command;
  const std::string& owner = call.webview_label;
  CoreArgs args(name, call.payload);
  // Resource ids are looked up under the caller's label, so a page reaches only its own window's
  // items.
  auto item_arg = [&](std::string_view key) { return resource_arg<MenuItem>(args, key, resources_, owner); };
  // Reads a list of rids and looks up each in order; the first one that is missing or not a menu
  // item fails the whole list.
  auto items_arg = [&](std::string_view key) -> Result<std::vector<std::shared_ptr<MenuItem>>> {
    auto rids = args.u32_list(key);
    if (!rids) return Error{rids.error()};
    std::vector<std::shared_ptr<MenuItem>> items;
    for (auto rid : *rids) {
      auto item = resources_.get_as<MenuItem>(owner, rid);
      if (!item) return Error{item.error()};
      items.push_back(*item);
    }
    return items;
  };
  // The window named under `window`, or the caller's.
  auto window_arg = [&]() -> Result<std::shared_ptr<Window>> {
    auto label = args.optional_text("window");
    if (!label) return Error{label.error()};
    // An absent or null window key falls back to the calling window.
    if (!*label) return call.window;
    auto window = find_window(**label);
    if (!window) return make_error("no open window has the label \"" + **label + "\"");
    return window;
  };
  // Runs `change` on the item under "rid"; the native menus hear of it from `apply`.
  auto change = [&](auto&& apply) -> Result<json> {
    auto item = item_arg("rid");
    if (!item) return Error{item.error()};
    if (Status done = apply(**item); !done) return Error{done.error()};
    return json(nullptr);
  };
  // Runs `apply` on the item under "rid" and shows what it touched.
  auto change_item = [&](MenuChange what, auto&& apply) {
    // The native menus hear of the change only after apply succeeds, so a rejected set_text or
    // set_checked leaves them untouched.
    return change([&](MenuItem& item) -> Status {
      if (Status done = apply(item); !done) return done;
      menu_item_changed_impl(item, what);
      return {};
    });
  };
  // Answers a property of the item under "rid".
  auto query = [&](auto&& read) -> Result<json> {
    auto item = item_arg("rid");
    if (!item) return Error{item.error()};
    return read(**item);
  };
  auto insert_at = [&](bool at_end, std::optional<std::size_t> position) {
    return change([&](MenuItem& menu) -> Status {
      auto items = items_arg("items");
      if (!items) return Error{items.error()};
      // An explicit position wins; otherwise append inserts after the last item and prepend before
      // the first: with 3 items, append puts the new ones at 3, prepend at 0, insert position 1 at
      // 1.
      std::size_t at = position ? *position : (at_end ? menu.items().size() : 0);
      // insert_items may refuse the insert; the native menus are told only when it succeeds, with
      // the position and how many items came in.
      if (Status put = insert_items(menu, at, *items); !put) return put;
      menu_items_inserted_impl(menu, at, items->size());
      return {};
    });
  };

  // Commands that change something and succeed answer null unless they set another answer below.
  Result<json> answer = json(nullptr);
  if (command == "new") {
    answer = [&]() -> Result<json> {
      auto kind_text = args.text("kind");
      if (!kind_text) return Error{kind_text.error()};
      auto kind = menu_kind_from_name(*kind_text);
      if (!kind) {
        return make_error("invalid args `kind` for command `" + name + "`: unknown menu kind `" + *kind_text +
                          "`, expected one of Menu, MenuItem, Submenu, Predefined, Check, Icon");
      }
      auto item = std::make_shared<MenuItem>(*kind);
      // All four optional values are read first, then checked in this order, so the first bad key
      // of id, text, enabled and accelerator is the one reported.
      auto id = args.optional_text("id");
      auto text = args.optional_text("text");
      auto enabled = args.optional_flag("enabled");
      auto accelerator = args.optional_text("accelerator");
      if (!id) return Error{id.error()};
      if (!text) return Error{text.error()};
      if (!enabled) return Error{enabled.error()};
      if (!accelerator) return Error{accelerator.error()};
      if (*accelerator) {
        // The parsed accelerator and the text the page gave are both kept.
        auto parsed = parse_accelerator(**accelerator);
        if (!parsed) return Error{parsed.error()};
        item->accelerator = *parsed;
        item->accelerator_text = **accelerator;
      }
      if (*kind == MenuKind::kPredefined) {
        auto which = args.text("item");
        if (!which) return Error{which.error()};
        auto predefined = predefined_from_name(*which);
        if (!predefined) return make_error("unknown predefined menu item `" + *which + "`");
        item->predefined = *predefined;
        // A predefined item starts with its own text; a text the page gives replaces it further
        // down.
        item->text = std::string(predefined_text(*predefined));
      }
      if (*kind == MenuKind::kCheck) {
        auto checked = args.optional_flag("checked");
        if (!checked) return Error{checked.error()};
        // A check item starts unchecked unless checked is given.
        item->checked = checked->value_or(false);
      }
      if (*kind == MenuKind::kIcon) {
        auto icon = optional_resource_arg<Image>(args, "icon", resources_, owner);
        if (!icon) return Error{icon.error()};
        item->icon = *icon;
      }
      // Only kinds that hold items take an items list; for other kinds the key is not read.
      if (item->holds_items()) {
        auto rids = args.optional_u32_list("items");
        if (!rids) return Error{rids.error()};
        if (*rids) {
          auto items = items_arg("items");
          if (!items) return Error{items.error()};
          // The children are put in before the new item is listed, so a failed insert leaves
          // nothing in the table.
          if (Status put = insert_items(*item, 0, *items); !put) return Error{put.error()};
        }
      }
      if (*text) item->text = **text;
      // An item is enabled unless enabled is given as false.
      item->enabled = enabled->value_or(true);
      // Listed only after every argument has passed, so a rejected new call adds no resource.
      resources_.add(owner, item);
      // The id is set after add because add assigns the rid; with rid 7 and no id the item's id
      // becomes "7".
      item->id = id->value_or(std::to_string(item->rid()));
      return item_record(*item);
    }();
  } else if (command == "append") {
    answer = insert_at(true, std::nullopt);
  } else if (command == "prepend") {
    answer = insert_at(false, std::nullopt);
  } else if (command == "insert") {
    auto position = args.u32("position");
    // A missing or bad position rejects the call before the menu is looked up.
    answer = position ? insert_at(false, *position) : Result<json>(Error{position.error()});
  } else if (command == "remove") {
    answer = change([&](MenuItem& menu) -> Status {
      auto item = item_arg("item");
      if (!item) return Error{item.error()};
      auto it = std::find(menu.items().begin(), menu.items().end(), *item);
      // Only a direct child of the menu can be removed this way.
      if (it == menu.items().end()) return make_error(item_name(**item) + " is not in " + item_name(menu));
      const auto position = static_cast<std::size_t>(it - menu.items().begin());
      (void)remove_item_at(menu, position);
      // The native menus are told the index the item held before it was taken out.
      menu_item_removed_impl(menu, position);
      return {};
    });
  } else if (command == "remove_at") {
    std::shared_ptr<MenuItem> removed;
    answer = change([&](MenuItem& menu) -> Status {
      auto position = args.u32("position");
      if (!position) return Error{position.error()};
      // The index must be below the item count: with 2 items, position 2 fails with "which holds 2
      // items".
      if (*position >= menu.items().size()) {
        return make_error("position " + std::to_string(*position) + " is past the end of " + item_name(menu) +
                          ", which holds " + std::to_string(menu.items().size()) + " items");
      }
      removed = remove_item_at(menu, *position);
      menu_item_removed_impl(menu, *position);
      return {};
    });
    // On success the answer is the removed item's record instead of null.
    if (answer) answer = record_or_null(removed);
  } else if (command == "items") {
    answer = query([&](MenuItem& menu) -> Result<json> {
      json list = json::array();
      for (const auto& item : menu.items()) list.push_back(item_record(*item));
      return list;
    });
  } else if (command == "get") {
    answer = [&]() -> Result<json> {
      auto menu = item_arg("rid");
      if (!menu) return Error{menu.error()};
      auto id = args.text("id");
      if (!id) return Error{id.error()};
      // Answers null when no descendant of the menu has that id.
      return record_or_null(find_by_id(*menu, *id));
    }();
  } else if (command == "popup") {
    answer = [&]() -> Result<json> {
      auto menu = item_arg("rid");
      if (!menu) return Error{menu.error()};
      // Only a menu or submenu can be popped up.
      if (!(*menu)->holds_items()) return make_error(item_name(**menu) + " is not a menu or submenu");
      auto window = window_arg();
      if (!window) return Error{window.error()};
      auto x = args.optional_number_in("x", PIXEL_MIN, PIXEL_MAX);
      if (!x) return Error{x.error()};
      auto y = args.optional_number_in("y", PIXEL_MIN, PIXEL_MAX);
      if (!y) return Error{y.error()};
      std::optional<MenuPoint> at;
      // If x or y is given the other defaults to 0, so x 10 alone gives (10, 0); with neither, no
      // point is passed.
      if (*x || *y) at = MenuPoint{x->value_or(0), y->value_or(0)};
      // In this shell popup_menu_impl always fails, so every valid popup is rejected with its
      // text.
      if (Status popped = popup_menu_impl(**window, *menu, at); !popped) return Error{popped.error()};
      return json(nullptr);
    }();
  } else if (command == "create_default") {
    auto menu = default_menu(context().product_name);
    // Every item of the new default tree becomes a resource of the caller, so the page can reach
    // each one by rid.
    add_tree(resources_, owner, menu);
    answer = item_record(*menu);
  } else if (command == "set_as_app_menu" || command == "set_as_window_menu") {
    answer = [&]() -> Result<json> {
      auto menu = item_arg("rid");
      if (!menu) return Error{menu.error()};
      if (Status kind = require_kind(**menu, {MenuKind::kMenu}, "a menu"); !kind) return Error{kind.error()};
      // A successful null window stands for the application menu slot; set_as_window_menu takes
      // the named or calling window.
      auto window = command == "set_as_app_menu" ? Result<std::shared_ptr<Window>>(nullptr) : window_arg();
      if (!window) return Error{window.error()};
      // operator[] creates the window's entry if it has none; the failure path erases it again.
      auto& slot = *window ? menu_roles_.window_menus[(*window)->label()] : menu_roles_.app_menu;
      // The new menu goes into the role before redrawing, because redraw_menu_bars reads the
      // roles.
      std::shared_ptr<MenuItem> previous = std::exchange(slot, *menu);
      // Shown where the backend can; its refusal is the answer, and the role stays as it was.
      if (Status drawn = redraw_menu_bars(); !drawn) {
        // On failure the old menu goes back, and a slot that held nothing before is taken out of
        // window_menus.
        slot = previous;
        if (!previous && *window) menu_roles_.window_menus.erase((*window)->label());
        (void)redraw_menu_bars();
        return Error{drawn.error()};
      }
      // On success the page gets the menu that held the role before, or null.
      return record_or_null(previous);
    }();
  } else if (command == "set_as_windows_menu" || command == "set_as_help_menu") {
    // Roles of a desktop-wide menu bar that this desktop does not have: the
    // submenu is checked and stays where the page put it.
    answer = query([&](MenuItem& item) -> Result<json> {
      // A submenu is accepted and nothing else is done; any other kind is refused.
      if (Status kind = require_kind(item, {MenuKind::kSubmenu}, "a submenu"); !kind) return Error{kind.error()};
      return json(nullptr);
    });
  } else if (command == "text") {
    answer = query([](MenuItem& item) -> Result<json> { return json(item.text); });
  } else if (command == "set_text") {
    answer = change_item(MenuChange::kText, [&](MenuItem& item) -> Status {
      auto text = args.text("text");
      if (!text) return Error{text.error()};
      item.text = *text;
      return {};
    });
  } else if (command == "is_enabled") {
    answer = query([](MenuItem& item) -> Result<json> { return json(item.enabled); });
  } else if (command == "set_enabled") {
    answer = change_item(MenuChange::kEnabled, [&](MenuItem& item) -> Status {
      auto enabled = args.flag("enabled");
      if (!enabled) return Error{enabled.error()};
      item.enabled = *enabled;
      return {};
    });
  } else if (command == "set_accelerator") {
    answer = change_item(MenuChange::kAccelerator, [&](MenuItem& item) -> Status {
      auto text = args.optional_text("accelerator");
      if (!text) return Error{text.error()};
      // An absent or null accelerator clears both the parsed value and its text.
      if (!*text) {
        item.accelerator.reset();
        item.accelerator_text.clear();
        return {};
      }
      auto parsed = parse_accelerator(**text);
      if (!parsed) return Error{parsed.error()};
      item.accelerator = *parsed;
      item.accelerator_text = **text;
      return {};
    });
  } else if (command == "is_checked") {
    answer = query([](MenuItem& item) -> Result<json> {
      if (Status kind = require_kind(item, {MenuKind::kCheck}, "a check item"); !kind) return Error{kind.error()};
      return json(item.checked);
    });
  } else if (command == "set_checked") {
    answer = change_item(MenuChange::kChecked, [&](MenuItem& item) -> Status {
      // The kind is checked before checked is read, so a non-check item is refused even when
      // checked is bad.
      if (Status kind = require_kind(item, {MenuKind::kCheck}, "a check item"); !kind) return kind;
      auto checked = args.flag("checked");
      if (!checked) return Error{checked.error()};
      item.checked = *checked;
      return {};
    });
  } else if (command == "set_icon") {
    answer = change_item(MenuChange::kIcon, [&](MenuItem& item) -> Status {
      if (Status kind = require_kind(item, {MenuKind::kIcon}, "an icon item"); !kind) return kind;
      // An absent or null icon clears the item's icon.
      auto icon = optional_resource_arg<Image>(args, "icon", resources_, owner);
      if (!icon) return Error{icon.error()};
      item.icon = *icon;
      return {};
    });
  } else {
    // An unknown command answers false and leaves the call unsettled.
    return false;
  }
  // Every known command ends here: the call resolves with answer or rejects with its error text.
  settle(call.resolver, answer);
  return true;
}

}  // namespace orvane::shell
