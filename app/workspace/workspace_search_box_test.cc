// The search box on the tester's fake clock, with full results it is handed by the test: screens
// at once, the full list after the pause, stale answers dropped, the selection, and the keys.
#include "app/workspace/workspace_search_box.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;

// The name serves as title and as id, so a test can tell from the list or from the opened location
// which hit it was.
SearchHit clientHit(const std::string& name) {
  return {.kind = SearchKind::client,
          .title = name,
          .route = "/ClientInfo",
          .extra = {{"clientIDInfo", name}}};
}

// Replaces the search with one that notes each text in asked and returns a future the test
// completes through answers. This lets a test choose when, and in which order, searches are
// answered.
class SearchBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto page = [this](BuildContext&, const RouterState& s) -> Widget {
      if (s.path != "/") return Center(Text("page " + s.location));
      return Scaffold({.body = std::make_shared<WorkspaceSearch>(WorkspaceSearchProps{
                           .search = [this](const std::string& text) {
                             asked.push_back(text);
                             auto answer = std::make_shared<base::Completer<std::vector<SearchHit>>>();
                             answers.push_back(answer);
                             return answer->future();
                           }})});
    };
    router = std::make_shared<Router>(RouterConfig{
        .routes = {{"Home", "/", page}, {"Client", "/ClientInfo", page}, {"Jobs", "/jobs", page}}});
    t.pumpWidget(App({.navigatorBuilder = [this](BuildContext&) {
      return RouterView({.router = router});
    }}));
    t.pump();
  }
  WorkspaceSearchState& box() {
    return t.state<WorkspaceSearchState>(find::byType<WorkspaceSearch>());
  }
  void type(const std::string& text) {
    t.enterText(find::byKind("EditableText"), text);
    t.pump();
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& h : box().results()) out.push_back(h.title);
    return out;
  }

  // Members are destroyed in reverse order, so the tester and its widgets go first, while the
  // router and the lists their callbacks use still exist.
  std::vector<std::string> asked;
  std::vector<std::shared_ptr<base::Completer<std::vector<SearchHit>>>> answers;
  std::shared_ptr<Router> router;
  WidgetTester t;
};

// Follows one text from the early screens to the full list, then an empty answer, then a text that
// is too short.
TEST_F(SearchBoxTest, ScreensShowAtOnceAndTheFullListAfterThePause) {
  EXPECT_TRUE(t.exists(find::text("Type at least 2 characters.")));
  type("in");
  EXPECT_EQ(box().results(), WorkspaceSearchService::instance().destinationsFor("in"));
  EXPECT_TRUE(box().loading());
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::text("GO TO")));
  // One millisecond short of the 180 ms pause nothing may be asked; the next one makes the timer
  // fire.
  t.pump(179ms);
  EXPECT_TRUE(asked.empty());
  t.pump(1ms);
  ASSERT_EQ(asked, std::vector<std::string>{"in"});
  answers[0]->complete({clientHit("Ann Lee")});
  t.pump();
  EXPECT_EQ(titles(), std::vector<std::string>{"Ann Lee"});
  EXPECT_FALSE(box().loading());
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::text("CLIENTS")));
  // With the old completer gone, the search for "zq" is answers[0] again.
  answers.clear();
  type("zq");
  t.pump(kSearchDebounce);
  answers[0]->complete({});
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Nothing matched \"zq\".")));
  type("z");
  EXPECT_TRUE(box().results().empty());
  EXPECT_TRUE(t.exists(find::text("Type at least 2 characters.")));
}

