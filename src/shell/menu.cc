#include "shell/menu.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orvane::shell {

namespace {

constexpr std::array<std::pair<std::string_view, MenuKind>, 6> KIND_NAMES = {{
    {"Menu", MenuKind::kMenu},
    {"MenuItem", MenuKind::kMenuItem},
    {"Submenu", MenuKind::kSubmenu},
    {"Predefined", MenuKind::kPredefined},
    {"Check", MenuKind::kCheck},
    {"Icon", MenuKind::kIcon},
}};

struct PredefinedRow {
  std::string_view name;
  PredefinedItem item;
  std::string_view text;
};

constexpr std::array<PredefinedRow, 14> PREDEFINED = {{
    {"Separator", PredefinedItem::kSeparator, ""},
    {"Copy", PredefinedItem::kCopy, "Copy"},
    {"Cut", PredefinedItem::kCut, "Cut"},
    {"Paste", PredefinedItem::kPaste, "Paste"},
    {"SelectAll", PredefinedItem::kSelectAll, "Select All"},
    {"Undo", PredefinedItem::kUndo, "Undo"},
    {"Redo", PredefinedItem::kRedo, "Redo"},
    {"Minimize", PredefinedItem::kMinimize, "Minimize"},
    {"Maximize", PredefinedItem::kMaximize, "Maximize"},
    {"Fullscreen", PredefinedItem::kFullscreen, "Toggle Full Screen"},
    {"Hide", PredefinedItem::kHide, "Hide"},
    {"CloseWindow", PredefinedItem::kCloseWindow, "Close Window"},
    {"Quit", PredefinedItem::kQuit, "Quit"},
    {"About", PredefinedItem::kAbout, "About"},
}};

// The number of levels from the top of the highest tree that holds `menu`
// down to `menu` itself (1: nothing holds it), and every container above it,
// `menu` included. Walks up level by level, each container once per level:
// the longest way up counts, and trees are kept at most MAX_MENU_DEPTH deep.
struct Above {
  std::size_t levels = 1;
  std::unordered_set<const MenuItem*> containers;
};

Above above(const MenuItem& menu) {
  Above found{1, {&menu}};
  std::vector<const MenuItem*> level{&menu};
  while (true) {
    std::vector<const MenuItem*> next;
    std::unordered_set<const MenuItem*> in_next;
    for (const MenuItem* item : level) {
      for (const MenuItem* container : item->containers()) {
        found.containers.insert(container);
        if (in_next.insert(container).second) next.push_back(container);
      }
    }
    if (next.empty()) return found;
    ++found.levels;
    level = std::move(next);
  }
}

// The number of levels of the tree below and including `item`, walked as
// above() walks up.
std::size_t levels_below(const MenuItem& item) {
  std::size_t levels = 1;
  std::vector<const MenuItem*> level{&item};
  while (true) {
    std::vector<const MenuItem*> next;
    std::unordered_set<const MenuItem*> in_next;
    for (const MenuItem* container : level) {
      for (const auto& child : container->items()) {
        if (in_next.insert(child.get()).second) next.push_back(child.get());
      }
    }
    if (next.empty()) return levels;
    ++levels;
    level = std::move(next);
  }
}

// Counts of drawn-out items stop at a bound no real count reaches, so that a
// page's list of one item repeated many times cannot wrap them around.
std::size_t add_counts(std::size_t a, std::size_t b) {
  constexpr std::size_t BOUND = std::numeric_limits<std::size_t>::max() / 2;
  return std::min(a + b, BOUND);
}

// How many more items `menu` and every container above it show drawn out
// when `menu` shows `added` more: a container gains once per way down from it
// to `menu`. Each container is met once, after every item between it and
// `menu`, so no way is walked twice.
std::vector<std::pair<MenuItem*, std::size_t>> growth(MenuItem& menu, std::size_t added) {
  // For every container above `menu`: its places that hold `menu` or an item
  // above it, each to be counted before the container is whole.
  std::unordered_map<MenuItem*, std::size_t> waiting;
  std::vector<MenuItem*> met{&menu};
  for (std::size_t i = 0; i < met.size(); ++i) {
    for (MenuItem* container : met[i]->containers()) {
      if (waiting[container]++ == 0) met.push_back(container);
    }
  }
  std::unordered_map<MenuItem*, std::size_t> gain{{&menu, added}};
  std::vector<std::pair<MenuItem*, std::size_t>> grown;
  std::vector<MenuItem*> whole{&menu};
  while (!whole.empty()) {
    MenuItem* item = whole.back();
    whole.pop_back();
    const std::size_t more = gain[item];
    grown.emplace_back(item, more);
    for (MenuItem* container : item->containers()) {
      std::size_t& sum = gain[container];
      sum = add_counts(sum, more);
      if (--waiting[container] == 0) whole.push_back(container);
    }
  }
  return grown;
}

// "menu 4", "menu item 5", or "the new submenu" for a menu not yet a resource.
std::string name_of(const MenuItem& menu) {
  if (menu.rid() != 0) return std::string(menu.kind_name()) + " " + std::to_string(menu.rid());
  return std::string("the new ") + (menu.kind == MenuKind::kMenu ? "menu" : "submenu");
}

std::shared_ptr<MenuItem> predefined(PredefinedItem which, std::string text = {}) {
  auto item = std::make_shared<MenuItem>(MenuKind::kPredefined);
  item->predefined = which;
  item->text = text.empty() ? std::string(predefined_text(which)) : std::move(text);
  return item;
}

std::shared_ptr<MenuItem> submenu(std::string text, const std::vector<std::shared_ptr<MenuItem>>& items) {
  auto menu = std::make_shared<MenuItem>(MenuKind::kSubmenu);
  menu->text = std::move(text);
  (void)insert_items(*menu, 0, items);
  return menu;
}

}  // namespace

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& [text, kind] : KIND_NAMES) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [text, k] : KIND_NAMES) {
    if (k == kind) return text;
  }
  return {};
}

