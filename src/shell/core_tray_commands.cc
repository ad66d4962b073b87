// The tray group: pages put icons with a menu into the desktop's tray
// through its status notifier. Each tray icon is a resource of the calling
// window; freeing it removes the icon.
#include <string>

#include "shell/core_group.h"
#include "shell/runtime.h"

namespace orvane::shell {

namespace {

using nlohmann::json;

// The answer a page receives for an icon is its table rid together with its id.
json tray_record(const TrayIcon& tray) { return {{"rid", tray.rid()}, {"id", tray.id}}; }

// Scans only the trays owned by `owner`, so the same id in another window is not a clash. The
// first match is returned.
std::shared_ptr<TrayIcon> find_by_id(const ResourceTable& table, const std::string& owner, const std::string& id) {
  for (const auto& tray : table.all_of<TrayIcon>(owner)) {
    if (tray->id == id) return tray;
  }
  return nullptr;
}

// The menu under "menu": none, a menu or a submenu.
Result<std::shared_ptr<MenuItem>> menu_arg(const CoreArgs& args, const ResourceTable& table, const std::string& owner) {
  // A successful result may still hold no pointer, which is why `*menu` is tested before
  // holds_items. A plain menu item is refused, because only a menu or submenu can sit under an
  // icon.
  auto menu = optional_resource_arg<MenuItem>(args, "menu", table, owner);
  if (menu && *menu && !(*menu)->holds_items()) {
    return make_error("menu item " + std::to_string((*menu)->rid()) + " is not a menu or submenu");
  }
  return menu;
}

// Reads the settings of `new` into `tray`; each may be left out.
Status read_settings(const CoreArgs& args, const ResourceTable& table, const std::string& owner, TrayIcon& tray) {
  // Every argument is read and checked before any field is written, so an error leaves `tray`
  // exactly as it was.
  auto icon = optional_resource_arg<Image>(args, "icon", table, owner);
  if (!icon) return Error{icon.error()};
  auto menu = menu_arg(args, table, owner);
  if (!menu) return Error{menu.error()};
  auto tooltip = args.optional_text("tooltip");
  if (!tooltip) return Error{tooltip.error()};
  auto title = args.optional_text("title");
  if (!title) return Error{title.error()};
  auto temp_dir = args.optional_text("tempDirPath");
  if (!temp_dir) return Error{temp_dir.error()};
  auto as_template = args.optional_flag("iconAsTemplate");
  if (!as_template) return Error{as_template.error()};
  auto on_left = args.optional_flag("menuOnLeftClick");
  if (!on_left) return Error{on_left.error()};
  tray.icon = *icon;
  tray.menu = *menu;
  tray.tooltip = *tooltip;
  tray.title = *title;
  // Unlike the optional fields above, temp_dir is written only when the argument is given.
  if (*temp_dir) tray.temp_dir = std::filesystem::path(**temp_dir);
  // When these flags are left out, the icon is not a template and its menu opens on a left click.
  tray.icon_as_template = as_template->value_or(false);
  tray.menu_on_left_click = on_left->value_or(true);
  return {};
}

}  // namespace

// This shell returns an error for every icon. So "new" closes the icon it just added and answers
// that error, and each change command answers it after storing the change.
Status Runtime::show_tray_impl(TrayIcon&) { return make_error("tray icons are not available in this shell"); }

// Returns false only for unknown commands, leaving the call to the caller. Every known command
// settles the call exactly once.
bool Runtime::handle_tray_command(const std::string& command, Invoke& call) {
  const std::string name = "core:tray|" + command;
  const std::string& owner = call.webview_label;
  CoreArgs args(name, call.payload);
  // Runs `apply` on the tray icon under "rid", then shows the icon as it is now.
  auto change = [&](auto&& apply) -> Result<json> {
    auto tray = resource_arg<TrayIcon>(args, "rid", resources_, owner);
    if (!tray) return Error{tray.error()};
    if (Status done = apply(**tray); !done) return Error{done.error()};
    if (Status shown = show_tray_impl(**tray); !shown) return Error{shown.error()};
    return json(nullptr);
  };

  Result<json> answer = json(nullptr);
  if (command == "new") {
    answer = [&]() -> Result<json> {
      auto tray = std::make_shared<TrayIcon>();
      tray->owner = owner;
      auto id = args.optional_text("id");
      if (!id) return Error{id.error()};
      // Only an id the page gives is checked for clashes, and this happens before any settings are
      // read.
      if (*id && find_by_id(resources_, owner, **id)) {
        return make_error("a tray icon with the id \"" + **id + "\" already exists");
      }
      if (Status read = read_settings(args, resources_, owner, *tray); !read) return Error{read.error()};
      resources_.add(owner, tray);
      // The default id is the rid as text, read after add has put the icon in the table. For
      // example, rid 7 with no "id" gives the id "7".
      tray->id = id->value_or(std::to_string(tray->rid()));
      // When showing fails, the icon is taken out of the table again so no half-made icon stays
      // behind, and the close result is ignored.
      if (Status shown = show_tray_impl(*tray); !shown) {
        (void)resources_.close(owner, tray->rid());
        return Error{shown.error()};
      }
      return tray_record(*tray);
    }();
  } else if (command == "get_by_id" || command == "remove_by_id") {
    answer = [&]() -> Result<json> {
      auto id = args.text("id");
      if (!id) return Error{id.error()};
      auto tray = find_by_id(resources_, owner, *id);
      // get_by_id answers null when nothing matches, while remove_by_id treats the same case as an
      // error.
      if (command == "get_by_id") return tray ? tray_record(*tray) : json(nullptr);
      if (!tray) return make_error("no tray icon has the id \"" + *id + "\"");
      if (Status closed = resources_.close(owner, tray->rid()); !closed) return Error{closed.error()};
      return json(nullptr);
    }();
  } else if (command == "set_icon") {
    answer = change([&](TrayIcon& tray) -> Status {
      auto icon = optional_resource_arg<Image>(args, "icon", resources_, owner);
      if (!icon) return Error{icon.error()};
      tray.icon = *icon;
      return {};
    });
  } else if (command == "set_menu") {
    answer = change([&](TrayIcon& tray) -> Status {
      auto menu = menu_arg(args, resources_, owner);
      if (!menu) return Error{menu.error()};
      tray.menu = *menu;
      return {};
    });
  } else if (command == "set_tooltip" || command == "set_title") {
    const char* key = command == "set_tooltip" ? "tooltip" : "title";
    answer = change([&](TrayIcon& tray) -> Status {
      auto text = args.optional_text(key);
      if (!text) return Error{text.error()};
      (command == "set_tooltip" ? tray.tooltip : tray.title) = *text;
      return {};
    });
  } else if (command == "set_visible" || command == "set_icon_as_template" ||
             command == "set_show_menu_on_left_click") {
    const char* key = command == "set_visible"            ? "visible"
                      : command == "set_icon_as_template" ? "asTemplate"
                                                          : "onLeft";
    answer = change([&](TrayIcon& tray) -> Status {
      auto flag = args.flag(key);
      if (!flag) return Error{flag.error()};
      // A reference to the chosen flag, so the same key-and-field pairing as above selects what is
      // written.
      bool& target = command == "set_visible"            ? tray.visible
                     : command == "set_icon_as_template" ? tray.icon_as_template
                                                         : tray.menu_on_left_click;
      target = *flag;
      return {};
    });
  } else if (command == "set_temp_dir_path") {
    answer = change([&](TrayIcon& tray) -> Status {
      auto path = args.optional_text("path");
      if (!path) return Error{path.error()};
      // Leaving "path" out clears the directory, whereas "new" leaves it unset only when absent.
      tray.temp_dir = *path ? std::optional<std::filesystem::path>(**path) : std::nullopt;
      return {};
    });
  } else if (command == "rect") {
    // The status notifier does not tell where the desktop draws the icon.
    auto tray = resource_arg<TrayIcon>(args, "rid", resources_, owner);
    // Only checks that "rid" names one of the caller's icons; on success the answer is null.
    answer = tray ? Result<json>(json(nullptr)) : Result<json>(Error{tray.error()});
  } else {
    return false;
  }
  settle(call.resolver, answer);
  return true;
}

}  // namespace orvane::shell
