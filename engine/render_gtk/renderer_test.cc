// The renderer on a real GTK window under the test X server: native widgets kept across
// rebuilds and released with their primitives, kinds it does not map, keys, the window's size and
// the themes.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <glib/gstdio.h>

#include <string>

#include "engine/core/focus_widgets.h"
#include "engine/core/semantics.h"
#include "engine/core/theme.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

// This test does not use the fixture, so it starts GTK itself. The checking form of the call
// returns false when no display can be opened, where gtk_init would end the whole program.
TEST(OffscreenCaptureTest, SavesTheDrawnWindow) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  g_autofree gchar* dir = g_dir_make_tmp("capture-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string path = std::string(dir) + "/shot.png";
  auto shot = ui::testing::capture(
      Row({.children = {Expanded({.child = Container({.color = Color(0xffcc0000)})}),
                        Expanded({.child = Container({.color = Color(0xff0000cc)})})}}),
      path, {200, 100});
  EXPECT_EQ(shot.width, 200);
  EXPECT_EQ(shot.height, 100);
  // The red and blue halves need at least two colours, while a blank picture would have only one.
  EXPECT_GE(shot.colours, 2u);
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  // The file goes first, because g_rmdir removes only an empty directory.
  g_remove(path.c_str());
  g_rmdir(dir);
}

TEST_F(RendererTest, RebuildsUpdateTheSameNativeWidgets) {
  Screen& screen = showCounter();
  GtkWidget* label = labelWithText(host_, "count 0");
  ASSERT_NE(label, nullptr);
  GtkWidget* entry = only(GTK_TYPE_ENTRY);
  GtkWidget* button = only(GTK_TYPE_BUTTON);
  ASSERT_TRUE(entry && button);
  // Focus and cursor position live in the native entry, so they show whether it survived the
  // rebuild: a replacement would have neither. The position is set after the focus, as taking
  // focus may select the text and move the cursor.
  gtk_widget_grab_focus(entry);
  gtk_editable_set_position(GTK_EDITABLE(entry), 2);

  // Emits the button's signal directly, so no pointer or X event is involved.
  gtk_button_clicked(GTK_BUTTON(button));
  settle();
  EXPECT_EQ(screen.presses, 1);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "count 1");  // same label, new text
  EXPECT_EQ(only(GTK_TYPE_ENTRY), entry);
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), entry);
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)), 2);
  EXPECT_EQ(labelWithText(host_, "even"), nullptr);  // a removed primitive leaves the window

  // The second press makes the count 2, so the label removed at 1 has to be built again.
  gtk_button_clicked(GTK_BUTTON(button));
  settle();
  EXPECT_NE(labelWithText(host_, "even"), nullptr);
}

TEST_F(RendererTest, ANewRootWidgetDestroysTheOldTreesWidgets) {
  embedder_->run(Column({.children = {Text("old")}}));
  settle();
  GtkWidget* old = labelWithText(host_, "old");
  ASSERT_NE(old, nullptr);
  bool destroyed = false;
  // The plus sign turns the lambda, which captures nothing, into the plain function pointer that
  // GLib expects.
  auto onFinalized = +[](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; };
  // A weak reference does not keep the label alive; it only has the callback run when the label is
  // disposed of. That makes it fit to show whether anything else still holds on to it.
  g_object_weak_ref(G_OBJECT(old), onFinalized, &destroyed);
  embedder_->run(Column({.children = {Text("new")}}));
  settle();
  EXPECT_NE(labelWithText(host_, "new"), nullptr);
  EXPECT_TRUE(destroyed) << "the renderer still holds the old label";
  // The flag is a local variable. If the label outlives the test, the callback must be taken off,
  // or it would later write to a variable that no longer exists.
  if (!destroyed) g_object_weak_unref(G_OBJECT(old), onFinalized, &destroyed);
}

// A primitive of a kind the renderer has no native widget for. Its kind is what the fallback label
// puts in brackets, here "[Sparkles]".
struct UnknownProps {
  static constexpr const char* kind = "Sparkles";
};

TEST_F(RendererTest, UnmappedPrimitiveShowsItsKindAndItsChildren) {
  embedder_->run(makePrimitive(UnknownProps{}, {Text("inside")}));
  settle();
  EXPECT_NE(labelWithText(host_, "[Sparkles]"), nullptr);
  EXPECT_NE(labelWithText(host_, "inside"), nullptr);
}