// The last of the three texts is typed at 200 ms and the loop ends at 300 ms, so 80 ms more reach
// its timer at 380 ms. The two earlier timers were cancelled by the typing that followed.
TEST_F(SearchBoxTest, QuickTypingSearchesOnceAndAnEarlierAnswerIsDropped) {
  for (const char* text : {"jo", "job", "jobs"}) {
    type(text);
    t.pump(100ms);
  }
  t.pump(80ms);
  EXPECT_EQ(asked, std::vector<std::string>{"jobs"});
  type("in");
  t.pump(kSearchDebounce);
  type("inv");
  t.pump(kSearchDebounce);
  ASSERT_EQ(asked, (std::vector<std::string>{"jobs", "in", "inv"}));
  // The newest search is answered first and the older two after it. Without the run number in the
  // box, "for jobs" would be the list left standing.
  answers[2]->complete({clientHit("for inv")});
  answers[1]->complete({clientHit("for in")});
  answers[0]->complete({clientHit("for jobs")});
  t.pump();
  EXPECT_EQ(titles(), std::vector<std::string>{"for inv"});
}

TEST_F(SearchBoxTest, TheSelectionStaysWithinAShorterAnswer) {
  type("in");
  // Four steps down from index 0 reach 4 only if there are at least five screens; with fewer the
  // selection would wrap.
  ASSERT_GE(box().results().size(), 5u);
  for (int i = 0; i < 4; ++i) t.sendKey(LogicalKey::arrowDown);
  t.pump();
  EXPECT_EQ(box().selected(), 4);
  t.pump(kSearchDebounce);
  answers[0]->complete({clientHit("a"), clientHit("b"), clientHit("c")});
  t.pump();
  // Index 4 does not exist in an answer of three, so the last row, 2, is selected.
  EXPECT_EQ(box().selected(), 2);
}

TEST_F(SearchBoxTest, ArrowsWrapAndEnterOpensTheSelectedHit) {
  type("cl");
  t.pump(kSearchDebounce);
  answers[0]->complete({clientHit("a"), clientHit("b"), clientHit("c")});
  t.pump();
  // With three hits, up from 0 wraps to 2 and down from 2 wraps to 0. One more step down selects
  // 1, so Enter opens "b".
  EXPECT_EQ(t.sendKey(LogicalKey::arrowUp), KeyEventResult::handled);
  EXPECT_EQ(box().selected(), 2);
  t.sendKey(LogicalKey::arrowDown);
  EXPECT_EQ(box().selected(), 0);
  t.sendKey(LogicalKey::arrowDown);
  t.sendKey(LogicalKey::enter);
  t.pump();
  t.pump(400ms);
  // The hit's extra reaches the page both as a query and as the extra itself, and the second page
  // shows that it was pushed over the search.
  EXPECT_EQ(router->location(), "/ClientInfo?clientIDInfo=b");
  EXPECT_EQ(router->current().extra, (base::Json{{"clientIDInfo", "b"}}));
  EXPECT_EQ(router->pages().size(), 2u);
}

// A single character is below the minimum, so the list is empty and the box must leave the arrows
// alone: left moves the caret from 1 to 0.
TEST_F(SearchBoxTest, WithoutResultsTheArrowsAreTheFieldsOwn) {
  t.binding().setTextFieldsEditFromKeys(true);  // as in the painted window
  type("x");
  EXPECT_EQ(t.sendKey(LogicalKey::arrowDown), KeyEventResult::ignored);
  t.sendKey(LogicalKey::arrowLeft);
  t.pump();
  EXPECT_EQ(t.props<EditableTextProps>(find::byKind("EditableText")).selection.extentOffset, 0);
  EXPECT_EQ(router->pages().size(), 1u);
}

// "%_" has exactly the two characters needed, and both texts must reach the search unshortened and
// unescaped.
TEST_F(SearchBoxTest, LongAndWildTextsAreSearchedAsTheyAre) {
  const std::string longText(500, 'q');
  for (const std::string& text : {longText, std::string("%_")}) {
    asked.clear();
    answers.clear();
    type(text);
    t.pump(kSearchDebounce);
    ASSERT_EQ(asked, std::vector<std::string>{text});
    answers[0]->complete({});
    t.pump();
    EXPECT_TRUE(box().results().empty());
  }
}

}  // namespace
}  // namespace app
