// The accrual rules screen headless against the local backend: a kind hidden by its switch, a
// dismissed editor that saves nothing, a kind switched to years of service stored with one band,
// a member's refused save opening the editor again on what was typed, and the add-kind sheet
// refusing a kind another device added meanwhile and adding once for a double press.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/l10n/app_localizations.h"
#include "app/schedule/schedule_rules_screen.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }

// Checks what the screen shows against rows read straight from the database with SQL, so a change
// that only looks right on screen does not pass. Each test builds its own WidgetTester and drives
// the real screen through the hooks below.
class ScheduleRulesBackendTest : public testing::DeviceBackendTest {
 protected:
  ScheduleRulesBackendTest() : DeviceBackendTest({.tag = "rules", .organization = "Rules Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or a fatal failure in the base set-up only returns from that function, not from this
    // one. Without this check ownerDevice() would still run after a set-up that never finished.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice();
  }

  // The lambda keeps a reference to the device and is called again for later loads and saves, so
  // the device must outlive the widget tree.
  static PtoSheetHooks hooksFor(const testing::Device& device) {
    return {.context = [&device] { return base::Future<SyncContext>::ready(device.ctx()); }};
  }
  // Returns only once the vacation card is there. The screen shows a spinner while it loads, so
  // from here on a test can tap cards without waiting again.
  void open(WidgetTester& t, const testing::Device& device,
            Brightness brightness = Brightness::light) {
    t.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
         .localizationsDelegates = AppLocalizations::delegates(),
         .home = make<ScheduleRulesScreen>(hooksFor(device))}));
    t.pumpUntil([&] { return t.exists(key("rule-vacation")); }, "the kinds");
  }
  // The kind must already have a row in this organization, since the first result is taken
  // unchecked. Everything comes back as text, with a null cap as "", so tests compare plain
  // strings. The `at` stamp lets a test see whether a row was written in between.
  base::Json policyRow(const std::string& kind) {
    return sql("select is_active::text as active, accrual_method as method, "
               "coalesce(max_balance_hours::text, '') as cap, updated_at::text as at "
               "from public.pto_policies where organization_id = $1 and leave_type = $2",
               {org_, kind})[0];
  }
  // Ordered by the lower bound, so index 0 is the earliest range. An open upper end and missing
  // yearly hours both read as "".
  base::Json bands(const std::string& kind) {
    return sql("select min_years::text as lo, coalesce(max_years::text, '') as hi, "
               "hours_earned::text as earned, per_hours_worked::text as per, "
               "coalesce(yearly_hours::text, '') as yearly from public.pto_service_bands "
               "where organization_id = $1 and leave_type = $2 order by min_years",
               {org_, kind});
  }
  // The count stays text, good for comparing as it is; a caller that adds to it converts it first.
  std::string kinds() {
    return sql("select count(*)::text as n from public.pto_policies where organization_id = $1",
               {org_})[0]["n"];
  }
  // Reads the text the field holds now, after any formatting by the editor, which can differ from
  // what the test typed.
  static std::string fieldText(WidgetTester& t, const std::string& k) {
    return t.props<EditableTextProps>(key(k)).text;
  }
  // The first settle lets the menu open, the second lets it close. With the menu open the same
  // words can be in the tree twice, in the field and in the menu, so the last match is tapped.
  static void choose(WidgetTester& t, const std::string& dropdown, const std::string& entry) {
    t.tap(key(dropdown));
    t.pumpAndSettle();
    t.tap(find::text(entry).last());
    t.pumpAndSettle();
  }
  // An unset or empty variable falls back to the test temp folder. Only the writing of the file is
  // checked; no picture is compared with an earlier one.
  void shoot(WidgetTester& t, const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/" + name + ".png"));
  }

  // The owner's device, made in SetUp and null if that stopped early. The testers are locals of
  // the test bodies, so they are gone before it is.
  std::unique_ptr<testing::Device> device_;
};

