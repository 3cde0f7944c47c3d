// The person editor's rule as stored, the hours "Add hours" accepts, the hire-date lines, and
// the people list's years and bank lines; headless: a kind change and refused amounts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/schedule/employee_pto_screen.h"
#include "app/schedule/pto_person_editor.h"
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

using base::DateTime;
using namespace ui;

// Leaves the other fields at their defaults, so a test sets only what it is about. Kinds other
// than vacation and sick use the kind itself as their name, which is why a bank line below expects
// a lower-case "personal".
PtoPolicy company(std::string kind, std::string method) {
  PtoPolicy p;
  p.leaveType = kind;
  p.name = kind == "vacation" ? "Vacation" : kind == "sick" ? "Sick" : kind;
  p.accrualMethod = std::move(method);
  return p;
}

TEST(PtoPersonRuleTest, WhatASaveStores) {
  // The company's values, copied as they stand when the switch goes on.
  PtoPolicy monthly = company("vacation", "per_month");
  // The amounts all differ, so a value landing in the wrong field would show.
  monthly.hoursPerPeriod = 8;
  monthly.maxBalanceHours = 120;
  monthly.yearEndAction = "rollover";
  monthly.carryoverHours = 40;
  monthly.fiscalYearStartMonth = 4;
  monthly.excessAction = "payout";
  PtoPersonRule rule = PtoPersonRule::from(monthly, nullptr);
  // A null override leaves the switch off even though the values are filled in. The next steps
  // turn it on by hand, as the sheet does.
  EXPECT_FALSE(rule.custom);
  EXPECT_EQ(rule.perPeriod, "8.0");
  rule.custom = true;
  PtoEmployeePolicy o = rule.toOverride("u1", "vacation");
  EXPECT_EQ(o.userId, "u1");
  EXPECT_EQ(o.leaveType, "vacation");
  EXPECT_EQ(o.accrualMethod, "per_month");
  EXPECT_EQ(o.hoursPerPeriod, 8);
  EXPECT_EQ(o.yearlyAllowanceHours, std::nullopt);
  EXPECT_EQ(o.maxBalanceHours, 120);
  EXPECT_EQ(o.carryoverHours, 40);
  EXPECT_EQ(o.fiscalYearStartMonth, 4);
  EXPECT_EQ(o.excessAction, "payout");
  EXPECT_EQ(o.yearEndAction, "rollover");
  // The rule does hold a pay period by now, the biweekly fallback, but per_month leaves it out of
  // the stored row.
  EXPECT_EQ(o.payPeriod, std::nullopt);

  // The last four columns are what the override should hold: hours per period, yearly allowance,
  // cap and rollover hours. Empty braces mean the field must stay unset, which is not the same as
  // 0.
  struct Case {
    const char* name;
    std::string method, yearEnd, perPeriod, cap, carry;
    std::optional<double> perPeriodStored, allowanceStored, capStored, carryStored;
  };
  // The rows change one thing at a time. "1,200" has to be read as 1200, and a cap of one space
  // has to count as blank. The 80 rollover hours are stored under rollover but not under keep. The
  // 40 becomes an allowance under front_load and is dropped under per_hour_worked, which reads
  // another field.
  const Case cases[] = {
      {"a cap with a thousands comma", "per_month", "keep", "8", "1,200", "", 8, {}, 1200, {}},
      {"a blank cap: the company's", "per_month", "keep", "8", " ", "", 8, {}, {}, {}},
      {"rollover hours hidden by keep", "per_month", "keep", "8", "", "80", 8, {}, {}, {}},
      {"rollover hours kept", "per_month", "rollover", "8", "", "80", 8, {}, {}, 80},
      {"a lump sum is the yearly allowance", "front_load", "keep", "40", "", "", {}, 40, {}, {}},
      {"unreadable numbers as none",
       "per_pay_period",
       "rollover",
       "eight",
       "lots",
       "x",
       {},
       {},
       {},
       {}},
      {"hours from the time card", "per_hour_worked", "keep", "40", "", "", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each row, so that one case cannot leak into the next.
    PtoPersonRule r = rule;
    r.method = c.method;
    r.yearEnd = c.yearEnd;
    r.perPeriod = c.perPeriod;
    r.cap = c.cap;
    r.carry = c.carry;
    const PtoEmployeePolicy s = r.toOverride("u1", "vacation");
    EXPECT_EQ(s.hoursPerPeriod, c.perPeriodStored);
    EXPECT_EQ(s.yearlyAllowanceHours, c.allowanceStored);
    EXPECT_EQ(s.maxBalanceHours, c.capStored);
    EXPECT_EQ(s.carryoverHours, c.carryStored);
  }
}

TEST(PtoPersonRuleTest, WhatOpensForAKind) {
  PtoPolicy p = company("vacation", "per_pay_period");
  // 0 here and 13 below lie just outside the two ends of the valid months, and each should move to
  // the nearer end.
  p.fiscalYearStartMonth = 0;
  PtoPersonRule r = PtoPersonRule::from(p, nullptr);
  EXPECT_EQ(r.payPeriod, "biweekly") << "no pay period anywhere";
  EXPECT_EQ(r.fiscalMonth, 1);
  p.fiscalYearStartMonth = 13;
  EXPECT_EQ(PtoPersonRule::from(p, nullptr).fiscalMonth, 12);
  // The fallback is more than something to display: it is written into the override when the
  // method is per_pay_period.
  EXPECT_EQ(PtoPersonRule::from(p, nullptr).toOverride("u", "vacation").payPeriod, "biweekly");

  // The person's own values win field by field; what they leave empty is the company's.
  p.hoursPerPeriod = 6;
  p.yearlyAllowanceHours = 50;
  p.maxBalanceHours = 100;
  p.payPeriod = "weekly";
  // Sets only a method and two amounts, so the cap, pay period and fiscal month checked below have
  // to come from the company. The month is still 13 there and comes out as 12.
  PtoEmployeePolicy own;
  own.userId = "u";
  own.leaveType = "vacation";
  own.accrualMethod = "per_hour_worked";
  own.hoursPerHourWorked = 0.0385;
  own.hoursPerPeriod = 4;
  r = PtoPersonRule::from(p, &own);
  EXPECT_TRUE(r.custom);
  EXPECT_EQ(r.method, "per_hour_worked");
  EXPECT_EQ(r.perHour, "0.0385");
  EXPECT_EQ(r.perPeriod, "4.0") << "the person's hours come before the company's allowance";
  EXPECT_EQ(r.cap, "100.0");
  EXPECT_EQ(r.payPeriod, "weekly");
  EXPECT_EQ(r.fiscalMonth, 12);
  // Within the person's own pair the allowance comes first, so 80 replaces 4. That holds although
  // the method is per_hour_worked, since from does not look at the method when it fills this
  // field.
  own.yearlyAllowanceHours = 80;
  EXPECT_EQ(PtoPersonRule::from(p, &own).perPeriod, "80.0");
  // Weeks travel only with their method.
  r.method = "yearly_weeks";
  r.weeks = "2";
  EXPECT_EQ(r.toOverride("u", "vacation").yearlyWeeks, 2);
  // The rule still carries "0.0385" as its hourly text, so this shows that a value belonging to
  // another method is left out of the stored row.
  EXPECT_EQ(r.toOverride("u", "vacation").hoursPerHourWorked, std::nullopt);
}

TEST(PtoPersonRuleTest, HoursToAdd) {
  // "0" is a readable number and is refused for not being positive, while "abc" is refused because
  // it cannot be read. " 1,000 " shows that outer spaces and a thousands comma are accepted.
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"", {}},   {"   ", {}}, {"abc", {}},       {"0", {}},
      {"-4", {}}, {"8", 8},    {" 1,000 ", 1000}, {"2.5", 2.5}};
  for (const auto& [typed, hours] : cases) EXPECT_EQ(ptoGrantAmount(typed), hours) << typed;
}