std::optional<PredefinedItem> predefined_from_name(std::string_view name) {
  for (const auto& row : PREDEFINED) {
    if (row.name == name) return row.item;
  }
  return std::nullopt;
}

std::string_view predefined_text(PredefinedItem item) {
  for (const auto& row : PREDEFINED) {
    if (row.item == item) return row.text;
  }
  return {};
}

Status insert_items(MenuItem& menu, std::size_t position, const std::vector<std::shared_ptr<MenuItem>>& items) {
  if (!menu.holds_items()) {
    return make_error("menu item " + std::to_string(menu.rid()) + " is not a menu or submenu and holds no items");
  }
  if (position > menu.items().size()) {
    return make_error("position " + std::to_string(position) + " is past the end of menu " +
                      std::to_string(menu.rid()) + ", which holds " + std::to_string(menu.items().size()) + " items");
  }
  for (const auto& item : items) {
    if (item->kind == MenuKind::kMenu) {
      return make_error("menu " + std::to_string(item->rid()) +
                        " cannot be put into another menu; put a submenu there instead");
    }
  }
  const Above path = above(menu);
  for (const auto& item : items) {
    if (path.containers.count(item.get())) {
      return make_error("submenu " + std::to_string(item->rid()) + " cannot be put into itself");
    }
  }
  for (const auto& item : items) {
    const std::size_t levels = path.levels + levels_below(*item);
    if (levels > MAX_MENU_DEPTH) {
      return make_error("menus nest at most " + std::to_string(MAX_MENU_DEPTH) + " levels deep: putting " +
                        name_of(*item) + " into " + name_of(menu) + " would make " + std::to_string(levels) +
                        " levels");
    }
  }
  std::size_t added = 0;
  for (const auto& item : items) added = add_counts(added, 1 + item->drawn_items_);
  const auto grown = growth(menu, added);
  // The fullest menu above names the refusal.
  const MenuItem* fullest = nullptr;
  std::size_t most = 0;
  for (const auto& [container, more] : grown) {
    if (const std::size_t drawn = add_counts(container->drawn_items_, more); drawn > most) {
      fullest = container;
      most = drawn;
    }
  }
  if (most > MAX_DRAWN_MENU_ITEMS) {
    return make_error("menus hold at most " + std::to_string(MAX_DRAWN_MENU_ITEMS) + " items when drawn out: putting " +
                      (items.size() == 1 ? name_of(*items.front()) : std::to_string(items.size()) + " items") +
                      " into " + name_of(menu) + " would make " + name_of(*fullest) + " hold " + std::to_string(most));
  }
  menu.items_.insert(menu.items_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  for (const auto& item : items) item->containers_.push_back(&menu);
  for (const auto& [container, more] : grown) container->drawn_items_ += more;
  return {};
}

std::shared_ptr<MenuItem> remove_item_at(MenuItem& menu, std::size_t position) {
  std::shared_ptr<MenuItem> item = std::move(menu.items_[position]);
  menu.items_.erase(menu.items_.begin() + static_cast<std::ptrdiff_t>(position));
  for (const auto& [container, fewer] : growth(menu, 1 + item->drawn_items_)) container->drawn_items_ -= fewer;
  auto& containers = item->containers_;
  containers.erase(std::find(containers.begin(), containers.end(), &menu));
  return item;
}

MenuItem::~MenuItem() {
  // The items may live on in other menus; this one no longer holds them.
  // Freeing them recurses at most MAX_MENU_DEPTH levels.
  for (const auto& item : items_) {
    auto& containers = item->containers_;
    containers.erase(std::find(containers.begin(), containers.end(), this));
  }
}

std::shared_ptr<MenuItem> default_menu(std::string_view app_name) {
  auto menu = std::make_shared<MenuItem>(MenuKind::kMenu);
  auto separator = [] { return predefined(PredefinedItem::kSeparator); };
  (void)insert_items(
      *menu, 0,
      {
          submenu("File", {predefined(PredefinedItem::kCloseWindow), separator(), predefined(PredefinedItem::kQuit)}),
          submenu("Edit", {predefined(PredefinedItem::kUndo), predefined(PredefinedItem::kRedo), separator(),
                           predefined(PredefinedItem::kCut), predefined(PredefinedItem::kCopy),
                           predefined(PredefinedItem::kPaste), separator(), predefined(PredefinedItem::kSelectAll)}),
          submenu("View", {predefined(PredefinedItem::kFullscreen)}),
          submenu("Window", {predefined(PredefinedItem::kMinimize), predefined(PredefinedItem::kMaximize)}),
          submenu("Help", {predefined(PredefinedItem::kAbout, "About " + std::string(app_name))}),
      });
  return menu;
}

}  // namespace orvane::shell
