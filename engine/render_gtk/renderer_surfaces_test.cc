// Layout builders under the native renderer build for the width GTK allocates; ink wells show the
// hand over them only while they can be tapped.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <functional>
#include <string>

#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, LayoutBuilderFollowsTheWidthItIsAllocated) {
  double seen = 0;
  embedder_->run(Row({.crossAxisAlignment = CrossAxisAlignment::start,
                      .children = {SizedBox({.width = 40}),
                                   Expanded({.child = LayoutBuilder({.builder = [&seen](BuildContext&, const BoxConstraints& c) {
                                     seen = c.maxWidth;
                                     return Text(c.maxWidth < 560 ? "stacked" : "side by side");
                                   }})})}}));
  struct Case {
    int window;
    const char* shown;
  };
  for (Case c : {Case{640, "side by side"}, Case{599, "stacked"}, Case{600, "side by side"},
                 Case{400, "stacked"}}) {
    gtk_window_resize(GTK_WINDOW(window_), c.window, 300);
    for (int i = 0; i < 10 && gtk_widget_get_allocated_width(window_) != c.window; ++i)
      settleLayout();
    settleLayout();
    ASSERT_EQ(gtk_widget_get_allocated_width(window_), c.window);
    EXPECT_NE(labelWithText(host_, c.shown), nullptr) << c.window;
    EXPECT_DOUBLE_EQ(seen, c.window - 40) << c.window;
  }
}

GdkWindow* inputWindow(GtkWidget* box) {
  for (GList* l = gdk_window_peek_children(gtk_widget_get_window(box)); l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == box) return GDK_WINDOW(l->data);
  }
  return nullptr;
}

TEST_F(RendererTest, AnInkWellShowsTheHandOnlyWhileItCanBeTapped) {
  auto tappable = std::make_shared<ValueNotifier<bool>>(true);
  embedder_->run(ValueListenableBuilder<bool>(
      {.valueListenable = tappable,
       .builder = [](BuildContext&, const bool& on, const Widget&) {
         return InkWell({.onTap = on ? std::function<void()>([] {}) : std::function<void()>(),
                         .child = Text("row")});
       }}));
  settleLayout();
  auto boxes = widgetsOfType(host_, GTK_TYPE_EVENT_BOX);
  ASSERT_EQ(boxes.size(), 1u);
  GdkWindow* window = inputWindow(boxes[0]);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(gdk_window_get_cursor(window), nullptr);
  tappable->setValue(false);
  settleLayout();
  EXPECT_EQ(gdk_window_get_cursor(window), nullptr);
}

// The painted surface has no native widget per primitive: the cursor follows what lies under the
// pointer.
TEST_F(RendererTest, ThePaintedSurfaceShowsTheHandOverWhatTapsAndTheTextBeamOverAField) {
  embedder_.reset();
  g_setenv("BALTRUNE_PAINTED", "1", TRUE);
  embedder_ = std::make_unique<Embedder>(host_);
  g_unsetenv("BALTRUNE_PAINTED");
  ASSERT_TRUE(embedder_->painted());
  embedder_->run(Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .children = {
                             SizedBox({.height = 60,
                                       .child = InkWell({.onTap = [] {}, .child = Text("row")})}),
                             SizedBox({.height = 60, .child = InkWell({.child = Text("plain")})}),
                             SizedBox({.height = 60, .child = TextField({})}),
                             SizedBox({.height = 60,
                                       .child = ElevatedButton(
                                           {.onPressed = [] {}, .child = Text("Save")})}),
                         }}));
  settleLayout();
  // A drawing area of the embedder's own type (it has an accessible tree of its own).
  std::vector<GtkWidget*> surfaces;
  g_autoptr(GList) kids = gtk_container_get_children(GTK_CONTAINER(host_));
  for (GList* k = kids; k; k = k->next)
    if (GTK_IS_DRAWING_AREA(k->data)) surfaces.push_back(GTK_WIDGET(k->data));
  ASSERT_EQ(surfaces.size(), 1u);
  GtkWidget* surface = surfaces[0];
  auto moveTo = [&](double x, double y) {
    GdkEvent* ev = gdk_event_new(GDK_MOTION_NOTIFY);
    ev->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(surface)));
    ev->motion.x = x;
    ev->motion.y = y;
    gtk_widget_event(surface, ev);
    gdk_event_free(ev);
    settle();
  };
  auto cursorName = [&]() -> std::string {
    if (!gdk_window_get_cursor(gtk_widget_get_window(surface))) return "arrow";
    return embedder_->surfaceCursor();
  };
  moveTo(50, 30);
  EXPECT_EQ(cursorName(), "pointer");
  moveTo(50, 90);
  EXPECT_EQ(cursorName(), "arrow");
  moveTo(50, 20);
  EXPECT_EQ(cursorName(), "pointer");
  moveTo(50, 150);
  EXPECT_EQ(cursorName(), "text") << "over a field that edits";
  moveTo(50, 210);
  EXPECT_EQ(cursorName(), "pointer") << "over a button";
}

}  // namespace
}  // namespace ui::render_gtk
