// The policy editor sheet headless: fields that follow the method and come back with their text,
// year ranges added and removed with their sentences, a method this version does not know kept,
// and the weeks sentence following the weeks field.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/schedule/pto_policy_editor.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }

// Result of one editor session, shared by pointer because show() finishes long after open() has
// returned. An empty saved means either "still open" or "closed without saving"; closed tells the
// two apart.
struct Outcome {
  bool closed = false;
  std::optional<PtoPolicy> saved;
};

// Policy and outcome are taken by value so they live in the coroutine frame while the sheet is up.
// saved is written before closed, so once closed is true, saved is final.
base::Future<void> show(BuildContext& c, PtoPolicy policy, std::shared_ptr<Outcome> out) {
  out->saved = co_await showPtoPolicyEditor(c, std::move(policy));
  out->closed = true;
}

// Returns with the sheet on screen and the outcome still blank; it fills in when the test saves or
// taps the barrier.
std::shared_ptr<Outcome> open(WidgetTester& t, PtoPolicy policy) {
  auto out = std::make_shared<Outcome>();
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = Builder({.builder = [=](BuildContext& c) {
                                        // The [=] below would copy the BuildContext itself, so a
                                        // pointer to it is captured instead.
                                        BuildContext* ctx = &c;
                                        return TextButton(
                                            {.key = ValueKey("open"),
                                             .onPressed = [=] {
                                               base::unawaited(show(*ctx, policy, out));
                                             },
                                             .child = Text("Open")});
                                      }})})}));
  t.tap(key("open"));
  t.pumpAndSettle();
  return out;
}

// The entry's text can be on screen twice, for instance in the closed button and in the open menu,
// so the last match is tapped.
void choose(WidgetTester& t, const std::string& dropdown, const std::string& entry) {
  t.tap(key(dropdown));
  t.pumpAndSettle();
  t.tap(find::text(entry).last());
  t.pumpAndSettle();
}

std::string fieldText(WidgetTester& t, const std::string& k) {
  return t.props<EditableTextProps>(key(k)).text;
}

// Everything not set here stays at the defaults of PtoPolicy, so what the fields show beyond these
// four values comes from the editor.
PtoPolicy policy(std::string method) {
  PtoPolicy p;
  p.id = 3;
  p.leaveType = "vacation";
  p.name = "Vacation";
  p.accrualMethod = std::move(method);
  return p;
}

TEST(PtoPolicyEditorSheetTest, HiddenFieldsComeBackWithTheirText) {
  WidgetTester t({.size = {800, 1600}});
  auto out = open(t, policy("per_hour_worked"));
  EXPECT_TRUE(t.exists(find::text("Edit Vacation")));
  t.enterText(key("pto-rule-per-hour"), "0.05");
  choose(t, "pto-rule-method", "A lump sum at the start of the fiscal year");
  // Switching the method takes the field off the sheet. The text has to outlive its widget for
  // 0.05 to be there after switching back.
  EXPECT_FALSE(t.exists(key("pto-rule-per-hour")));
  EXPECT_TRUE(t.exists(find::text("Hours granted each fiscal year")));
  choose(t, "pto-rule-method", "From hours on the time card");
  EXPECT_EQ(fieldText(t, "pto-rule-per-hour"), "0.05");
  // The carry field is on the sheet only once the year end is a rollover, so the action is chosen
  // before the text is entered.
  EXPECT_FALSE(t.exists(key("pto-rule-carry")));
  choose(t, "pto-rule-year-end", "Roll over up to a limit");
  t.enterText(key("pto-rule-carry"), "24");
  t.tap(key("pto-rule-save"));
  t.pumpAndSettle();
  ASSERT_TRUE(out->saved.has_value());
  EXPECT_EQ(out->saved->hoursPerHourWorked, 0.05);
  EXPECT_EQ(out->saved->carryoverHours, 24);
}

