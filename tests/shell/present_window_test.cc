// GTK on a display of the test's own (Xvfb), in this process, with a window
// that another X client destroyed before GDK read of it: presenting it does
// nothing, and X errors about it do not end the program.
#include <chrono>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "e2e/display.h"
#include "e2e/wait_until.h"
#include "shell/gtk/compat.h"

// Last: Xlib's macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace {

using namespace std::chrono_literals;

class PresentWindow : public ::testing::Test {
 protected:
  // One display for the suite: GTK keeps the connection it opened first.
  static void SetUpTestSuite() {
    auto display = orvane::e2e::VirtualDisplay::start();
    ASSERT_TRUE(display.ok()) << display.error();
    display_.emplace(std::move(display.value()));
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void SetUp() override { ASSERT_TRUE(display_.has_value()); }

  // A shown window, once the X server has mapped it; kept alive by a
  // reference of the test's own after GTK destroys it.
  GtkWidget* shown_window() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref(window);
    gtk_widget_show(window);
    const bool mapped = orvane::e2e::wait_until(
        [&] {
          while (gtk_events_pending()) gtk_main_iteration();
          return gtk_widget_get_mapped(window);
        },
        20s, 10ms);
    EXPECT_TRUE(mapped);
    return window;
  }

  // As `xdotool windowclose` does, from a connection of its own; GTK runs
  // no event in between, so GDK still takes the window for alive.
  static void destroy_from_another_client(Window id) {
    Display* other = XOpenDisplay(display_->name().c_str());
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, id);
    XSync(other, False);
    XCloseDisplay(other);
  }

  static std::optional<orvane::e2e::VirtualDisplay> display_;
};

std::optional<orvane::e2e::VirtualDisplay> PresentWindow::display_;

TEST_F(PresentWindow, WindowDestroyedByAnotherClientIsNotPresented) {
  GtkWidget* live = shown_window();
  EXPECT_TRUE(orvane::shell::gtk_compat::present(GTK_WINDOW(live)));

  GtkWidget* doomed = shown_window();
  bool destroyed = false;
  g_signal_connect(doomed, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  destroy_from_another_client(GDK_WINDOW_XID(gtk_widget_get_window(doomed)));
  EXPECT_FALSE(orvane::shell::gtk_compat::present(GTK_WINDOW(doomed)));
  EXPECT_FALSE(orvane::shell::gtk_compat::present(GTK_WINDOW(doomed))) << "a second time alike";

  // GTK hears of the destruction and goes on; the other window still presents.
  ASSERT_TRUE(orvane::e2e::wait_until(
      [&] {
        while (gtk_events_pending()) gtk_main_iteration();
        return destroyed;
      },
      20s, 10ms));
  EXPECT_FALSE(orvane::shell::gtk_compat::present(GTK_WINDOW(doomed)));
  EXPECT_TRUE(orvane::shell::gtk_compat::present(GTK_WINDOW(live)));
  gtk_widget_destroy(live);
  g_object_unref(live);
  g_object_unref(doomed);
}

TEST_F(PresentWindow, XErrorsAboutAVanishedWindowDoNotEndTheProgram) {
  orvane::shell::gtk_compat::survive_vanished_windows();
  GtkWidget* doomed = shown_window();
  GdkWindow* gdk_window = gtk_widget_get_window(doomed);
  destroy_from_another_client(GDK_WINDOW_XID(gdk_window));

  // GTK asks where the pointer is over the window, as it does while it handles the window's events.
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_window_get_device_position(gdk_window, pointer, &x, &y, nullptr);
  XSync(GDK_DISPLAY_XDISPLAY(display), False);

  // Errors about a window that was never the program's are still GDK's to judge.
  Display* other = XOpenDisplay(display_->name().c_str());
  ASSERT_NE(other, nullptr);
  const Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(other, foreign);
  XSync(other, False);
  XCloseDisplay(other);
  gdk_x11_display_error_trap_push(display);
  const unsigned char byte = 'a';
  XChangeProperty(GDK_DISPLAY_XDISPLAY(display), foreign, XA_STRING, XA_STRING, 8, PropModeReplace, &byte, 1);
  EXPECT_EQ(gdk_x11_display_error_trap_pop(display), BadWindow);
  g_object_unref(doomed);
}

}  // namespace
