#include "shell/menu.h"

#include <algorithm>
#include <array>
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

bool holds(const MenuItem& container, const MenuItem& wanted) {
  return std::any_of(container.items.begin(), container.items.end(), [&](const std::shared_ptr<MenuItem>& item) {
    return item.get() == &wanted || holds(*item, wanted);
  });
}

std::shared_ptr<MenuItem> predefined(PredefinedItem which, std::string text = {}) {
  auto item = std::make_shared<MenuItem>(MenuKind::kPredefined);
  item->predefined = which;
  item->text = text.empty() ? std::string(predefined_text(which)) : std::move(text);
  return item;
}

std::shared_ptr<MenuItem> submenu(std::string text, std::vector<std::shared_ptr<MenuItem>> items) {
  auto menu = std::make_shared<MenuItem>(MenuKind::kSubmenu);
  menu->text = std::move(text);
  menu->items = std::move(items);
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
  if (position > menu.items.size()) {
    return make_error("position " + std::to_string(position) + " is past the end of menu " +
                      std::to_string(menu.rid()) + ", which holds " + std::to_string(menu.items.size()) + " items");
  }
  for (const auto& item : items) {
    if (item->kind == MenuKind::kMenu) {
      return make_error("menu " + std::to_string(item->rid()) +
                        " cannot be put into another menu; put a submenu there instead");
    }
    if (item.get() == &menu || holds(*item, menu)) {
      return make_error("submenu " + std::to_string(item->rid()) + " cannot be put into itself");
    }
  }
  menu.items.insert(menu.items.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  return {};
}

std::shared_ptr<MenuItem> default_menu(std::string_view app_name) {
  auto menu = std::make_shared<MenuItem>(MenuKind::kMenu);
  auto separator = [] { return predefined(PredefinedItem::kSeparator); };
  menu->items = {
      submenu("File", {predefined(PredefinedItem::kCloseWindow), separator(), predefined(PredefinedItem::kQuit)}),
      submenu("Edit", {predefined(PredefinedItem::kUndo), predefined(PredefinedItem::kRedo), separator(),
                       predefined(PredefinedItem::kCut), predefined(PredefinedItem::kCopy),
                       predefined(PredefinedItem::kPaste), separator(), predefined(PredefinedItem::kSelectAll)}),
      submenu("View", {predefined(PredefinedItem::kFullscreen)}),
      submenu("Window", {predefined(PredefinedItem::kMinimize), predefined(PredefinedItem::kMaximize)}),
      submenu("Help", {predefined(PredefinedItem::kAbout, "About " + std::string(app_name))}),
  };
  return menu;
}

}  // namespace orvane::shell