TEST(PtoPolicyEditorSheetTest, YearRangesAreAddedAndRemovedWithTheirSentences) {
  WidgetTester t({.size = {800, 2400}});
  auto out = open(t, policy("service_years"));
  // A lone range has no remove button, so the list can't be emptied by hand. Adding a second one
  // makes the first removable.
  EXPECT_FALSE(t.exists(key("pto-band-0-remove")));
  t.tap(key("pto-rule-add-band"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("pto-band-0-remove")));
  EXPECT_FALSE(t.exists(key("pto-band-1-sentence"))) << "a new range earns nothing yet";
  t.enterText(key("pto-band-1-from"), "4");
  // The 40 hours worked are already in the new range. 2,080 / 40 is 52, times 2 earned gives the
  // 104 in the sentence.
  t.enterText(key("pto-band-1-earned"), "2");
  EXPECT_TRUE(t.exists(find::descendant(
      key("pto-band-1-sentence"),
      find::text("Year 4 and after earn 2.0 hours per 40.0 hours worked, about 104 hours a year "
                 "at 2,080 hours."))));
  // The first range goes; the one typed stays and is the last.
  t.tap(key("pto-band-0-remove"));
  t.pumpAndSettle();
  // Keys go by position: the range typed as number 1 is now number 0 and has brought its text
  // along.
  EXPECT_EQ(fieldText(t, "pto-band-0-from"), "4");
  EXPECT_FALSE(t.exists(key("pto-band-0-remove")));
  // A new range starts with its yearly stop on. This tap turns it off, which is why no yearlyHours
  // are stored below.
  t.tap(key("pto-band-0-stop"));
  t.tap(key("pto-rule-save"));
  t.pumpAndSettle();
  ASSERT_TRUE(out->saved.has_value());
  ASSERT_EQ(out->saved->serviceBands.size(), 1u);
  EXPECT_EQ(out->saved->serviceBands[0].minYears, 4);
  EXPECT_FALSE(out->saved->serviceBands[0].yearlyHours.has_value());
}

TEST(PtoPolicyEditorSheetTest, AnUnknownMethodIsShownAndKept) {
  WidgetTester t({.size = {800, 1600}});
  PtoPolicy p = policy("per_quarter");
  p.hoursPerPeriod = 20;
  auto out = open(t, p);
  EXPECT_TRUE(t.exists(find::descendant(key("pto-rule-method"), find::text("per_quarter"))));
  // The stored 20 is shown with one decimal, though "22" may be typed without one.
  EXPECT_EQ(fieldText(t, "pto-rule-per-period"), "20.0");
  EXPECT_TRUE(t.exists(find::text("Hours granted each period")));
  t.enterText(key("pto-rule-per-period"), "22");
  t.tap(key("pto-rule-save"));
  t.pumpAndSettle();
  ASSERT_TRUE(out->saved.has_value());
  // The editor may change the hours of such a policy but has to hand the method string back as it
  // came.
  EXPECT_EQ(out->saved->accrualMethod, "per_quarter");
  EXPECT_EQ(out->saved->hoursPerPeriod, 22);
}

TEST(PtoPolicyEditorSheetTest, TheWeeksSentenceFollowsTheWeeksField) {
  WidgetTester t({.size = {800, 1600}});
  auto out = open(t, policy("yearly_weeks"));
  // Looks inside the keyed sentence, so the same words elsewhere on the sheet can't satisfy the
  // check.
  const auto sentence = [&](const std::string& text) {
    return t.exists(find::descendant(key("pto-rule-weeks-sentence"), find::text(text)));
  };
  // A blank weeks field counts as 0 here and still gives a sentence.
  EXPECT_TRUE(sentence("0 weeks is 0 hours a year, about 0 hours each month."));
  t.enterText(key("pto-rule-weeks"), "2");
  // A week is five days of 8 hours: 2 x 40 = 80, and 80 / 12 rounds to 6.7.
  EXPECT_TRUE(sentence("2 weeks is 80 hours a year, about 6.7 hours each month."));
  // The day's length is taken up at the next rebuild.
  t.enterText(key("pto-rule-day-hours"), "10");
  // With 10-hour days it would be 100 hours; the sentence still holds the old length.
  EXPECT_TRUE(sentence("2 weeks is 80 hours a year, about 6.7 hours each month."));
  t.enterText(key("pto-rule-weeks"), "3");
  // Now both values count: 3 weeks x 5 days x 10 hours = 150, and 150 / 12 = 12.5.
  EXPECT_TRUE(sentence("3 weeks is 150 hours a year, about 12.5 hours each month."));
  t.tapBarrier();
  t.pumpAndSettle();
  // Without this check an empty saved would prove nothing, since it is empty while the sheet is
  // open too.
  EXPECT_TRUE(out->closed);
  EXPECT_FALSE(out->saved.has_value());
}

}  // namespace
}  // namespace app
