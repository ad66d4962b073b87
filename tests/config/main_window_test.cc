/*
 * Pins the values that main_window_config returns for the main window. Identity, URL, title, sizes
 * and colour are checked one by one. The boolean switches are checked through a table of member
 * pointers, so a failure names the flag that differs.
 */
#include <gtest/gtest.h>

#include "config/main_window.h"

namespace orvane::config {
namespace {

TEST(MainWindow, Values) {
  const shell::WindowConfig window = main_window_config();
  EXPECT_EQ(window.label, "main");
  EXPECT_FALSE(window.create) << "the set-up step opens the window";
  EXPECT_EQ(window.url, "orvane://localhost/native/setup.html");
  EXPECT_EQ(window.title, "Orvane");
  EXPECT_EQ(window.inner_size.width, 1440);
  EXPECT_EQ(window.inner_size.height, 900);
  // ASSERT, not EXPECT: the next lines dereference min_inner_size, which is undefined if it is
  // empty, so the test has to stop here.
  ASSERT_TRUE(window.min_inner_size.has_value());
  EXPECT_EQ(window.min_inner_size->width, 1024);
  EXPECT_EQ(window.min_inner_size->height, 700);
  // An absent maximum size and an absent position are checked as absent, not as zero, so a default
  // of 0 would fail here.
  EXPECT_FALSE(window.max_inner_size.has_value());
  EXPECT_FALSE(window.x.has_value());
  EXPECT_FALSE(window.y.has_value());
  EXPECT_TRUE(window.center);
  // Same reason as for min_inner_size: the channel reads below need the optional to be set. An
  // alpha of 255 is the top of an 8-bit channel.
  ASSERT_TRUE(window.background_color.has_value());
  EXPECT_EQ(window.background_color->r, 6);
  EXPECT_EQ(window.background_color->g, 26);
  EXPECT_EQ(window.background_color->b, 58);
  EXPECT_EQ(window.background_color->a, 255);
}

// One row of the flag table: the name printed on failure, a pointer to the bool member to read,
// and the value that member must hold.
struct Flag {
  const char* name;
  bool shell::WindowConfig::*member;
  bool expected;
};

TEST(MainWindow, SwitchedFlags) {
  const Flag flags[] = {
      {"resizable", &shell::WindowConfig::resizable, true},
      {"maximizable", &shell::WindowConfig::maximizable, true},
      {"minimizable", &shell::WindowConfig::minimizable, true},
      {"closable", &shell::WindowConfig::closable, true},
      {"decorations", &shell::WindowConfig::decorations, true},
      {"visible", &shell::WindowConfig::visible, true},
      {"focus", &shell::WindowConfig::focus, true},
      {"focusable", &shell::WindowConfig::focusable, true},
      {"shadow", &shell::WindowConfig::shadow, true},
      {"drag_drop_enabled", &shell::WindowConfig::drag_drop_enabled, true},
      {"autofill", &shell::WindowConfig::autofill, true},
      {"link_preview", &shell::WindowConfig::link_preview, true},
      {"fullscreen", &shell::WindowConfig::fullscreen, false},
      {"maximized", &shell::WindowConfig::maximized, false},
      {"transparent", &shell::WindowConfig::transparent, false},
      {"always_on_top", &shell::WindowConfig::always_on_top, false},
      {"always_on_bottom", &shell::WindowConfig::always_on_bottom, false},
      {"visible_on_all_workspaces", &shell::WindowConfig::visible_on_all_workspaces, false},
      {"content_protected", &shell::WindowConfig::content_protected, false},
      {"skip_taskbar", &shell::WindowConfig::skip_taskbar, false},
      {"incognito", &shell::WindowConfig::incognito, false},
      {"zoom_hotkeys_enabled", &shell::WindowConfig::zoom_hotkeys_enabled, false},
      {"browser_extensions_enabled", &shell::WindowConfig::browser_extensions_enabled, false},
      {"use_https_scheme", &shell::WindowConfig::use_https_scheme, false},
      {"javascript_disabled", &shell::WindowConfig::javascript_disabled, false},
  };
  const shell::WindowConfig window = main_window_config();
  // window.*flag.member reads whichever member the pointer names on this config. Streaming
  // flag.name labels the failure, because every iteration reports from the same source line.
  for (const auto& flag : flags) EXPECT_EQ(window.*flag.member, flag.expected) << flag.name;
}

}  // namespace
}  // namespace orvane::config
