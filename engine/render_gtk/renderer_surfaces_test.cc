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
  // Written by the builder on each run, so it holds the width given to the latest build.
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
  // The fixed box takes 40 of the window: 600 leaves 560, which is not below the limit, while 599
  // leaves 559 and stacks. Neighbouring cases lie on opposite sides of the limit, so each resize
  // has to cause a new build.
  for (Case c : {Case{640, "side by side"}, Case{599, "stacked"}, Case{600, "side by side"},
                 Case{400, "stacked"}}) {
    gtk_window_resize(GTK_WINDOW(window_), c.window, 300);
    for (int i = 0; i < 10 && gtk_widget_get_allocated_width(window_) != c.window; ++i)
      settleLayout();
    // The loop ends as soon as the window has its width, so one more pass lets the builder catch
    // up.
    settleLayout();
    ASSERT_EQ(gtk_widget_get_allocated_width(window_), c.window);
    EXPECT_NE(labelWithText(host_, c.shown), nullptr) << c.window;
    EXPECT_DOUBLE_EQ(seen, c.window - 40) << c.window;
  }
}

// Finds the child GDK window that belongs to the box. A widget without its own window reports its
// parent's, whose children may belong to other widgets, so the owner is compared. The peeked list
// stays GDK's and is not freed.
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
         // An empty function stands for a row that cannot be tapped.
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
  // Asked of the same GDK window as before the rebuild; null means it has no cursor of its own.
  EXPECT_EQ(gdk_window_get_cursor(window), nullptr);
}

}  // namespace
}  // namespace ui::render_gtk
