// Keyboard shortcuts of menu items, written as the page gives them:
// modifiers and one key joined by "+", e.g. "CmdOrCtrl+Shift+S". Modifiers
// (any case): Ctrl, Control, CmdOrCtrl, CommandOrControl (the Control key
// here); Cmd, Command, Super, Meta (the Super key); Alt, Option; Shift. Keys:
// a letter or digit, F1 to F24, named keys (Enter, Escape, Tab, Space,
// Backspace, Delete, Insert, Home, End, PageUp, PageDown, Up, Down, Left,
// Right, Plus) and the punctuation keys , . / ; = - [ ] ' ` and \.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::shell {

struct Accelerator {
  bool control = false;
  bool super = false;
  bool alt = false;
  bool shift = false;
  std::string key;  // the key's X keysym name, e.g. "s", "F5", "Page_Up", "comma"
};

Result<Accelerator> parse_accelerator(std::string_view text);

// The form GTK's accelerator parser reads, e.g. "<Control><Shift>s".
std::string gtk_accelerator_text(const Accelerator& accelerator);

}  // namespace orvane::shell