TEST_F(RendererTest, SemanticsNameTheirBoxForAssistiveTechnology) {
  auto show = [&](SemanticsProps semantics) {
    embedder_->run(Semantics({.semantics = std::move(semantics), .child = Text("x")}));
    settle();
    auto* label = labelWithText(host_, "x");
    GtkWidget* box = label ? gtk_widget_get_parent(label) : nullptr;
    // Climbs from the label to the nearest box with an accessible name, stopping at the host's
    // direct child. If no box has a name, that outermost one is returned and the name check fails
    // on it; a missing label gives null.
    while (box && gtk_widget_get_parent(box) != host_ &&
           !atk_object_get_name(gtk_widget_get_accessible(box)))
      box = gtk_widget_get_parent(box);
    return box ? gtk_widget_get_accessible(box) : nullptr;
  };
  AtkObject* a = show({.label = "Delete step", .hint = "Removes it from the list", .button = true});
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(atk_object_get_name(a), "Delete step");
  EXPECT_STREQ(atk_object_get_description(a), "Removes it from the list");
  EXPECT_EQ(atk_object_get_role(a), ATK_ROLE_PUSH_BUTTON);
  // A rebuild with another label renames the same box.
  a = show({.label = "Checklist", .header = true});
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(atk_object_get_name(a), "Checklist");
  EXPECT_EQ(atk_object_get_role(a), ATK_ROLE_HEADING);
}

TEST_F(RendererTest, UnhandledKeysReachTheEnginesShortcuts) {
  int saves = 0;
  embedder_->run(
      CallbackShortcuts({.bindings = {{.activator = {.key = LogicalKey::keyS, .control = true},
                                       .action = [&] { ++saves; }}},
                         .child = Focus({.autofocus = true, .child = Text("document")})}));
  settle();
  struct Case {
    guint keyval;
    GdkModifierType state;
    // A running total over the cases, not the saves of one case: the second and third must leave
    // it at 1, and the fourth brings it to 2.
    int savesAfter;
  };
  const Case cases[] = {
      {GDK_KEY_s, GDK_CONTROL_MASK, 1},
      {GDK_KEY_s, GdkModifierType(0), 1},                                  // no control
      {GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), 1},  // extra shift
      {GDK_KEY_S, GDK_CONTROL_MASK, 2},  // caps lock gives the upper-case keyval
  };
  for (const auto& c : cases) {
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event also drops a reference to its window, so the event is given one of its
    // own. Without it, each event would take away a reference that belongs to the window's owner.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    ev->key.keyval = c.keyval;
    ev->key.state = c.state;
    // Hands the event straight to the host widget, so the test does not depend on which window has
    // the X server's keyboard focus.
    gtk_widget_event(host_, ev);
    gdk_event_free(ev);
    settle();
    EXPECT_EQ(saves, c.savesAfter) << gdk_keyval_name(c.keyval) << " " << c.state;
  }
}

// A part of a tile's slot that goes away must leave the slot's own list too: the next sync reads
// every widget on it. Freed memory is overwritten (see the fixture), so reading one makes GTK
// complain.
TEST_F(RendererTest, APartThatLeavesAListTileLeavesItsSlot) {
  int complaints = 0;
  // Counts GTK's warnings and critical messages instead of letting them go to the default handler.
  // Only the "Gtk" log domain is covered.
  guint handler = g_log_set_handler(
      "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
      +[](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &complaints);
  bool withSubtitle = true;
  StateSetter set;
  embedder_->run(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    // Keeps the setter beyond the build, so that the test can change the state from outside the
    // builder.
    set = s;
    return ListTile(
        {.title = Text("Title"), .subtitle = withSubtitle ? Text("Subtitle") : nullptr});
  }}));
  settle();
  ASSERT_NE(labelWithText(host_, "Subtitle"), nullptr);
  // Taken away, put back and taken away again, so the slot is synced after a removal as well as
  // after an insertion.
  for (bool shown : {false, true, false}) {
    set([&] { withSubtitle = shown; });
    settle();
    EXPECT_EQ(labelWithText(host_, "Subtitle") != nullptr, shown);
    EXPECT_NE(labelWithText(host_, "Title"), nullptr);
  }
  // The handler holds the address of a local counter, so it must be gone before the test returns.
  g_log_remove_handler("Gtk", handler);
  EXPECT_EQ(complaints, 0);
}

TEST_F(RendererTest, WindowSizeReachesTheTree) {
  gtk_window_resize(GTK_WINDOW(window_), 640, 480);
  // The new size arrives through the main loop. Up to 50 rounds, each with a sleep of 10 ms, give
  // it at least half a second before the comparison below fails.
  for (int i = 0; i < 50 && embedder_->binding().metrics().size.width != 640; ++i) {
    g_usleep(10000);
    settle();
  }
  EXPECT_EQ(embedder_->binding().metrics().size, (Size{640, 480}));
}

