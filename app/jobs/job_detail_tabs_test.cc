// The job page's tab container headless: three or four tabs by the Messages flag, cards that keep
// their state across tab switches, and new card lists taken in place.
#include "app/jobs/job_detail_tabs.h"

#include <gtest/gtest.h>

#include "engine/core/builders.h"
#include "engine/core/text_input.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

Widget card(const std::string& name) {
  return Text(name, {.key = ValueKey(name)});
}

// The container under a host that rebuilds it with the props given last, as the page does.
class Host {
 public:
  // The first call pumps the whole tree. Later calls only swap the props and notify, so the
  // container is rebuilt where it stands and its state, such as the selected tab, is carried over.
  void show(WidgetTester& t, JobDetailTabsProps p) {
    if (!source_) {
      source_ = std::make_shared<Source>();
      source_->props = std::move(p);
      // The builder captures this shared pointer rather than the Host, so the props outlive a Host
      // that is gone before the tree is.
      auto source = source_;
      t.pumpWidget(App({.home = Scaffold({.body = ListenableBuilder(
                                              {.listenable = source,
                                               .builder = [source](BuildContext&, const Widget&) {
                                                 // Copies the props at each build, so the source
                                                 // still holds them for the next one.
                                                 return makeJobDetailTabs(source->props);
                                               }})})}));
    } else {
      source_->props = std::move(p);
      source_->notifyListeners();
    }
    t.pumpAndSettle();
  }

 private:
  struct Source : base::ChangeNotifier {
    JobDetailTabsProps props;
  };
  std::shared_ptr<Source> source_;
};

void show(WidgetTester& t, JobDetailTabsProps p) {
  // The Host is a temporary that ends with this statement; the pumped tree keeps the source alive
  // through its own pointer.
  Host().show(t, std::move(p));
}

// The messages card is supplied whatever the flag says, so the hidden case checks that the
// container ignores it rather than that it was never given.
JobDetailTabsProps props(bool showMessages, std::vector<Widget> notes = {card("notes-card")}) {
  return {.jobCards = {card("job-card")},
          .materialsCards = {card("materials-card")},
          .notesCards = std::move(notes),
          .messagesCards = {card("messages-card")},
          .showMessages = showMessages};
}

TEST(JobDetailTabsTest, TheMessagesTabAndItsCardsExistOnlyWhenShown) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    // A new tester for each flag value, so the second pass starts from an unselected Messages tab
    // and not from the first pass's tree.
    WidgetTester t;
    show(t, props(shown));
    for (const char* label : {"Job", "Materials", "Notes"})
      EXPECT_TRUE(t.exists(find::text(label)));
    EXPECT_EQ(t.exists(find::text("Messages")), shown);
    EXPECT_TRUE(t.exists(key("job-card")));
    if (shown) {
      t.tap(find::text("Messages"));
      t.pumpAndSettle();
      EXPECT_TRUE(t.exists(key("messages-card")));
    } else {
      EXPECT_FALSE(t.exists(key("messages-card")));
    }
  }
}

TEST(JobDetailTabsTest, TextTypedInAKeptTabSurvivesASwitchToAnotherTabAndBack) {
  WidgetTester t;
  // The field gets no controller from the test, so the typed text lives only in state below the
  // tab and would be lost if the tab were rebuilt from scratch.
  show(t, props(true, {TextField({.key = ValueKey("notes-field")})}));
  t.tap(find::text("Notes"));
  t.pumpAndSettle();
  t.enterText(key("notes-field"), "Gate code 1234");
  t.pumpAndSettle();
  t.tap(find::text("Job"));
  t.pumpAndSettle();
  t.tap(find::text("Notes"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Gate code 1234")));
}

TEST(JobDetailTabsTest, NewCardListsReplaceTheOldOnesAndTheMessagesFlagCanChange) {
  WidgetTester t;
  Host host;
  host.show(t, props(true));
  t.tap(find::text("Materials"));
  t.pumpAndSettle();
  auto next = props(true);
  next.materialsCards = {card("assigned-JOB7-1")};
  // next is passed as a copy, so it can be altered and shown again below.
  host.show(t, next);
  // No tap comes before this check: the card is found because the container stayed on Materials
  // while its list was replaced.
  EXPECT_TRUE(t.exists(key("assigned-JOB7-1")));
  EXPECT_FALSE(t.exists(key("materials-card")));
  // Four tabs become three. The index min(1, 2) stays 1, so Materials remains selected on the new
  // controller.
  next.showMessages = false;
  host.show(t, next);
  EXPECT_FALSE(t.exists(find::text("Messages")));
  EXPECT_TRUE(t.exists(key("assigned-JOB7-1")));  // still on Materials
  // Going back up to four tabs also needs a new controller, which covers the flag changing in both
  // directions.
  host.show(t, props(true));
  EXPECT_TRUE(t.exists(find::text("Messages")));
}

}  // namespace
}  // namespace app
