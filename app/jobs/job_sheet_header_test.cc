// The sheets' title row: the save button only with a save action, its saving state, the close
// button in every state and the one-line title.
#include "app/jobs/job_sheet_header.h"

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Counts the callbacks of one pumped header; show captures it by reference, so it has to be alive
// whenever a button is tapped.
struct Presses {
  int save = 0, close = 0;
};

// Without withSave the header gets an empty std::function, which is the value that build tests to
// leave the save button out.
void show(WidgetTester& t, Presses& p, bool withSave, bool saving, std::string title = "New Job") {
  t.pumpWidget(App({.home = Scaffold({.body = make<JobSheetHeader>(
                                          title, [&p] { ++p.close; },
                                          withSave ? std::function<void()>([&p] { ++p.save; })
                                                   : std::function<void()>(),
                                          saving, "Save Job")})}));
}

TEST(JobSheetHeader, SaveButtonFollowsTheOwner) {
  struct Case {
    const char* name;
    bool withSave, saving;
    bool buttonShown, labelShown, spinnerShown;
    int savesAfterTap;
  };
  // The rows cover the action and the saving flag together: idle shows the label and one tap saves
  // once, saving swaps the label for the spinner, and loading has no save action and so shows none
  // of the three.
  for (const auto& c : std::vector<Case>{{"idle", true, false, true, true, false, 1},
                                         {"saving", true, true, true, false, true, 0},
                                         {"loading", false, false, false, false, false, 0}}) {
    // A new tester and new counters for each row keep the expected counts at exactly 0 or 1.
    WidgetTester t;
    Presses p;
    show(t, p, c.withSave, c.saving);
    EXPECT_EQ(t.exists(find::byKey(ValueKey("sheet-save"))), c.buttonShown) << c.name;
    EXPECT_EQ(t.exists(find::text("Save Job")), c.labelShown) << c.name;
    EXPECT_EQ(t.exists(find::byKey(ValueKey("sheet-saving"))), c.spinnerShown) << c.name;
    // Props can only be read from a button that exists, so the loading row skips this block. In
    // the saving row the disabled state is checked and no tap is made.
    if (c.buttonShown) {
      EXPECT_EQ(t.props<ButtonProps>(find::byKey(ValueKey("sheet-save"))).enabled, !c.saving);
      if (!c.saving) t.tap(find::byKey(ValueKey("sheet-save")));
    }
    EXPECT_EQ(p.save, c.savesAfterTap) << c.name;
    // Closing works in every state, also while saving.
    t.tap(find::byKey(ValueKey("sheet-close")));
    EXPECT_EQ(p.close, 1) << c.name;
  }
}

TEST(JobSheetHeader, LongTitleKeepsToOneLine) {
  // 200 wide letters cannot fit a width of 360, so the title must be cut; the close button still
  // has to be in the tree.
  WidgetTester t({.size = {360, 640}});
  Presses p;
  show(t, p, true, false, std::string(200, 'W'));
  const auto& text = t.props<RawTextProps>(find::byKey(ValueKey("sheet-title")));
  EXPECT_EQ(text.maxLines, 1);
  EXPECT_EQ(text.overflow, TextOverflow::ellipsis);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("sheet-close"))));
}

}  // namespace
}  // namespace app
