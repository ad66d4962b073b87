// The access-control tables of the shell's command groups and of the plugins,
// as compile-time data, and the grants they resolve to. A group's table holds
// an "allow-<command>" and a "deny-<command>" permission per command (with
// "_" written as "-"); its default set is the allow permissions of the
// commands marked `in_default`. The program's own commands are not listed:
// they need no grant.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace orvane::config::acl {

// One command of a group; in_default puts its allow permission in the group's default set, so
// set_as_window_menu in core:menu being true places allow-set-as-window-menu there, beside the
// deny-set-as-window-menu every command also gets.
struct CommandDef {
  std::string_view name;
  bool in_default;
};

// One table; commands views one of the static arrays below. has_default is false only for docshare
// and native-installer, whose commands all have in_default false.
struct GroupDef {
  std::string_view key;
  std::span<const CommandDef> commands;
  bool has_default;
};

// A pair naming one command of one group, the form that grants resolve to.
struct GrantDef {
  std::string_view group;
  std::string_view command;
};

// Eight read-only queries are in the default set; app_show, app_hide and set_app_theme need a
// grant of their own.
inline constexpr CommandDef APP[] = {
    {"version", true},     {"name", true},      {"identifier", true},          {"runtime_version", true},
    {"bundle_kind", true}, {"locale", true},    {"default_window_icon", true}, {"theme", true},
    {"app_show", false},   {"app_hide", false}, {"set_app_theme", false},
};

// All four event commands are in the default set.
inline constexpr CommandDef EVENT[] = {
    {"emit", true},
    {"emit_to", true},
    {"listen", true},
    {"unlisten", true},
};

// All five image commands are in the default set.
inline constexpr CommandDef IMAGE[] = {
    {"new", true}, {"from_bytes", true}, {"from_path", true}, {"rgba", true}, {"size", true},
};

// All 22 menu commands are in the default set, including set_text and set_as_window_menu, which
// the menu benchmark grants one by one.
inline constexpr CommandDef MENU[] = {
    {"new", true},
    {"append", true},
    {"prepend", true},
    {"insert", true},
    {"remove", true},
    {"remove_at", true},
    {"items", true},
    {"get", true},
    {"popup", true},
    {"create_default", true},
    {"set_as_app_menu", true},
    {"set_as_window_menu", true},
    {"set_as_windows_menu", true},
    {"set_as_help_menu", true},
    {"text", true},
    {"set_text", true},
    {"is_enabled", true},
    {"set_enabled", true},
    {"set_accelerator", true},
    {"is_checked", true},
    {"set_checked", true},
    {"set_icon", true},
};

// All eight path commands are in the default set.
inline constexpr CommandDef PATH[] = {
    {"resolve_directory", true}, {"resolve", true}, {"normalize", true}, {"join", true},
    {"dirname", true},           {"extname", true}, {"basename", true},  {"is_absolute", true},
};

// One command, so the default set of core:resources is allow-close alone.
inline constexpr CommandDef RESOURCES[] = {
    {"close", true},
};

// All twelve tray commands are in the default set.
inline constexpr CommandDef TRAY[] = {
    {"new", true},
    {"get_by_id", true},
    {"remove_by_id", true},
    {"set_icon", true},
    {"set_menu", true},
    {"set_tooltip", true},
    {"set_title", true},
    {"set_visible", true},
    {"set_icon_as_template", true},
    {"set_show_menu_on_left_click", true},
    {"set_temp_dir_path", true},
    {"rect", true},
};

// The four queries and devtools toggle are in the default set; creating, closing, resizing and
// zooming webviews are not.
inline constexpr CommandDef WEBVIEW[] = {
    {"get_all_webviews", true},         {"webview_position", true},  {"webview_size", true},
    {"internal_toggle_devtools", true}, {"create_webview", false},   {"webview_close", false},
    {"set_webview_size", false},        {"set_webview_zoom", false},
};

// The 28 queries and internal_toggle_maximize are in the default set; the eleven commands that
// create, close or move the window are not.
inline constexpr CommandDef WINDOW[] = {
    {"get_all_windows", true},
    {"scale_factor", true},
    {"inner_position", true},
    {"outer_position", true},
    {"inner_size", true},
    {"outer_size", true},
    {"is_fullscreen", true},
    {"is_minimized", true},
    {"is_maximized", true},
    {"is_focused", true},
    {"is_decorated", true},
    {"is_resizable", true},
    {"is_maximizable", true},
    {"is_minimizable", true},
    {"is_closable", true},
    {"is_visible", true},
    {"is_enabled", true},
    {"title", true},
    {"current_monitor", true},
    {"primary_monitor", true},
    {"monitor_from_point", true},
    {"available_monitors", true},
    {"cursor_position", true},
    {"theme", true},
    {"is_always_on_top", true},
    {"is_always_on_bottom", true},
    {"is_content_protected", true},
    {"internal_toggle_maximize", true},
    {"create", false},
    {"close", false},
    {"destroy", false},
    {"minimize", false},
    {"maximize", false},
    {"set_title", false},
    {"set_size", false},
    {"set_position", false},
    {"set_fullscreen", false},
    {"set_focus", false},
    {"start_dragging", false},
};

// Neither command is in a default set, and the group has none.
inline constexpr CommandDef DOCSHARE[] = {
    {"print_pdf", false},
    {"share_file", false},
};

// Like docshare: no default set, so each command must be granted by name.
inline constexpr CommandDef NATIVE_INSTALLER[] = {
    {"install_apk", false},
    {"install_status", false},
};

// The only non-core group with a default set, holding all four commands; CORE_DEFAULT does not
// name it.
inline constexpr CommandDef UPDATER[] = {
    {"check", true},
    {"download", true},
    {"install", true},
    {"download_and_install", true},
};

// The core table's only content: its default set, naming these groups'
// default sets as "<group>:default".
inline constexpr std::string_view CORE_KEY = "core";
// One entry per "core:" group of GROUPS, in the same order; adding a core group means raising this
// size and adding its entry.
inline constexpr std::array<std::string_view, 9> CORE_DEFAULT = {
    "core:app:default",       "core:event:default", "core:image:default",   "core:menu:default",   "core:path:default",
    "core:resources:default", "core:tray:default",  "core:webview:default", "core:window:default",
};

// Every table but the core one, in table order after it.
inline constexpr std::array<GroupDef, 12> GROUPS = {{
    {"core:app", APP, true},
    {"core:event", EVENT, true},
    {"core:image", IMAGE, true},
    {"core:menu", MENU, true},
    {"core:path", PATH, true},
    {"core:resources", RESOURCES, true},
    {"core:tray", TRAY, true},
    {"core:webview", WEBVIEW, true},
    {"core:window", WINDOW, true},
    {"docshare", DOCSHARE, false},
    {"native-installer", NATIVE_INSTALLER, false},
    {"updater", UPDATER, true},
}};

// The one capability: the core default set for the windows matching "main".
inline constexpr std::string_view GRANTED_WINDOW_PATTERN = "main";
// Resolves through CORE_DEFAULT to the in_default commands of the nine core groups; docshare,
// native-installer and updater commands stay outside it.
inline constexpr std::string_view GRANTED_PERMISSION = "core:default";

}  // namespace orvane::config::acl
