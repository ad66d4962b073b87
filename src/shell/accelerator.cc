/*
 * Parses a menu shortcut into modifier flags plus an X keysym name, and writes that record back in
 * GTK's accelerator syntax. parse_accelerator splits the text on "+". It treats every part except
 * the last as a modifier through set_modifier and resolves the last part through key_name. Each
 * error message quotes the whole input together with the reason.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace orvane::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Named keys by their lower-case written name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> NAMED_KEYS = {{
    {"enter", "Return"},
    {"return", "Return"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"tab", "Tab"},
    {"space", "space"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"plus", "plus"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"=", "equal"},
    {"-", "minus"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"'", "apostrophe"},
    {"`", "grave"},
    {"\\", "backslash"},
}};

bool key_name(std::string_view written, std::string& out) {
  std::string name = lower(written);
  // A single letter or digit is its own keysym in lower case, so "S" becomes "s".
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    out = name;
    return true;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int number = std::stoi(name.substr(1));
    // Only f1 to f24 are accepted. "f05", "f0" and "f25" are refused, and the named table is not
    // consulted for names of this shape.
    if (number >= 1 && number <= 24 && name[1] != '0') {
      out = "F" + std::to_string(number);
      return true;
    }
    return false;
  }
  for (const auto& [written_name, keysym] : NAMED_KEYS) {
    if (name == written_name) {
      out = std::string(keysym);
      return true;
    }
  }
  return false;
}

bool set_modifier(std::string_view written, Accelerator& out) {
  std::string name = lower(written);
  bool* flag = nullptr;
  // Each group sets a different flag. Repeating a modifier, as in "Ctrl+Control+S", just sets the
  // same flag again.
  if (name == "ctrl" || name == "control" || name == "cmdorctrl" || name == "commandorcontrol") flag = &out.control;
  if (name == "cmd" || name == "command" || name == "super" || name == "meta") flag = &out.super;
  if (name == "alt" || name == "option") flag = &out.alt;
  if (name == "shift") flag = &out.shift;
  if (!flag) return false;
  *flag = true;
  return true;
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto invalid = [&](const std::string& why) {
    return make_error("invalid accelerator `" + std::string(text) + "`: " + why);
  };
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    // Empty parts are kept, so "" gives one empty part and "Ctrl++" gives "Ctrl", "" and "". The
    // plus key must therefore be written "Plus".
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  Accelerator out;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) return invalid("an empty part between two \"+\"");
    if (!set_modifier(parts[i], out)) return invalid("unknown modifier `" + std::string(parts[i]) + "`");
  }
  std::string_view key = parts.back();
  if (key.empty()) return invalid(parts.size() == 1 ? "no key is given" : "the key is missing after the last \"+\"");
  if (!key_name(key, out.key)) {
    // A last part that is itself a modifier, as in "Ctrl+Shift", gets its own message, and out is
    // discarded along with the error.
    if (set_modifier(key, out)) return invalid("the key is missing after the modifiers");
    return invalid("unknown key `" + std::string(key) + "`");
  }
  return out;
}

std::string gtk_accelerator_text(const Accelerator& accelerator) {
  std::string out;
  // The flags are written in a fixed order whatever order the input used, so "Shift+CmdOrCtrl+S"
  // gives "<Control><Shift>s".
  if (accelerator.control) out += "<Control>";
  if (accelerator.super) out += "<Super>";
  if (accelerator.alt) out += "<Alt>";
  if (accelerator.shift) out += "<Shift>";
  return out + accelerator.key;
}

}  // namespace orvane::shell