TEST(PtoPersonRuleTest, HireDateLines) {
  // Ten in the morning, while the hire dates are midnights, so the anniversary itself already
  // counts as a full year.
  const DateTime now = DateTime::local(2026, 3, 4, 10);
  EXPECT_EQ(ptoHireTitle(std::nullopt), "Hire date");
  EXPECT_EQ(ptoHireSubtitle(std::nullopt, now), "Years of service start on this date.");
  EXPECT_EQ(ptoHireTitle(DateTime::local(2019, 3, 4)), "Hired March 4, 2019");
  EXPECT_EQ(ptoHireSubtitle(DateTime::local(2019, 3, 4), now), "7 years with the company");
  EXPECT_EQ(ptoHireSubtitle(DateTime::local(2025, 3, 4), now), "1 years with the company");
  // One day short of the anniversary, so the first year is not complete.
  EXPECT_EQ(ptoHireSubtitle(DateTime::local(2025, 3, 5), now), "0 years with the company");
}

TEST(EmployeePtoLinesTest, YearsLine) {
  const DateTime now = DateTime::local(2026, 3, 4, 10);
  PtoPerson p{"u", "Ana", std::nullopt};
  EXPECT_EQ(ptoYearsLine(p, now), "");
  // The last case falls at a year's end: from December 31, 2019 to March 4, 2026 six years are
  // complete, and the seventh has only begun. Unlike the editor's subtitle, this line uses the
  // singular for one year.
  const std::pair<DateTime, const char*> cases[] = {
      {DateTime::local(2025, 4, 4), "Hired April 2025 \u00b7 0 years. "},  // eleven months
      {DateTime::local(2025, 3, 4), "Hired March 2025 \u00b7 1 year. "},   // the anniversary
      {DateTime::local(2019, 12, 31), "Hired December 2019 \u00b7 6 years. "},
  };
  for (const auto& [hired, line] : cases) {
    p.hiredOn = hired;
    EXPECT_EQ(ptoYearsLine(p, now), line);
  }
}

