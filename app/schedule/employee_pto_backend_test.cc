// The people screen and its person editor headless against the local backend: no policies opens
// nothing, a grant raises the bank, a saved own rule reaches the next accrual, and a member's
// hire date, own rule and grant are refused with the backend's sentence in the sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/l10n/app_localizations.h"
#include "app/schedule/employee_pto_screen.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/secondary_shell.h"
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

// The tests work the people screen through a device's sync context, then check the outcome with
// SQL instead of trusting what the screen shows. The person edited is always the owner, `me_`,
// even when a member's device is the one signed in. `PtoService::load` has to run before the
// editor is opened, because without policies a tap opens nothing. After a save or grant the tests
// wait for the sheet to close before they query.
Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

class EmployeePtoBackendTest : public testing::DeviceBackendTest {
 protected:
  EmployeePtoBackendTest() : DeviceBackendTest({.tag = "people", .organization = "People Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // The base SetUp may have skipped or failed, and the devices below need its backend.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice();
    me_ = ownerUserId();
  }

  // `shell`: inside the secondary shell, as the route shows it.
  void open(WidgetTester& t, const testing::Device& device,
            Brightness brightness = Brightness::light, bool shell = false) {
    // The hook keeps a reference to the device, so the device must outlive the tester. Tests use
    // the fixture's `device_` or declare their own before the tester.
    PtoSheetHooks hooks{
        .context = [&device] { return base::Future<SyncContext>::ready(device.ctx()); }};
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = shell ? make<SecondaryShell>(make<EmployeePtoScreen>(hooks), "Schedule")
                           : make<EmployeePtoScreen>(hooks)}));
    t.pumpUntil([&] { return t.exists(key("person-" + me_)); }, "the people");
  }
  // Needs the policies loaded beforehand; the grant button stands for the open sheet.
  void openEditor(WidgetTester& t) {
    t.tap(key("person-" + me_));
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(key("pto-person-add")));
  }
  // The hours as the database prints them, such as "10", or "" when the person has no bank of this
  // kind yet.
  std::string bank(const std::string& kind) {
    const auto rows =
        sql("select hours::text as h from public.pto_balances where organization_id "
            "= $1 and user_id = $2::uuid and leave_type = $3",
            {org_, me_, kind});
    return rows.empty() ? "" : rows[0]["h"].get<std::string>();
  }
  // "" stands for no hire date. The person's member row must exist, as the first row is read
  // unchecked.
  std::string hiredOn() {
    return sql(
        "select coalesce(hired_on::text, '') as d from public.organization_members "
        "where organization_id = $1 and user_id = $2::uuid",
        {org_, me_})[0]["d"];
  }
  // Counts the own rules of the whole organization, for every person and kind.
  std::string ownRules() {
    return sql(
        "select count(*)::text as n from public.pto_employee_policies "
        "where organization_id = $1",
        {org_})[0]["n"];
  }
  // What the field holds now, saved or not.
  static std::string fieldText(WidgetTester& t, const std::string& k) {
    return t.props<EditableTextProps>(key(k)).text;
  }
  void shoot(WidgetTester& t, const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(folder + "/" + name + ".png"));
  }

  std::unique_ptr<testing::Device> device_;
  std::string me_;
};

// The one test that never calls `PtoService::load`, so the organization has no policies.
TEST_F(EmployeePtoBackendTest, WithoutPoliciesATapOpensNothing) {
  WidgetTester t({.size = {900, 1200}});
  open(t, *device_);
  EXPECT_TRUE(t.exists(find::textContaining("No hours in the bank yet")));
  t.tap(key("person-" + me_));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(key("pto-person-add")));
  EXPECT_FALSE(t.exists(find::text("Custom rule for this person")));
}

