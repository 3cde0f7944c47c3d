// The layout builder sees what its parent gives and builds again when that changes.
#include "engine/widgets/layout_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

// A header that stacks below 560 pixels, as a page header would.
Widget header(std::vector<double>* seen) {
  // Each run of the builder adds one width, so the vector's size counts builds and its last entry
  // is what the shown text was built from. The vector is held by pointer and must outlive the
  // widget tree.
  return LayoutBuilder({.builder = [seen](BuildContext&, const BoxConstraints& c) {
    seen->push_back(c.maxWidth);
    return Text(c.maxWidth < 560 ? "narrow" : "wide");
  }});
}

TEST(LayoutBuilder, SeesTheWidthLeftByItsParentNotTheWindows) {
  struct Case {
    double sideBar;  // a fixed column beside the builder in a 900-pixel window
    const char* shown;
  };
  // 341 leaves 900 - 341 = 559, one short of the limit, while 340 leaves exactly 560, which is
  // already wide because the comparison is strict. A builder given the window's 900 would show
  // "wide" in all four cases.
  for (Case c : {Case{341, "narrow"}, Case{340, "wide"}, Case{0, "wide"}, Case{800, "narrow"}}) {
    SCOPED_TRACE(c.sideBar);
    std::vector<double> seen;
    WidgetTester t({.size = {900, 400}});
    t.pumpWidget(App({.home = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .children = {SizedBox({.width = c.sideBar}),
                                                Expanded({.child = header(&seen)})}})}));
    EXPECT_TRUE(t.exists(find::text(c.shown)));
    ASSERT_FALSE(seen.empty());
    // The last width is compared, as an earlier build may have seen the window-sized fallback.
    EXPECT_DOUBLE_EQ(seen.back(), 900 - c.sideBar);
  }
}

TEST(LayoutBuilder, BuildsAgainWhenThePageIsResizedAndNotWhenNothingChanged) {
  std::vector<double> seen;
  WidgetTester t({.size = {600, 400}});
  // The padding takes 20.5 on both sides, so 600 becomes 559. Below, 601 gives exactly 560 and 599
  // gives 558, which crosses the limit in both directions.
  t.pumpWidget(App({.home = Padding({.padding = EdgeInsets::symmetric(20.5, 0),
                                     .child = header(&seen)})}));
  EXPECT_TRUE(t.exists(find::text("narrow")));
  EXPECT_DOUBLE_EQ(seen.back(), 559);
  std::size_t builds = seen.size();
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(seen.size(), builds);

  t.setWindowSize({600, 300});  // taller or shorter, same width: the same header
  t.pump();
  EXPECT_TRUE(t.exists(find::text("narrow")));
  t.setWindowSize({601, 300});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("wide")));
  EXPECT_DOUBLE_EQ(seen.back(), 560);
  t.setWindowSize({599, 300});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("narrow")));
}

TEST(LayoutBuilder, AThrowingBuilderShowsTheErrorInItsPlace) {
  WidgetTester t;
  t.pumpWidget(App({.home = Column({.children = {
                                        LayoutBuilder({.builder = [](BuildContext&, const BoxConstraints&) -> Widget {
                                          throw std::runtime_error("no room");
                                        }}),
                                        Text("below"),
                                    }})}));
  EXPECT_TRUE(t.exists(find::byKind("Error")));
  EXPECT_TRUE(t.exists(find::text("below")));
  // childWidgets reports the exception as well as showing it, so its text is looked for here,
  // apart from the widget.
  auto errors = t.takeErrors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("no room"), std::string::npos);
}

}  // namespace
}  // namespace ui
