// The painted window under the test X server: text typed through the input method (a pre-edit
// shown at the caret, then committed), and editing keys handled by the engine.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render_gtk/embedder.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

class PaintedHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simple input method is on every desktop: Ctrl+Shift+U starts a code point in hex.
    setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
    setenv("BALTRUNE_PAINTED", "1", 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    host_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), host_);
    embedder_ = std::make_unique<Embedder>(host_);
    unsetenv("BALTRUNE_PAINTED");
    gtk_widget_show_all(window_);
    settle();
  }
  void TearDown() override {
    embedder_.reset();
    if (window_) gtk_widget_destroy(window_);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  void settle() {
    for (int i = 0; i < 10; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      if (embedder_->binding().hasScheduledFrame()) embedder_->drawFrameNow();
      g_usleep(2000);
    }
  }
  void press(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    send(GDK_KEY_PRESS, keyval, state);
    send(GDK_KEY_RELEASE, keyval, state);
  }
  void send(GdkEventType type, guint keyval, GdkModifierType state) {
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0)
      ev->key.hardware_keycode = guint16(keys[0].keycode);
    g_free(keys);
    gtk_widget_event(host_, ev);
    gdk_event_free(ev);
    settle();
  }
  const EditableTextProps* field() {
    const EditableTextProps* found = nullptr;
    visitTree(*embedder_->binding().rootElement(), [&](Element& e) {
      if (auto* r = dynamic_cast<RenderElement*>(&e))
        if (auto* p = r->propsAs<EditableTextProps>()) found = p;
    });
    return found;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* host_ = nullptr;
  std::unique_ptr<Embedder> embedder_;
};

TEST_F(PaintedHostTest, TypingGoesThroughTheInputMethodWithItsPreEditAtTheCaret) {
  ASSERT_TRUE(embedder_->painted());
  ASSERT_NE(embedder_->inputMethod(), nullptr);
  auto text = TextEditingController::create();
  auto focus = FocusNode::create();
  embedder_->run(App({.home = Scaffold({.body = TextField({.controller = text, .focusNode = focus})})}));
  settle();
  focus->requestFocus();
  settle();

  for (guint k : {GDK_KEY_c, GDK_KEY_a, GDK_KEY_f}) press(k);
  EXPECT_EQ(text->text(), "caf");

  // Ctrl+Shift+U, then the code point: the input method shows what is being composed.
  const auto held = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  send(GDK_KEY_PRESS, GDK_KEY_Control_L, GdkModifierType(0));
  send(GDK_KEY_PRESS, GDK_KEY_Shift_L, GDK_CONTROL_MASK);
  press(GDK_KEY_U, held);
  send(GDK_KEY_RELEASE, GDK_KEY_Shift_L, held);
  send(GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK);
  press(GDK_KEY_e);
  press(GDK_KEY_9);
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->composing, "ue9");
  EXPECT_EQ(text->text(), "caf") << "nothing is in the text before the commit";

  press(GDK_KEY_space);
  EXPECT_EQ(text->text(), "café");
  EXPECT_EQ(field()->composing, "");

  // Keys the input method leaves alone edit the text in the engine.
  press(GDK_KEY_Left);
  press(GDK_KEY_BackSpace);
  EXPECT_EQ(text->text(), "caé");
  EXPECT_EQ(text->selection(), TextSelection::collapsed(2));
}

TEST_F(PaintedHostTest, TheWheelScrollsTheViewUnderThePointerOverBlankSpaceToo) {
  auto controller = std::make_shared<ScrollController>();
  std::vector<Widget> rows;
  for (int i = 0; i < 60; ++i)
    rows.push_back(Padding({.padding = EdgeInsets::all(8), .child = Text("Row " + std::to_string(i))}));
  embedder_->run(App({.home = Scaffold({.body = SingleChildScrollView(
                                            {.controller = controller,
                                             .child = Column({.children = std::move(rows)})})})}));
  settle();
  GtkWidget* surface = nullptr;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(host_));
  for (GList* c = children; c; c = c->next)
    if (GTK_IS_DRAWING_AREA(c->data)) surface = GTK_WIDGET(c->data);
  ASSERT_NE(surface, nullptr);
  // Two notches down, at the right edge of the window where no row has text.
  for (int notch = 0; notch < 2; ++notch) {
    GdkEvent* ev = gdk_event_new(GDK_SCROLL);
    ev->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(surface)));
    ev->scroll.direction = GDK_SCROLL_DOWN;
    ev->scroll.x = 390;
    ev->scroll.y = 150;
    ev->scroll.time = GDK_CURRENT_TIME;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(surface, ev);
    gdk_event_free(ev);
    EXPECT_TRUE(embedder_->binding().hasScheduledFrame()) << "the moved view is drawn again";
    settle();
  }
  EXPECT_GT(controller->offset(), 0);
}

}  // namespace
}  // namespace ui::render_gtk
