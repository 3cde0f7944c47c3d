// Page views placing their pages natively, tab bars sizing their tabs, and scrolling a widget into
// view in scrolled windows.
#include <string>
#include <vector>

#include "engine/core/default_tab_controller.h"
#include "engine/render_gtk/renderer_test_fixture.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

// Where w sits in `in`, or none when it is not shown there.
std::optional<std::pair<int, int>> placeIn(GtkWidget* w, GtkWidget* in) {
  int x = 0, y = 0;
  // The null check comes first, so a failed label lookup can be passed in directly.
  // gtk_widget_is_visible also asks the ancestors, so a label in a hidden page counts as not
  // shown.
  if (!w || !gtk_widget_is_visible(w) || !gtk_widget_translate_coordinates(w, in, 0, 0, &x, &y))
    return std::nullopt;
  return std::pair{x, y};
}

TEST_F(RendererTest, PageViewPlacesItsPagesAroundThePageShown) {
  auto controller = PageController::create();
  std::vector<Widget> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(Center(Text("page " + std::to_string(i))));
  embedder_->run(PageView({.controller = controller, .children = pages}));
  settleLayout();
  GtkWidget* view = host_;
  const int width = gtk_widget_get_allocated_width(host_);
  // The controller learns its extent from the layout, so this holds only once that has settled.
  EXPECT_NEAR(controller->viewportExtent(), width, 1);

  // A label's centre, in the window's host.
  auto centre = [&](const std::string& text) -> std::optional<std::pair<int, int>> {
    GtkWidget* label = labelWithText(host_, text);
    auto at = placeIn(label, view);
    // Returns before the label is measured, as it may be null here.
    if (!at) return std::nullopt;
    return std::pair{at->first + gtk_widget_get_allocated_width(label) / 2,
                     at->second + gtk_widget_get_allocated_height(label) / 2};
  };
  auto first = centre("page 0");
  ASSERT_TRUE(first);
  EXPECT_NEAR(first->first, width / 2, 2);
  EXPECT_NEAR(first->second, gtk_widget_get_allocated_height(host_) / 2, 2)
      << "centred in the page";

  // Halfway between two pages. Page i has its centre at (i + 0.5 - page) * width, so page 0 is
  // centred on the left edge at 0 and page 1 on the right edge at width.
  controller->setPage(0.5);
  settleLayout();
  EXPECT_NEAR(centre("page 0")->first, 0, 2);
  EXPECT_NEAR(centre("page 1")->first, width, 2);

  // Page 0 is now two widths away from the page shown, so its label is expected to be gone
  // altogether and not merely moved.
  controller->jumpToPage(2);
  settleLayout();
  EXPECT_NEAR(centre("page 2")->first, width / 2, 2);
  EXPECT_EQ(labelWithText(host_, "page 0"), nullptr) << "dropped once out of view";
}

// A tab view's pages fill it, so what they centre sits in its middle.
TEST_F(RendererTest, TabBarViewPagesFillTheView) {
  auto tabs = std::make_shared<TabController>(TabController::Options{.length = 2});
  auto centred = [](const std::string& text) { return Center(Text(text)); };
  embedder_->run(
      TabBarView({.controller = tabs, .children = {centred("first"), centred("second")}}));
  for (const char* shown : {"first", "second"}) {
    SCOPED_TRACE(shown);
    // The first round checks the page shown at the start; the second switches through the
    // controller before it settles.
    if (std::string(shown) == "second") tabs->setIndex(1);
    settleLayout();
    GtkWidget* label = labelWithText(host_, shown);
    auto at = placeIn(label, host_);
    // A missing label gives no place, so this also guards the measurements of the label below.
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->first + gtk_widget_get_allocated_width(label) / 2,
                gtk_widget_get_allocated_width(host_) / 2, 2);
    EXPECT_NEAR(at->second + gtk_widget_get_allocated_height(label) / 2,
                gtk_widget_get_allocated_height(host_) / 2, 2);
  }
}

