// Scroll views and lazy lists, and the scroll controllers they follow.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, LazyListScrollsThroughAllItsRows) {
  auto controller = ScrollController::create();
  embedder_->run(ListViewBuilder(
      {.controller = controller,
       .itemCount = 1000,
       .itemBuilder =
           [](BuildContext&, int i) {
             return SizedBox({.height = 56.0, .child = Text("row " + std::to_string(i))});
           },
       .itemExtent = 56}));
  GtkWidget* scrolled = nullptr;
  for (int i = 0; i < 50 && !scrolled; ++i) {
    settle();
    auto all = widgetsOfType(host_, GTK_TYPE_SCROLLED_WINDOW);
    if (!all.empty() && gtk_widget_get_allocated_height(all[0]) > 1) scrolled = all[0];
  }
  ASSERT_NE(scrolled, nullptr);
  EXPECT_NE(labelWithText(host_, "row 0"), nullptr);
  EXPECT_EQ(labelWithText(host_, "row 500"), nullptr);  // not built until in view
  GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  for (int i = 0; i < 50 && gtk_adjustment_get_upper(adj) < 50000; ++i) settle();
  EXPECT_GE(gtk_adjustment_get_upper(adj), 1000 * 56.0);  // the whole list's length

  gtk_adjustment_set_value(adj, 500 * 56.0);
  settle();
  EXPECT_NEAR(controller->offset(), 500 * 56.0, 1);
  EXPECT_NE(labelWithText(host_, "row 500"), nullptr);
  EXPECT_EQ(labelWithText(host_, "row 0"), nullptr);

  controller->jumpTo(10 * 56.0);  // the app scrolls: the window follows
  settle();
  EXPECT_NEAR(gtk_adjustment_get_value(adj), 10 * 56.0, 1);
  EXPECT_NE(labelWithText(host_, "row 10"), nullptr);
}

// A horizontal strip in a start-aligned column: it is as wide as its content lets it be, and its
// controller and the native view follow each other both ways.
TEST_F(RendererTest, ScrollViewAndItsControllerFollowEachOther) {
  auto controller = ScrollController::create();
  std::vector<Widget> tabs;
  for (int i = 0; i < 12; ++i)
    tabs.push_back(SizedBox({.width = 100.0, .child = Text("tab " + std::to_string(i))}));
  embedder_->run(
      Column({.crossAxisAlignment = CrossAxisAlignment::start,
              .children = {SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                                  .controller = controller,
                                                  .child = Row({.children = std::move(tabs)})})}}));
  settleLayout();
  GtkWidget* scrolled = only(GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(scrolled, nullptr);
  EXPECT_GE(gtk_widget_get_allocated_width(scrolled), 390) << "squeezed to its minimum";
  GtkAdjustment* adj = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scrolled));
  EXPECT_NEAR(controller->maxScrollExtent(),
              gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj), 1);
  EXPECT_GE(controller->maxScrollExtent(), 700);

  controller->jumpTo(300);  // outside a frame, as an animation's tick is
  EXPECT_NEAR(gtk_adjustment_get_value(adj), 300, 1);
  gtk_adjustment_set_value(adj, 120);  // the user scrolls
  settle();
  EXPECT_NEAR(controller->offset(), 120, 1);
  EXPECT_NEAR(gtk_adjustment_get_value(adj), 120, 1) << "an echo moved it back";
}

}  // namespace
}  // namespace ui::render_gtk