TEST_F(ScheduleRulesBackendTest, TheSwitchHidesAKindAndADismissedEditorSavesNothing) {
  WidgetTester t({.size = {900, 1400}});
  open(t, *device_);
  // An active kind gets no "Hidden" prefix, and one without a tracked balance gets the hour bank
  // sentence in place of a cap sentence. The whole line is matched, so rewording any part of
  // ptoRuleSummary changes this test too.
  EXPECT_TRUE(t.exists(find::descendant(
      key("rule-jury"),
      find::text("No automatic accrual. Keep the balance. Does not use the hour bank. Photo "
                 "required. Needs approval."))));
  t.tap(key("rule-switch-vacation"));
  // The prefix comes from the reloaded policy, and the reload follows the save, so once it shows
  // the row can be read from the database.
  t.pumpUntil([&] { return t.exists(find::descendant(
                        key("rule-vacation"), find::textContaining("Hidden from requests. "))); },
              "the hidden kind");
  EXPECT_EQ(policyRow("vacation")["active"], "false");
  EXPECT_FALSE(*t.props<ToggleProps>(key("rule-switch-vacation")).value);

  const std::string before = policyRow("personal")["at"];
  t.tap(key("rule-personal"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Edit Personal")));
  t.enterText(key("pto-rule-cap"), "12");
  // Leaving through the barrier hands no policy back to _edit, which then returns before it
  // reaches _save.
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Edit Personal")));
  // Gives a save started by mistake time to land; read at once, the unchanged stamp would prove
  // little.
  t.pump(std::chrono::milliseconds(500));
  EXPECT_EQ(policyRow("personal")["at"], before);
  EXPECT_EQ(policyRow("personal")["cap"], "");
}

TEST_F(ScheduleRulesBackendTest, AKindSwitchedToYearsOfServiceStoresOneBand) {
  WidgetTester t({.size = {900, 1600}});
  open(t, *device_);
  t.tap(key("rule-personal"));
  t.pumpAndSettle();
  choose(t, "pto-rule-method", "By years worked, from the time card");
  // The yearly figure follows from the rate: 2,080 / 40 = 52 steps of 0.25 hours, which is 13. The
  // same 13 is expected in the stored band below.
  EXPECT_TRUE(t.exists(find::text(
      "Years 1\u20133 earn 0.25 hours per 40.0 hours worked, about 13 hours a year at 2,080 "
      "hours.")));
  EXPECT_FALSE(t.exists(key("pto-band-0-remove"))) << "the last range stays";
  t.tap(key("pto-rule-save"));
  // Waits on the stored method and not on the sheet closing, because the sheet closes before the
  // save begins.
  t.pumpUntil([&] { return policyRow("personal")["method"] == "service_years"; }, "the save");
  const base::Json stored = bands("personal");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["lo"], "1");
  EXPECT_EQ(stored[0]["hi"], "3");
  EXPECT_EQ(stored[0]["earned"], "0.25");
  EXPECT_EQ(stored[0]["per"], "40");
  EXPECT_EQ(stored[0]["yearly"], "13");
  t.pumpUntil([&] { return t.exists(find::descendant(
                        key("rule-personal"), find::textContaining("Years 1\u20133 earn"))); },
              "the reload");
}

TEST_F(ScheduleRulesBackendTest, AMembersRefusedSaveOpensTheEditorAgainOnTheEdits) {
  wait(PtoService::load(device_->ctx()));  // the owner's kinds
  auto member = memberDevice("rules-member");
  WidgetTester t({.size = {900, 1400}});
  open(t, *member);

  t.tap(key("rule-switch-sick"));
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the refused switch");
  EXPECT_EQ(t.snackBarText(), "Only an owner or admin can change time-off rules");
  // The switch draws the loaded policy, not the press. A refused save leaves that policy alone, so
  // the switch still reads on.
  EXPECT_TRUE(*t.props<ToggleProps>(key("rule-switch-sick")).value);
  EXPECT_EQ(policyRow("sick")["active"], "true");
  t.pump(std::chrono::seconds(5));  // the snack bar goes
  t.pumpAndSettle();

  t.tap(key("rule-vacation"));
  t.pumpAndSettle();
  t.enterText(key("pto-rule-cap"), "1,000");
  choose(t, "pto-rule-year-end", "Pay out unused hours");
  t.tap(key("pto-rule-save"));
  // The first opening carries no error, so this key can only come from the sheet opened again
  // after the refusal.
  t.pumpUntil([&] { return t.exists(key("pto-rule-error")); }, "the editor again");
  EXPECT_TRUE(t.exists(find::descendant(
      key("pto-rule-error"), find::text("Only an owner or admin can change time-off rules"))));
  EXPECT_TRUE(t.exists(find::text("Edit Vacation")));
  // "1,000" went through the editor's number parsing and came back as 1000.0, which shows that the
  // new sheet was filled from the edited policy and not from the old text.
  EXPECT_EQ(fieldText(t, "pto-rule-cap"), "1000.0");
  EXPECT_TRUE(t.exists(find::descendant(key("pto-rule-year-end"),
                                        find::text("Pay out unused hours"))));
  EXPECT_EQ(policyRow("vacation")["cap"], "");
  // Dismissed this time: nothing more is tried.
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Edit Vacation")));
}

TEST_F(ScheduleRulesBackendTest, AKindAddedElsewhereIsRefusedAndADoublePressAddsOnce) {
  WidgetTester t({.size = {900, 1400}});
  open(t, *device_);
  t.tap(key("add-leave-type"));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::text("Add a kind of time off").last()));
  EXPECT_FALSE(t.exists(key("leave-preset-jury"))) << "every preset is among the defaults";
  t.enterText(key("leave-name"), "Training");
  t.tap(key("leave-photo"));
  // Another device adds the same kind while the sheet is open.
  wait(PtoService::addPolicy(device_->ctx(), "training", "Training", false, false));
  // Counted after the other device's add, so the refusal must leave this number as it is and the
  // later add must raise it by one.
  const std::string count = kinds();
  // The sheet was given the screen's list when it opened, before "training" was added elsewhere,
  // so that list cannot reveal the clash.
  t.tap(key("leave-add"));
  t.pumpUntil([&] { return t.exists(key("leave-error")); }, "the refusal");
  EXPECT_TRUE(t.exists(find::text("That kind is already on the list.")));
  EXPECT_EQ(fieldText(t, "leave-name"), "Training");
  // The photo choice must survive the refusal as the name does; the summary expected at the end of
  // the test depends on it.
  EXPECT_TRUE(*t.props<ToggleProps>(find::descendant(key("leave-photo"), find::byKind("Toggle")))
                   .value);
  EXPECT_EQ(kinds(), count);

  t.enterText(key("leave-name"), "Safety course");
  t.tap(key("leave-add"));
  // A quick add may already have closed the sheet, so the busy label, the disabled button and the
  // second press are checked only while the button is still there.
  if (t.exists(key("leave-add"))) {
    EXPECT_TRUE(t.exists(find::text("Adding\u2026")));
    EXPECT_FALSE(t.props<ButtonProps>(key("leave-add")).enabled);
    t.tap(key("leave-add"));
  }
  t.pumpUntil([&] { return t.exists(key("rule-safety_course")); }, "the added kind");
  // One more than before, even when the button was pressed twice.
  EXPECT_EQ(kinds(), std::to_string(std::stoi(count) + 1));
  EXPECT_TRUE(t.exists(find::descendant(
      key("rule-safety_course"),
      find::text("No automatic accrual. Keep the balance. Does not use the hour bank. Photo "
                 "required. Needs approval."))));
}

