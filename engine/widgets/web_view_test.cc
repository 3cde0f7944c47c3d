// The web view on fake views: what a page is made with and answers, when a new view is made,
// where it is placed and how it is sized, and that pointer events over it reach the page alone.
#include "engine/widgets/web_view.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/navigator.h"
#include "engine/testing/fake_web_views.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"

namespace ui {
namespace {

using testing::FakeWebView;
using testing::FakeWebViewScope;

// A bounded side takes its maximum, an open one the window's 1280 or the fixed 360. The last row
// has the minimum of 400 win over 360.
TEST(WebViewSize, OpenSidesTakeTheWindowWidthAndAFixedHeight) {
  const Size window{1280, 720};
  struct Case {
    const char* name;
    BoxConstraints c;
    Size want;
  } cases[] = {
      {"bounded both ways", BoxConstraints{0, 500, 0, 300}, {500, 300}},
      {"tight", BoxConstraints::tight({320, 240}), {320, 240}},
      {"open height", BoxConstraints{0, 500, 0, kUnbounded}, {500, 360}},
      {"open width", BoxConstraints{0, kUnbounded, 0, 200}, {1280, 200}},
      {"open both", BoxConstraints{}, {1280, 360}},
      {"open height, taller minimum", BoxConstraints{0, 500, 400, kUnbounded}, {500, 400}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(webViewSize(k.c, window), k.want);
  }
}

// The fake platform is a member, so it is in place before a test body pumps its tree. Each
// onCreated call adds one controller to the list, whose length therefore tells how many views were
// reported to the app.
class WebViewTest : public ::testing::Test {
 protected:
  FakeWebViewScope fake;
  std::vector<std::shared_ptr<WebViewController>> created;

  Widget view(std::string key, std::string html) {
    // The callback holds the fixture by pointer; each test's tester is a local of the test body
    // and is gone before the fixture.
    return WebView({.key = ValueKey(std::move(key)),
                    .html = std::move(html),
                    .baseUrl = "file:///app/assets/show/",
                    .onCreated = [this](auto c) { created.push_back(std::move(c)); }});
  }
};

TEST_F(WebViewTest, ShowsItsHtmlAndAnswersStatements) {
  // Set on the platform's fake because no page exists until the tree is pumped.
  fake.views->answer = [](const std::string& s) -> std::string {
    if (s == "boom()") throw std::runtime_error("ReferenceError: boom is not defined");
    return s == "1 + 2" ? "3" : "";
  };
  WidgetTester t;
  t.pumpWidget(App({.home = view("a", "<p>hi</p>")}));
  ASSERT_EQ(fake.views->made.size(), 1u);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(fake.views->last()->html, "<p>hi</p>");
  EXPECT_EQ(fake.views->last()->baseUrl, "file:///app/assets/show/");
  // The app is handed the view itself, seen through its controller base class, not a wrapper
  // around it.
  EXPECT_EQ(created[0].get(), fake.views->last().get());

  auto sum = created[0]->runJavaScript("1 + 2");
  ASSERT_TRUE(sum.isReady());
  EXPECT_EQ(sum.get(), "3");
  // The error thrown by the answer comes back inside the future; the call itself does not throw.
  auto failed = created[0]->runJavaScript("boom()");
  ASSERT_TRUE(failed.hasError());
  EXPECT_THROW(std::rethrow_exception(failed.error()), std::runtime_error);
  // The failed statement is recorded as well, in the order of the calls.
  EXPECT_EQ(fake.views->last()->statements, (std::vector<std::string>{"1 + 2", "boom()"}));
}

TEST_F(WebViewTest, AHeldStatementIsAwaitedUntilThePageAnswers) {
  WidgetTester t;
  t.pumpWidget(App({.home = view("a", "<p>hi</p>")}));
  auto page = fake.views->last();
  // Holding is switched on for the page itself, which already exists here. The future then stays
  // open until answerPending, with no frame pumped in between.
  page->holdAnswers = true;
  page->answer = [](const std::string&) { return "\"front\""; };
  auto f = created[0]->runJavaScript("camera()");
  EXPECT_FALSE(f.isReady());
  page->answerPending();
  ASSERT_TRUE(f.isReady());
  EXPECT_EQ(f.get(), "\"front\"");
}

TEST_F(WebViewTest, ANewKeyMakesANewViewAndTheSameKeyKeepsIt) {
  using Shown = std::pair<std::string, std::string>;  // key, html
  // The notifier rebuilds the view at the same spot in the tree, so the key alone decides whether
  // its state, and with it the page, is kept.
  auto shown = std::make_shared<ValueNotifier<Shown>>(Shown{"a", "<p>one</p>"});
  WidgetTester t;
  t.pumpWidget(App({.home = ValueListenableBuilder<Shown>(
                        {.valueListenable = shown,
                         .builder = [this](BuildContext&, const Shown& s, const Widget&) {
                           return view(s.first, s.second);
                         }})}));
  // Same key, another text: the page stays the one it was made with.
  shown->setValue({"a", "<p>two</p>"});
  t.pump();
  ASSERT_EQ(fake.views->made.size(), 1u);
  EXPECT_EQ(created.size(), 1u);

  shown->setValue({"b", "<p>two</p>"});
  t.pump();
  // The fake's list keeps the replaced view too, which lets its last placement be read after its
  // state is gone.
  ASSERT_EQ(fake.views->made.size(), 2u);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(fake.views->last()->html, "<p>two</p>");
  // The old view was told it is gone from the window.
  EXPECT_FALSE(fake.views->made[0]->placedAt.has_value());
}

// The 100-high box puts the view's top at 100 and its bottom at 460. Each jump moves both up by
// the scroll offset, and the expected rectangles follow from that.
TEST_F(WebViewTest, IsPlacedWhereItIsLaidOutAndFollowsAScroll) {
  auto scroll = std::make_shared<ScrollController>();
  WidgetTester t;
  t.pumpWidget(
      App({.home = SingleChildScrollView(
               {.controller = scroll,
                .child = Column({.children = {SizedBox({.height = 100}), view("a", "<p>hi</p>"),
                                              SizedBox({.height = 2000})}})})}));
  auto page = fake.views->last();
  ASSERT_TRUE(page->placedAt.has_value());
  // An open height in a scroll view: the window's width and 360 high.
  EXPECT_EQ(page->placedAt->rect, (Rect{0, 100, 1280, 360}));
  EXPECT_EQ(page->placedAt->visible, page->placedAt->rect);

  // Partly scrolled out at the top: the part above the view's viewport is clipped away.
  scroll->jumpTo(160);
  // The pumped frame is what updates the placement: the state's post-frame callback reads the new
  // layout after it.
  t.pump();
  ASSERT_TRUE(page->placedAt.has_value());
  // The top is 100 - 160 = -60, so 360 - 60 = 300 of the height still shows. The whole rectangle
  // keeps its 360.
  EXPECT_EQ(page->placedAt->rect, (Rect{0, -60, 1280, 360}));
  EXPECT_EQ(page->placedAt->visible, (Rect{0, 0, 1280, 300}));

  // 600 is past the view's bottom at 460, so the clipped height is zero and the view is given no
  // placement.
  scroll->jumpTo(600);
  t.pump();
  EXPECT_FALSE(page->placedAt.has_value());
}

// Covering the route takes the placement away but keeps the state. Popping must bring the same
// page back, which the final count of one view checks.
TEST_F(WebViewTest, IsHiddenWhileAPageCoversItsRoute) {
  GlobalKey<NavigatorState> navigator;
  WidgetTester t;
  t.pumpWidget(App({.navigatorKey = navigator, .home = view("a", "<p>hi</p>")}));
  auto page = fake.views->last();
  ASSERT_TRUE(page->placedAt.has_value());
  auto covered =
      navigator.currentState()->push(PageRoute([](BuildContext&) { return SizedBox({}); }));
  t.pumpAndSettle();
  EXPECT_FALSE(page->placedAt.has_value());
  navigator.currentState()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(page->placedAt.has_value());
  EXPECT_EQ(fake.views->made.size(), 1u);
}

TEST_F(WebViewTest, PointerEventsGoToThePageNotToTheScrollAround) {
  auto scroll = std::make_shared<ScrollController>();
  WidgetTester t;
  t.pumpWidget(App({.home = SingleChildScrollView(
                        {.controller = scroll,
                         .child = Column({.children = {view("a", "<p>hi</p>"),
                                                       SizedBox({.height = 2000})}})})}));
  // An upward drag of 120 would move the scroll view if it started on an ordinary child. The view
  // absorbs the gesture, so the offset stays at 0.
  t.drag(find::byKey(ValueKey("a")), {0, -120});
  EXPECT_EQ(scroll->offset(), 0);
  auto& got = fake.views->last()->pointers;
  // A press, at least one event between and a release; how many moves the drag sends is left open.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front().type, PointerEventType::down);
  EXPECT_EQ(got.back().type, PointerEventType::up);
  // In the page's own coordinates: the press at the middle of the 1280 × 360 view.
  EXPECT_EQ(got.front().local, (Offset{640, 180}));
}

// Null replaces the fixture's fake with the default platform, whose create returns null. onCreated
// is then skipped, while the box is still built and the placement callback stops at the missing
// view without an error.
TEST_F(WebViewTest, WithoutAPlatformNothingIsCreated) {
  WebViewPlatform::install(nullptr);
  WidgetTester t;
  t.pumpWidget(App({.home = view("a", "<p>hi</p>")}));
  EXPECT_TRUE(created.empty());
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace ui