TEST_F(EmployeePtoBackendTest, AGrantOfEightHoursRaisesTheBank) {
  wait(PtoService::load(device_->ctx()));
  const std::string before = bank("vacation");
  WidgetTester t({.size = {900, 1400}});
  open(t, *device_);
  openEditor(t);
  t.enterText(key("pto-person-grant"), "8");
  // The spaces around the note are there to be trimmed: the ledger must hold "makeup day".
  t.enterText(key("pto-person-note"), "  makeup day  ");
  t.tap(key("pto-person-add"));
  t.pumpUntil([&] { return !t.exists(key("pto-person-add")); }, "the sheet closing");
  // An absent bank counts as 0, so the check is on the rise of 8 and not on a fixed total.
  EXPECT_EQ(std::stod(bank("vacation")), std::stod(before.empty() ? "0" : before) + 8);
  EXPECT_EQ(sql("select note from public.pto_ledger where organization_id = $1 and entry_kind = "
                "'grant'",
                {org_})[0]["note"],
            "makeup day");
  // The sheet closing does not mean the list is fresh; the new hours appear only once the screen
  // has read again.
  t.pumpUntil([&] { return t.exists(find::textContaining("Vacation 8")); }, "the reload");
}

TEST_F(EmployeePtoBackendTest, ASavedOwnRuleReachesTheNextAccrual) {
  wait(PtoService::load(device_->ctx()));
  {
    // The block ends this tester before the bank is changed by SQL and the next accrual runs.
    WidgetTester t({.size = {900, 1600}});
    open(t, *device_);
    openEditor(t);
    EXPECT_TRUE(t.exists(find::textContaining("Uses the company rule (")));
    t.tap(key("pto-person-custom"));
    t.pumpAndSettle();
    t.tap(key("pto-person-method"));
    t.pumpAndSettle();
    t.tap(find::text("A grant each month").last());
    t.pumpAndSettle();
    t.enterText(key("pto-person-per-period"), "10");
    // Typed with a thousands separator; it must be stored as 1200, not cut at the comma or
    // refused.
    t.enterText(key("pto-person-cap"), "1,200");
    t.tap(key("pto-person-save"));
    t.pumpUntil([&] { return !t.exists(key("pto-person-add")); }, "the sheet closing");
    t.pumpUntil([&] { return t.exists(find::textContaining("Custom rule. ")); }, "the reload");
  }
  const auto rule =
      sql("select accrual_method as m, hours_per_period::text as p, "
          "max_balance_hours::text as cap from public.pto_employee_policies "
          "where organization_id = $1 and user_id = $2::uuid and leave_type = "
          "'vacation'",
          {org_, me_});
  ASSERT_EQ(rule.size(), 1u);
  EXPECT_EQ(rule[0]["m"], "per_month");
  EXPECT_EQ(rule[0]["p"], "10");
  EXPECT_EQ(rule[0]["cap"], "1200");
  EXPECT_EQ(hiredOn(), "") << "no hire date picked, none written";

  // The bank last accrued on the last day of last month: the next accrual (on the real clock,
  // outside the tester's) meets one first of the month.
  sql("update public.pto_balances set hours = 0, last_accrued_on = "
      "date_trunc('month', current_date)::date - 1 "
      "where organization_id = $1 and user_id = $2::uuid and leave_type = 'vacation'",
      {org_, me_});
  wait(PtoService::load(device_->ctx()));
  EXPECT_EQ(bank("vacation"), "10") << "the company rule earns nothing";

  // Back to the company rule: only this kind's own rule goes.
  sql("insert into public.pto_employee_policies (organization_id, user_id, leave_type, "
      "accrual_method) values ($1, $2::uuid, 'sick', 'per_month')",
      {org_, me_});
  WidgetTester t({.size = {900, 1600}});
  open(t, *device_);
  openEditor(t);
  const Finder custom = find::descendant(key("pto-person-custom"), find::byKind("Toggle"));
  // On as the editor opens, because the saved vacation rule exists.
  EXPECT_TRUE(*t.props<ToggleProps>(custom).value);
  t.tap(custom);
  t.pumpAndSettle();
  t.tap(key("pto-person-save"));
  t.pumpUntil([&] { return !t.exists(key("pto-person-add")); }, "the sheet closing");
  // Down from two, vacation and sick, to one.
  EXPECT_EQ(ownRules(), "1");
}

