#include "shell/menu.h"

#include <algorithm>
#include <array>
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
                        std::string(item->kind_name()) + " " + std::to_string(item->rid()) + " into " +
                        (menu.rid() != 0
                             ? std::string(menu.kind_name()) + " " + std::to_string(menu.rid())
                             : std::string("the new ") + (menu.kind == MenuKind::kMenu ? "menu" : "submenu")) +
                        " would make " + std::to_string(levels) + " levels");
    }
  }
  menu.items_.insert(menu.items_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  for (const auto& item : items) item->containers_.push_back(&menu);
  return {};
}

std::shared_ptr<MenuItem> remove_item_at(MenuItem& menu, std::size_t position) {
  std::shared_ptr<MenuItem> item = std::move(menu.items_[position]);
  menu.items_.erase(menu.items_.begin() + static_cast<std::ptrdiff_t>(position));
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
