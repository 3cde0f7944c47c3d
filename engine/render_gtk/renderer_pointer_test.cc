// Clicks made by the X server's pointer, on a display of this program's own, so that no other
// test's window lies under the places it clicks.
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <any>
#include <cstdio>
#include <string>

#include "engine/render_gtk/renderer_test_fixture.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

class RealPointerTest : public RendererTest {
 protected:
  // Before GTK opens its display: Xvfb picks a free display and writes its number.
  static void SetUpTestSuite() {
    const char* argv[] = {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24",
                          "-nolisten", "tcp", nullptr};
    gint out = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                  nullptr, &server_, nullptr, &out, nullptr, &error)) {
      g_clear_error(&error);
      return;
    }
    std::string number;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') number += c;
    close(out);
    if (!number.empty()) g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
  }
  static void TearDownTestSuite() {
    if (server_ > 0) kill(server_, SIGTERM);
    g_spawn_close_pid(server_);
  }

  // Moves the pointer over (x, y) of the window and clicks the first button there.
  bool click(int x, int y) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_), &ox, &oy);
    const std::string cmd = "xdotool mousemove --sync " + std::to_string(ox + x) + " " +
                            std::to_string(oy + y) + " click 1";
    gint status = -1;
    if (!g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, nullptr)) return false;
    return g_spawn_check_wait_status(status, nullptr);
  }

  static inline GPid server_ = 0;
};

}  // namespace
}  // namespace ui::render_gtk

namespace ui::render_gtk {
namespace {

// A click through the X server, picked by GDK as a user's would be, on the dimmed page beside a modal sheet or
// dialog closes it; one on the sheet or dialog itself does not.
TEST_F(RealPointerTest, AClickBesideAModalSheetOrDialogClosesItAndOneOnItDoesNot) {
  enum class Shown { sheet, scrollControlledSheet, dialog };
  struct Case {
    const char* name;
    Shown shown;
    bool onIt;
  };
  const Case cases[] = {
      {"sheet, above it", Shown::sheet, false},
      {"sheet, on its blank part", Shown::sheet, true},
      {"scroll-controlled sheet, above it", Shown::scrollControlledSheet, false},
      {"scroll-controlled sheet, on its blank part", Shown::scrollControlledSheet, true},
      {"dialog, beside it", Shown::dialog, false},
      {"dialog, on its blank part", Shown::dialog, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runPlainPage();
    settleLayout();
    ASSERT_NE(page_, nullptr);
    WidgetBuilder blank = [](BuildContext&) -> Widget {
      return SizedBox({.height = 120, .child = Text("sheet")});
    };
    base::Future<std::any> closed =
        c.shown == Shown::dialog
            ? showDialogAny(*page_, {.builder = [](BuildContext&) -> Widget {
                                      return AlertDialog(
                                          {.content = SizedBox({.width = 200, .height = 120})});
                                    }})
            : showModalBottomSheetAny(
                  *page_, {.builder = blank,
                          .isScrollControlled = c.shown == Shown::scrollControlledSheet});
    settleLayout();
    const int width = gtk_widget_get_allocated_width(window_);
    const int height = gtk_widget_get_allocated_height(window_);
    int x = width / 2, y = 20;
    if (c.onIt) y = c.shown == Shown::dialog ? height / 2 : height - 40;
    ASSERT_TRUE(click(x, y));
    settleLayout();
    EXPECT_EQ(closed.isReady(), !c.onIt);
  }
}

}  // namespace
}  // namespace ui::render_gtk