TEST_F(RendererTest, DesktopDarkPreferenceReachesTheTree) {
  GtkSettings* settings = gtk_settings_get_default();
  // Dark comes first and light last, so the setting, which the whole process shares, is off again
  // at the end.
  for (bool dark : {true, false}) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    settle();
    EXPECT_EQ(embedder_->binding().metrics().platformBrightness,
              dark ? Brightness::dark : Brightness::light);
  }
}

TEST_F(RendererTest, TheDesktopsAnimationSettingReachesTheTree) {
  GtkSettings* settings = gtk_settings_get_default();
  // A gboolean is as large as an int, and g_object_get writes that many bytes through the pointer;
  // a C++ bool would be too small.
  gboolean before = TRUE;
  g_object_get(settings, "gtk-enable-animations", &before, nullptr);
  for (bool enabled : {true, false}) {
    g_object_set(settings, "gtk-enable-animations", enabled, nullptr);
    settle();
    EXPECT_EQ(embedder_->binding().metrics().disableAnimations, !enabled);
  }
  // The setting is shared by the whole process, so the value found at the start is put back for
  // the tests that follow.
  g_object_set(settings, "gtk-enable-animations", before, nullptr);
  settle();
}

// The same as 0..255 luminance.
double luminanceAt(GtkWidget* window, GtkWidget* widget, int x, int y) {
  std::uint32_t pixel = drawnAt(window, widget, x, y);
  // The weights add up to 1, so white gives 255 and black 0. Pure red, 0xff0000, gives 0.299 *
  // 255, about 76.
  return 0.299 * ((pixel >> 16) & 0xff) + 0.587 * ((pixel >> 8) & 0xff) + 0.114 * (pixel & 0xff);
}

TEST_F(RendererTest, TheThemesBrightnessPaintsTheWindowAndTheNativeWidgets) {
  GtkSettings* settings = gtk_settings_get_default();
  struct Case {
    bool desktopDark;
    ThemeData theme;
    bool scaffold;
  };
  const Case cases[] = {
      {false, ThemeData::dark(), true},  {false, ThemeData::light(), true},
      {false, ThemeData::dark(), false},  // no scaffold: the host itself shows the theme
      {true, ThemeData::light(), true},   // the app's light theme on a dark desktop
      {true, ThemeData::dark(), true},
  };
  for (const auto& c : cases) {
    bool dark = c.theme.brightness == Brightness::dark;
    SCOPED_TRACE(std::string(c.desktopDark ? "dark desktop, " : "light desktop, ") +
                 (dark ? "dark" : "light") + (c.scaffold ? " scaffold" : " bare"));
    g_object_set(settings, "gtk-application-prefer-dark-theme", c.desktopDark, nullptr);
    Widget content = Column({.children = {TextField({}), Text("below")}});
    // The bare tree is only 200 wide and sits at the top left, so the pixel sampled near the
    // host's bottom right corner shows the host and not the content.
    embedder_->run(Theme(
        {.data = c.theme,
         .child = c.scaffold ? Scaffold({.body = content})
                             : Align({.alignment = Alignments::topLeft,
                                      .child = SizedBox({.width = 200.0, .child = content})})}));
    settleLayout();
    GtkWidget* entry = only(GTK_TYPE_ENTRY);
    ASSERT_NE(entry, nullptr);
    double background = luminanceAt(window_, host_, gtk_widget_get_allocated_width(host_) - 5,
                                    gtk_widget_get_allocated_height(host_) - 5);
    // The field is empty and is sampled near its right end at mid height, away from the cursor at
    // its start.
    double field = luminanceAt(window_, entry, gtk_widget_get_allocated_width(entry) - 8,
                               gtk_widget_get_allocated_height(entry) / 2);
    // The limits lie far apart, so an in-between grey, such as a background of 150, fails under
    // either theme.
    if (dark) {
      EXPECT_LT(background, 80);
      EXPECT_LT(field, 100);
    } else {
      EXPECT_GT(background, 200);
      EXPECT_GT(field, 200);
    }
    // The desktop's preference is left alone and still reaches the tree as the desktop's.
    gboolean preferDark = !c.desktopDark;
    // The variable starts as the opposite of the expected value, so a read that wrote nothing
    // would fail the check.
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, nullptr);
    EXPECT_EQ(bool(preferDark), c.desktopDark);
    EXPECT_EQ(embedder_->binding().metrics().platformBrightness,
              c.desktopDark ? Brightness::dark : Brightness::light);
  }
  // The last case leaves the dark preference on, so it is switched off for the tests that follow.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

}  // namespace
}  // namespace ui::render_gtk