TEST_F(ScheduleRulesBackendTest, AFailedLoadShowsItsErrorWithRetry) {
  WidgetTester t({.size = {900, 1400}});
  int calls = 0;
  PtoSheetHooks hooks{.context = [&]() -> base::Future<SyncContext> {
    // Thrown by the hook itself, before there is a future to wait on. The call sits inside the try
    // block of _load, so it ends in the same error row as a failed request. The second call
    // succeeds, which is what Retry needs.
    if (++calls == 1) throw std::runtime_error("Exception: The server did not answer");
    return base::Future<SyncContext>::ready(device_->ctx());
  }};
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<ScheduleRulesScreen>(hooks)}));
  t.pumpUntil([&] { return t.exists(key("rules-load-error")); }, "the error");
  // The "Exception: " prefix has been dropped from the shown text.
  EXPECT_TRUE(t.exists(find::text("The server did not answer")));
  t.tap(key("rules-retry"));
  t.pumpUntil([&] { return t.exists(key("rule-vacation")); }, "the kinds");
  EXPECT_FALSE(t.exists(key("rules-load-error")));
}

// Pictures of the screen, the editor with two year ranges and the add-kind sheet, both themes,
// at the width the sidebar appears (767) and just under it.
TEST_F(ScheduleRulesBackendTest, Pictures) {
  wait(PtoService::load(device_->ctx()));
  PtoPolicy vacation;
  const std::vector<PtoPolicy> policies = wait(PtoService::policies(device_->ctx()));
  for (const auto& p : policies)
    if (p.leaveType == "vacation") vacation = p;
  vacation.accrualMethod = "service_years";
  // The values are kind, first year, last year, hours earned, hours worked and yearly hours. Years
  // 0 to 4 earn 1 hour per 40, so 2,080 / 40 gives 52 a year. From year 5 the range is open and no
  // yearly figure is given.
  vacation.serviceBands = {{"vacation", 0, 4, 1, 40, 52}, {"vacation", 5, std::nullopt, 1.5, 40, std::nullopt}};
  // Stored once before the loop, so every round shows the same two ranges.
  wait(PtoService::savePolicy(device_->ctx(), vacation));
  // Two themes, two widths and three pictures make twelve files, such as
  // rules-editor-dark-767.png.
  for (Brightness b : {Brightness::light, Brightness::dark})
    for (double width : {766.0, 767.0}) {
      const std::string tag =
          std::string(b == Brightness::dark ? "dark" : "light") + "-" + std::to_string(int(width));
      // A new tester for each round, since the add sheet is still open when a round ends.
      WidgetTester t({.size = {width, 1000}});
      open(t, *device_, b);
      shoot(t, "rules-" + tag);
      t.tap(key("rule-vacation"));
      t.pumpAndSettle();
      shoot(t, "rules-editor-" + tag);
      t.tapBarrier();
      t.pumpAndSettle();
      t.tap(key("add-leave-type"));
      t.pumpAndSettle();
      t.enterText(key("leave-name"), "Training");
      shoot(t, "rules-add-" + tag);
    }
}

}  // namespace
}  // namespace app