TEST(EmployeePtoLinesTest, BankLine) {
  // The policies stand in a different order from the balances below, so the expected line shows
  // which order counts.
  std::vector<PtoPolicy> policies = {company("vacation", "none"), company("unpaid", "none"),
                                     company("sick", "none"), company("personal", "none"),
                                     company("jury", "none")};
  policies[1].tracksBalance = false;
  policies[4].name = "Jury";
  const std::vector<PtoBalance> balances = {
      {"u", "jury", 3},     {"u", "sick", 16},        {"u", "unpaid", 99}, {"u", "vacation", 40.5},
      {"u", "personal", 8}, {"other", "vacation", 5}, {"u", "training", 7}};
  // The kinds follow the policy order. Unpaid is left out because it tracks no balance, and
  // training because it has no policy. Jury, the fifth policy, is missing although it has 3 hours:
  // three kinds are already shown.
  EXPECT_EQ(ptoBankLine("u", policies, balances), "Vacation 40.5 \u00b7 Sick 16 \u00b7 personal 8");
  // The same kind appears for two users, so this also checks that the rows are filtered by user.
  EXPECT_EQ(ptoBankLine("other", policies, balances), "Vacation 5");
  EXPECT_EQ(ptoBankLine("nobody", policies, balances), "No hours in the bank yet");
  EXPECT_EQ(ptoBankLine("u", {}, balances), "No hours in the bank yet") << "no policy, no line";
}

// Headless: the sheet over two kinds, opened from a button.
Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Stays empty until the sheet closes, which lets a test tell an open sheet from one that closed
// with false.
struct Outcome {
  std::optional<bool> saved;
};

base::Future<void> show(BuildContext& c, PtoPerson person, std::vector<PtoPolicy> policies,
                        std::shared_ptr<Outcome> out) {
  // The fixed rows give the two kinds different starting points. Vacation has 12 hours in the bank
  // and no override, so it follows the company; sick has an own rule of 4 hours a month and no
  // balance row. The user id is copied before person is moved away.
  PtoEmployeePolicy own;
  own.userId = person.userId;
  own.leaveType = "sick";
  own.accrualMethod = "per_month";
  own.hoursPerPeriod = 4;
  out->saved = co_await showPtoPersonEditor(c, std::move(person), std::move(policies),
                                            {{"u", "vacation", 12}}, {own});
}

// Puts up a small app with one button and opens the sheet by tapping it. The press handler cannot
// wait for the sheet to close, so the future is let go and the result arrives later through the
// shared Outcome.
std::shared_ptr<Outcome> open(WidgetTester& t, PtoPerson person, std::vector<PtoPolicy> policies) {
  auto out = std::make_shared<Outcome>();
  t.pumpWidget(
      App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
           .localizationsDelegates = AppLocalizations::delegates(),
           .home = Scaffold({.body = Builder({.builder = [=](BuildContext& c) {
                               // A capture by value of the reference would copy the context
                               // itself, so the handler captures a pointer to it.
                               BuildContext* ctx = &c;
                               return TextButton(
                                   {.key = ValueKey("open"),
                                    .onPressed =
                                        [=] { base::unawaited(show(*ctx, person, policies, out)); },
                                    .child = Text("Open")});
                             }})})}));
  t.tap(key("open"));
  t.pumpAndSettle();
  return out;
}

// Reads what the field shows, which is the controller's text and not the rule behind it.
std::string fieldText(WidgetTester& t, const std::string& k) {
  return t.props<EditableTextProps>(key(k)).text;
}