// A scrollable bar packs its tabs at its start, each as wide as its label and padding, though a
// centred label asks for all the room; a fixed bar gives each tab an even share of its width.
TEST_F(RendererTest, ScrollableTabsTakeTheirLabelsWidthAndFixedOnesShareTheBar) {
  // Builds both kinds of bar from the same parts, so they differ only in the scrollable flag and
  // their labels. Each bar has its own controller, whose length matches its tabs.
  auto tabBar = [](bool scrollable, std::vector<std::string> labels) {
    std::vector<Tab> tabs;
    for (const auto& l : labels) tabs.push_back(Tab{.child = Center(Text(l))});
    return TabBar({.controller = std::make_shared<TabController>(
                       TabController::Options{.length = int(labels.size())}),
                   .tabs = std::move(tabs),
                   .isScrollable = scrollable,
                   .indicatorColor = Color(0xff4b986c)});
  };
  // Stretching gives both bars the column's full width, which the fixed one has to divide.
  embedder_->run(Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .children = {tabBar(true, {"Job", "Materials", "Notes"}),
                                      tabBar(false, {"One", "Two", "Three"})}}));
  settleLayout();
  const int width = gtk_widget_get_allocated_width(host_);
  // Left and right edges of a label in the host. One that is not shown records a failure and gives
  // 0, 0, so the remaining checks still run.
  auto span = [&](const char* text) -> std::pair<int, int> {
    GtkWidget* label = labelWithText(host_, text);
    auto at = placeIn(label, host_);
    if (!at) {
      ADD_FAILURE() << text << " is not shown";
      return {0, 0};
    }
    return {at->first, at->first + gtk_widget_get_allocated_width(label)};
  };
  EXPECT_NEAR(span("Job").first, 12, 1) << "the first tab's padding from the bar's start";
  // The 12 pixels after one label and the 12 before the next make 24. A centred label that spread
  // out would break this distance.
  EXPECT_NEAR(span("Materials").first - span("Job").second, 24, 1) << "two paddings apart";
  EXPECT_NEAR(span("Notes").first - span("Materials").second, 24, 1);
  const char* fixed[] = {"One", "Two", "Three"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(fixed[i]);
    const auto [left, right] = span(fixed[i]);
    // Three even tabs have their centres at 1, 3 and 5 sixths of the width: for 400 pixels, about
    // 67, 200 and 333. Dividing by 2.0 and 6.0 keeps the fractions.
    EXPECT_NEAR((left + right) / 2.0, (2 * i + 1) * width / 6.0, 2);
  }
}

TEST_F(RendererTest, EnsureVisibleScrollsTheScrolledWindowToTheWidget) {
  // Attached to row 30 alone; once the tree is built it leads to that row's context.
  GlobalKey target;
  std::vector<Widget> rows;
  // Forty rows of 50 make 2000 pixels, and row 30 covers 1500 to 1550.
  for (int i = 0; i < 40; ++i)
    rows.push_back(SizedBox({.key = i == 30 ? Key(target) : Key(),
                             .height = 50,
                             .child = Text("row " + std::to_string(i))}));
  embedder_->run(SingleChildScrollView({.child = Column({.children = rows})}));
  settleLayout();
  GtkWidget* scrolled = only(GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(scrolled, nullptr);
  GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  // Starting at the top means the target is reached by scrolling down, so its bottom edge is the
  // one that comes into view first.
  ASSERT_EQ(gtk_adjustment_get_value(adj), 0);

  // The key has a context only while its widget is in the tree, so the layout is settled before
  // this. The result tells whether there was anything to scroll.
  EXPECT_TRUE(Scrollable::ensureVisible(*target.currentContext()));
  settleLayout();
  // Row 30 ends at 31 * 50 = 1550, and the offset is that minus the view's height: 1150 for a view
  // 400 high. The scroll goes no further than needed.
  EXPECT_NEAR(gtk_adjustment_get_value(adj), 31 * 50 - gtk_adjustment_get_page_size(adj), 1)
      << "its bottom edge at the view's";
  EXPECT_FALSE(Scrollable::ensureVisible(*target.currentContext())) << "already in view";
}

}  // namespace
}  // namespace ui::render_gtk
