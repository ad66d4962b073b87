// Images, menus and tray icons of the in-process backend: menus are kept as
// the shell hands them over, and tray icons are records.
#include <algorithm>

#include "support/shell/fake_page.h"
#include "support/shell/in_process_runtime.h"

namespace orvane::testing {

namespace {

// Collects only the top-level items' texts. A null menu gives an empty list, so callers cannot
// tell "no menu" from "a menu with no items".
std::vector<std::string> texts_of(const std::shared_ptr<shell::MenuItem>& menu) {
  std::vector<std::string> out;
  if (menu) {
    for (const auto& item : menu->items()) out.push_back(item->text);
  }
  return out;
}

// Depth-first search in pre-order: an item is checked before its children, so the first match in
// that order wins. A null menu gives nullptr.
std::shared_ptr<shell::MenuItem> find_item(const std::shared_ptr<shell::MenuItem>& menu, const std::string& id) {
  if (!menu) return nullptr;
  for (const auto& item : menu->items()) {
    if (item->id == id) return item;
    if (auto below = find_item(item, id)) return below;
  }
  return nullptr;
}

}  // namespace

struct InProcessRuntime::FakeTray : shell::NativeTray {
  InProcessRuntime* runtime = nullptr;
  ShownTray shown;
  std::shared_ptr<shell::MenuItem> menu;  // its texts are read when asked for, as a native menu follows changes
  // Unlisting on destruction keeps trays() from reading a freed record; the runtime must outlive
  // every tray it showed.
  ~FakeTray() override { std::erase(runtime->trays_, this); }
};

shell::ImageDecoder InProcessRuntime::image_decoder_impl() const {
  // Without a decoder set by the test, the base runtime's decoder is used, which fails like a
  // backend without images.
  return decoder_ ? decoder_ : Runtime::image_decoder_impl();
}

Status InProcessRuntime::set_menu_bar_impl(shell::Window& window, const std::shared_ptr<shell::MenuItem>& menu) {
  static_cast<FakePage*>(window.native())->menu_bar = menu;
  return {};
}

Status InProcessRuntime::popup_menu_impl(shell::Window& window, const std::shared_ptr<shell::MenuItem>& menu,
                                         std::optional<shell::MenuPoint> at) {
  auto* page = static_cast<FakePage*>(window.native());
  page->popup = menu;
  page->popup_at = at;
  return {};
}

Status InProcessRuntime::show_tray_impl(shell::TrayIcon& tray) {
  // A refused tray gets no native record, so trays() never lists it.
  if (!options_.tray_available) return make_error(options_.tray_refusal);
  // The record is made only on the first show; later shows overwrite it in place, so the tray
  // keeps its position in trays().
  if (!tray.native) {
    auto fake = std::make_unique<FakeTray>();
    fake->runtime = this;
    trays_.push_back(fake.get());
    tray.native = std::move(fake);
  }
  auto& shown = static_cast<FakeTray*>(tray.native.get())->shown;
  // An icon width of 0 stands for no icon. menu_texts stays empty here because trays() fills it
  // from the live menu when asked.
  shown = ShownTray{tray.id, tray.title, tray.tooltip, tray.visible, tray.icon ? tray.icon->pixels().width : 0, {}};
  static_cast<FakeTray*>(tray.native.get())->menu = tray.menu;
  return {};
}

std::vector<std::string> InProcessRuntime::menu_bar_texts(const std::string& label) {
  return on_ui([&] {
    auto* p = page(label);
    return p ? texts_of(p->menu_bar) : std::vector<std::string>{};
  });
}

std::vector<std::string> InProcessRuntime::popup_texts(const std::string& label) {
  return on_ui([&] {
    auto* p = page(label);
    return p ? texts_of(p->popup) : std::vector<std::string>{};
  });
}

std::optional<shell::MenuPoint> InProcessRuntime::popup_point(const std::string& label) {
  return on_ui([&] {
    auto* p = page(label);
    return p ? p->popup_at : std::nullopt;
  });
}

// The menu bar is searched before the last popup, so an id present in both activates the menu
// bar's item.
bool InProcessRuntime::choose_menu_item(const std::string& label, const std::string& id) {
  return on_ui([&] {
    auto* p = page(label);
    if (!p) return false;
    auto item = find_item(p->menu_bar, id);
    if (!item) item = find_item(p->popup, id);
    if (!item) return false;
    on_menu_item_activated(label, item);
    return true;
  });
}

std::vector<ShownTray> InProcessRuntime::trays() {
  return on_ui([&] {
    std::vector<ShownTray> out;
    for (auto* tray : trays_) {
      out.push_back(tray->shown);
      out.back().menu_texts = texts_of(tray->menu);
    }
    return out;
  });
}

}  // namespace orvane::testing