TEST_F(EmployeePtoBackendTest, AMembersWritesAreRefusedWithTheBackendsSentence) {
  wait(PtoService::load(device_->ctx()));
  // The owner sets a date first, so a refused write can be told from one that went through.
  wait(PtoService::saveHiredOn(device_->ctx(), me_, base::DateTime::local(2019, 3, 4)));
  auto member = memberDevice("people-member");
  WidgetTester t({.size = {900, 1600}});
  open(t, *member);
  openEditor(t);
  // Waits for the sentence inside the sheet's error, then checks that both buttons work again, so
  // the person can retry. The grant's refusal comes between the two about hire dates, so each wait
  // needs a new sentence and cannot pass on an old one.
  const auto refusal = [&](const char* sentence) {
    t.pumpUntil(
        [&] { return t.exists(find::descendant(key("pto-person-error"), find::text(sentence))); },
        sentence);
    EXPECT_TRUE(t.props<ButtonProps>(key("pto-person-add")).enabled);
    EXPECT_TRUE(t.props<ButtonProps>(key("pto-person-save")).enabled);
  };

  t.tap(key("pto-person-save"));  // "Use the company rule": the hire date goes first
  refusal("Only an owner or admin can change hire dates");
  EXPECT_EQ(hiredOn(), "2019-03-04");

  // Turning the own rule on brings up its fields, the cap among them.
  t.tap(find::descendant(key("pto-person-custom"), find::byKind("Toggle")));
  t.pumpAndSettle();
  t.enterText(key("pto-person-cap"), "40");
  t.enterText(key("pto-person-grant"), "8");
  t.tap(key("pto-person-add"));
  refusal("Only an owner or admin can grant hours");
  t.tap(key("pto-person-save"));
  refusal("Only an owner or admin can change hire dates");
  // The sheet's save stops at the hire date, so the own rule is also tried on its own.
  try {
    PtoEmployeePolicy own;
    own.userId = me_;
    own.leaveType = "vacation";
    own.accrualMethod = "none";
    wait(PtoService::saveEmployeePolicy(member->ctx(), own));
    // Records a failure without throwing, so the catch below does not swallow it.
    ADD_FAILURE() << "a member wrote an own rule";
  } catch (...) {
    // Goes through the same function that words errors for the user, so the backend's sentence is
    // compared and not the raw exception.
    EXPECT_EQ(ptoErrorMessage(std::current_exception()),
              "Only an owner or admin can change time-off rules");
  }
  EXPECT_EQ(ownRules(), "0");
  EXPECT_EQ(fieldText(t, "pto-person-cap"), "40") << "the sheet keeps what was typed";
  EXPECT_EQ(fieldText(t, "pto-person-grant"), "8");
  // "0" and not "": the load made the bank, and the refused grant added nothing.
  EXPECT_EQ(bank("vacation"), "0");
}

// The list and the editor, both themes, at the width the sidebar appears (767) and just under.
TEST_F(EmployeePtoBackendTest, Pictures) {
  wait(PtoService::load(device_->ctx()));
  wait(PtoService::saveHiredOn(device_->ctx(), me_, base::DateTime::local(2019, 3, 4)));
  wait(PtoService::grantHours(device_->ctx(), me_, "vacation", 40.5, ""));
  wait(PtoService::grantHours(device_->ctx(), me_, "sick", 16, ""));
  for (Brightness b : {Brightness::light, Brightness::dark})
    for (double width : {766.0, 767.0}) {
      const std::string tag =
          std::string(b == Brightness::dark ? "dark" : "light") + "-" + std::to_string(int(width));
      WidgetTester t({.size = {width, 1000}});
      // Inside the shell, since the sidebar that appears at 767 is not part of the screen itself.
      open(t, *device_, b, true);
      shoot(t, "people-" + tag);
      openEditor(t);
      // Opens the own rule's fields for the picture. Nothing is saved, so the next round starts
      // from the company rule again.
      t.tap(key("pto-person-custom"));
      t.pumpAndSettle();
      shoot(t, "person-editor-" + tag);
    }
}

}  // namespace
}  // namespace app
