// The client job planner through the app's router: the calendar's "prefillDate" changes nothing,
// the add buttons only print a line, the counter goes below zero, and the current time shows in
// whole seconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/jobs/client_job_planner/client_job_planner_widget.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Every text on screen, in tree order, with the ticking time left out.
std::vector<std::string> textsOf(WidgetTester& t) {
  // Collects the texts in the order findAll gives them, so comparing two lists checks order as
  // well as content.
  std::vector<std::string> out;
  for (Element* e : t.findAll(find::byKind("Text"))) {
    std::string text = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    // Skips a text made up only of digits. That drops the time, and also the counter while it
    // reads "0"; "-1" would stay, because of its minus sign. The empty check is needed since
    // find_first_not_of gives npos for an empty string too, and such texts are to be kept.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) continue;
    out.push_back(text);
  }
  return out;
}

TEST(ClientJobPlanner, OpensTheSameWithOrWithoutPrefillDate) {
  testing::RouterHarness h("/Dashboard");
  h.go("/clientJobPlanner");
  const auto plain = textsOf(h.t);
  for (const char* text : {"Client Name", "Total Job Time: jobTimeSum", "Job name (optional):",
                           "Job Location", "Job Notes:", "Materials List", "Add Material Group",
                           "Group Name", "Est. Time :", "Estimated Time", "hr", "Add Material",
                           "A12345", ":", "Widget A ", "QTY: ###", "[Unit]", "0"})
    EXPECT_TRUE(h.t.exists(find::text(text))) << text;
  EXPECT_FALSE(h.t.exists(find::textContaining("not available")));

  h.go("/clientJobPlanner?prefillDate=1772841600000");
  EXPECT_EQ(textsOf(h.t), plain);
}

TEST(ClientJobPlanner, AddButtonsOnlyPrintAndTheCounterHasNoBounds) {
  testing::RouterHarness h("/Dashboard");
  h.go("/clientJobPlanner");
  // Taken after the page is open, so that the lists read after each tap can be held against it.
  const auto before = textsOf(h.t);
  struct Case {
    const char* key;
    const char* line;
  } cases[] = {{"planner-add-material", "addMaterial pressed ...\n"},
               {"planner-add-material-group", "addMaterialGroup pressed ...\n"}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    // The capture starts just before the tap and ends after the page has settled. The output must
    // equal the line exactly, so a second print or a missing line end fails the case.
    h.t.tap(find::byKey(ValueKey(c.key)));
    h.settle();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(textsOf(h.t), before) << c.key;
  }

  const auto count = find::byKey(ValueKey("planner-count-value"));
  // The count starts at 0, so two taps on minus and one on plus must read -1, -2, -1.
  h.t.tap(find::byKey(ValueKey("count-minus")));
  EXPECT_EQ(h.t.props<RawTextProps>(count).text, "-1");
  h.t.tap(find::byKey(ValueKey("count-minus")));
  EXPECT_EQ(h.t.props<RawTextProps>(count).text, "-2");
  h.t.tap(find::byKey(ValueKey("count-plus")));
  EXPECT_EQ(h.t.props<RawTextProps>(count).text, "-1");
  EXPECT_TRUE(h.t.exists(find::text("Widget A ")));
  EXPECT_TRUE(h.t.exists(find::text("QTY: ###")));
}

TEST(ClientJobPlanner, ShowsTheTimeInWholeSecondsToTheNearest) {
  struct Case {
    // 400 ms past the second becomes 900 after the half is added and is cut back to ...600; 600 ms
    // becomes 1100 and carries over to ...601.
    std::int64_t utcMicros;
    const char* shown;
  } cases[] = {{1'767'225'600'400'000, "1767225600"}, {1'767'225'600'600'000, "1767225601"}};
  for (const auto& c : cases) {
    WidgetTester t;
    // The clock is set before the widget is pumped, because the page reads the time while it
    // builds. Each case has its own tester, so no earlier page is left to show the other number.
    t.clock().setUtcMicros(c.utcMicros);
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = make<ClientJobPlannerWidget>()}));
    EXPECT_TRUE(t.exists(find::text(c.shown))) << c.shown;
  }
}

}  // namespace
}  // namespace app
