// The roadside forms' question rows: a switch row lines up with the Yes/No rows around it, and
// its question flips it as the switch does, unless it is read-only.
#include "app/widgets/yes_no_row.h"

#include <gtest/gtest.h>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

// Puts a Yes/No row directly above a switch row in one padded column, so their edges can be
// compared and the switch row can be tapped.
class RoadsideRowsTest : public ::testing::Test {
 protected:
  // on_ is read once, when the tree is built. A callback that changes it doesn't redraw the
  // switch, so tests look at on_ itself or call show() again.
  void show(WidgetTester& t, std::function<void(bool)> changed) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = Padding(
                                            {.padding = EdgeInsets::all(20),
                                             .child = Column(
                                                 {.children = {
                                                      YesNoRow({.id = "safe",
                                                                .question = "Somewhere safe",
                                                                .onChanged = [](auto) {}}),
                                                      OnOffRow({.id = "highway",
                                                                .question = "On a highway",
                                                                .value = on_,
                                                                .onChanged = std::move(changed)}),
                                                  }})})})}));
    t.pumpAndSettle();
  }
  // The result is dereferenced unchecked, so the finder must match a widget that has been laid
  // out.
  static Rect rect(WidgetTester& t, const Finder& f) { return *globalRectOf(t.findOne(f)); }

  bool on_ = false;
};

TEST_F(RoadsideRowsTest, TheSwitchRowLinesUpWithTheYesNoRows) {
  WidgetTester t({.size = {600, 400}});
  show(t, [this](bool v) { on_ = v; });
  const Rect segments =
      rect(t, find::descendant(find::byKey(ValueKey("safe")), find::byKind("SegmentedButton")));
  const Rect toggle =
      rect(t, find::descendant(find::byKey(ValueKey("highway")), find::byKind("Toggle")));
  // The two controls differ in width, so their right edges are compared, each as left plus width;
  // the questions are compared by their left edges.
  EXPECT_DOUBLE_EQ(toggle.left + toggle.width, segments.left + segments.width);
  EXPECT_DOUBLE_EQ(rect(t, find::text("On a highway")).left,
                   rect(t, find::text("Somewhere safe")).left);
}

TEST_F(RoadsideRowsTest, TheQuestionFlipsTheSwitchUnlessItIsReadOnly) {
  // Counts over both rounds and is not reset, so a final 1 shows that the editable round called
  // back once and the read-only round not at all.
  int told = 0;
  for (const bool readOnly : {false, true}) {
    WidgetTester t({.size = {600, 400}});
    on_ = false;
    // An empty function is what makes the row read-only; the other branch stores the reported
    // value as a form would.
    show(t, readOnly ? std::function<void(bool)>() : [&](bool v) {
      on_ = v;
      ++told;
    });
    t.tap(find::text("On a highway"));
    t.pump();
    // on_ starts each round as false, so one tap makes it true when editable and leaves it false
    // when read-only.
    EXPECT_EQ(on_, !readOnly);
    EXPECT_EQ(t.props<ToggleProps>(
                  find::descendant(find::byKey(ValueKey("highway")), find::byKind("Toggle")))
                  .enabled,
              !readOnly);
  }
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace app