TEST(PtoPersonEditorSheetTest, AKindChangeDiscardsTypingButKeepsTheHireDate) {
  WidgetTester t({.size = {800, 1600}});
  PtoPolicy vacation = company("vacation", "per_month");
  vacation.hoursPerPeriod = 8;
  auto out =
      open(t, {"u", "Ana Reyes", DateTime::local(2019, 3, 4)}, {vacation, company("sick", "none")});
  ASSERT_TRUE(t.exists(find::text("Ana Reyes")));
  EXPECT_TRUE(t.exists(find::text("Bank: 12 hours")));
  EXPECT_TRUE(t.exists(find::text("Uses the company rule (8 hours each month).")));
  EXPECT_FALSE(t.exists(key("pto-person-cap"))) << "the rule block waits for the switch";
  t.tap(key("pto-person-custom"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Save this person")));
  EXPECT_EQ(fieldText(t, "pto-person-per-period"), "8.0");
  // The first two entries belong to the rule and must be gone after the kind changes. The grant
  // hours do not and must survive.
  t.enterText(key("pto-person-per-period"), "99");
  t.enterText(key("pto-person-cap"), "500");
  t.enterText(key("pto-person-grant"), "3");

  // A hire date picked in the calendar: the 15th of the month shown.
  t.tap(key("pto-person-hired"));
  t.pumpAndSettle();
  t.tap(find::text("15"));
  t.tap(find::text("OK"));
  t.pumpAndSettle();
  // Only a day was chosen. March 2019 comes from the calendar opening on the current hire date.
  EXPECT_TRUE(t.exists(find::text("Hired March 15, 2019")));

  t.tap(key("pto-person-kind"));
  t.pumpAndSettle();
  t.tap(find::text("Sick").last());
  t.pumpAndSettle();
  // The sick kind opens on the person's own monthly rule.
  EXPECT_TRUE(t.exists(find::text("Bank: 0 hours")));
  // The 99 typed for vacation has given way to the 4 hours of the sick override. The cap is blank,
  // since neither the override nor the company sets one, so the typed 500 is gone too.
  EXPECT_EQ(fieldText(t, "pto-person-per-period"), "4.0");
  EXPECT_EQ(fieldText(t, "pto-person-cap"), "");
  t.tap(key("pto-person-kind"));
  t.pumpAndSettle();
  t.tap(find::text("Vacation").last());
  t.pumpAndSettle();
  // The switch was turned on for vacation earlier but not saved. Coming back rebuilds the rule
  // from a missing override, which turns it off again.
  EXPECT_FALSE(t.exists(key("pto-person-cap"))) << "back on the company rule, switch off";
  EXPECT_TRUE(t.exists(find::text("Hired March 15, 2019")));
  EXPECT_EQ(fieldText(t, "pto-person-grant"), "3");
  // Changing kinds and picking a date do not close the sheet, so no result has come back yet.
  EXPECT_FALSE(out->saved.has_value());
}

TEST(PtoPersonEditorSheetTest, RefusedAmountsSendNothing) {
  WidgetTester t({.size = {800, 1600}});
  auto out = open(t, {"u", "Ana Reyes", std::nullopt}, {company("vacation", "none")});
  EXPECT_TRUE(t.exists(find::text("Hire date")));
  EXPECT_TRUE(t.exists(find::text("Years of service start on this date.")));
  // One case for each way to fail: blank, unreadable, zero and negative. They all give the same
  // sentence.
  for (const char* typed : {"", "abc", "0", "-4"}) {
    SCOPED_TRACE(typed);
    t.enterText(key("pto-person-grant"), typed);
    t.tap(key("pto-person-add"));
    t.pumpAndSettle();
    EXPECT_TRUE(
        t.exists(find::descendant(key("pto-person-error"), find::text("Enter hours to add."))));
    // A refused amount returns before the busy flag is set, so the button must not be left
    // disabled.
    EXPECT_TRUE(t.props<ButtonProps>(key("pto-person-add")).enabled);
  }
  EXPECT_FALSE(out->saved.has_value()) << "the sheet stays open";
}

TEST(EmployeePtoScreenTest, AFailedFirstLoadShowsItsSentenceOverAnEmptyList) {
  WidgetTester t({.size = {800, 1000}});
  // Throws from the call itself and does not return a failed future, so the screen has to catch an
  // error raised before there is anything to wait for.
  PtoSheetHooks hooks{.context = []() -> base::Future<SyncContext> {
    throw std::runtime_error("Exception: The server did not answer");
  }};
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .localizationsDelegates = AppLocalizations::delegates(),
                    .home = make<EmployeePtoScreen>(hooks)}));
  // The load finishes on its own time, so the test pumps until the message appears.
  t.pumpUntil([&] { return !t.snackBarText().empty(); }, "the snack bar");
  // The leading "Exception: " is expected to be cut off before the sentence is shown.
  EXPECT_EQ(t.snackBarText(), "The server did not answer");
  EXPECT_TRUE(t.exists(find::text("Time off by person")));
  // The screen still draws its title and the line for an empty list, so a failed load does not
  // leave it blank.
  EXPECT_TRUE(t.exists(find::text("No one is in this company yet.")));
}

}  // namespace
}  // namespace app
