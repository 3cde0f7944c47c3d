// What the policy editor saves from what its fields hold: numbers read as a person types them,
// the columns each method keeps or empties, and the year ranges of a years-of-service kind; the
// rules screen's line per kind; the keys and refusals of a kind being added.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule/pto_add_leave_sheet.h"
#include "app/schedule/pto_policy_editor.h"
#include "app/schedule/schedule_rules_screen.h"

namespace app {
namespace {

// The id, leaveType, name and isActive set here are not edited through the draft. A save has to
// carry them over from the stored policy, which the last case of WhatASaveStores checks.
PtoPolicy stored() {
  PtoPolicy p;
  p.id = 7;
  p.leaveType = "vacation";
  p.name = "Vacation";
  p.isActive = false;
  return p;
}

TEST(PtoPolicyEditorTest, NumbersAreReadAsTyped) {
  // Both readers get the same text. The whole-number reader turns down "2.5" rather than rounding
  // it, and takes no commas. Trailing words spoil a number for both, and "nan" and "inf" are
  // refused although strtod would read them.
  const struct {
    const char* text;
    std::optional<double> amount;
    std::optional<int> whole;
  } cases[] = {
      {"1,000", 1000, std::nullopt},  // commas only leave amounts
      {" 12 ", 12, 12},
      {"2.5", 2.5, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"eight", std::nullopt, std::nullopt},
      {"8 hrs", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"+4", 4, 4},
      {"0.0385", 0.0385, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ptoReadAmount(c.text), c.amount);
    EXPECT_EQ(ptoReadWhole(c.text), c.whole);
  }
}

TEST(PtoPolicyEditorTest, WhatOpensFromTheStoredPolicy) {
  PtoPolicy p = stored();
  // Months outside 1 to 12 are pulled to the nearer end: 0 opens as 1, and 13 further down opens
  // as 12.
  p.fiscalYearStartMonth = 0;
  p.hoursPerDay = 8;
  p.hoursPerHourWorked = 0.0385;
  // hoursPerPeriod is left unset, so the amount field falls back to these 40 hours. Once
  // hoursPerPeriod is 6 below, it wins although the allowance is still there.
  p.yearlyAllowanceHours = 40;
  p.minNoticeDays = 0;
  PtoPolicyDraft d = PtoPolicyDraft::from(p);
  EXPECT_EQ(d.fiscalMonth, 1);
  EXPECT_EQ(d.payPeriod, "biweekly") << "no pay period opens as every two weeks";
  EXPECT_EQ(d.dayHours, "8.0");
  // Rates keep their decimals; rounding to one place, as the day length is shown, would turn
  // 0.0385 into 0.0.
  EXPECT_EQ(d.perHour, "0.0385");
  EXPECT_EQ(d.perPeriod, "40.0") << "the allowance fills in for missing per-period hours";
  // A stored 0 opens as "0" while a missing value opens blank, so the two stay apart in the
  // fields.
  EXPECT_EQ(d.notice, "0");
  EXPECT_EQ(d.cap, "");
  // With no stored bands the draft opens with one example range, years 1 to 3, instead of an empty
  // list.
  ASSERT_EQ(d.bands.size(), 1u);
  EXPECT_EQ(d.bands[0].minYears, "1");
  EXPECT_EQ(d.bands[0].maxYears, "3");

  p.fiscalYearStartMonth = 13;
  p.hoursPerPeriod = 6;
  // Values run: leave type, first year, last year, hours earned, per hours worked, yearly stop.
  // The first band has neither a last year nor a stop, the second has both; its 130 is 2.5 x 2,080
  // / 40.
  p.serviceBands = {{"vacation", 0, std::nullopt, 1, 40, std::nullopt},
                    {"vacation", 5, 9, 2.5, 40, 130}};
  d = PtoPolicyDraft::from(p);
  EXPECT_EQ(d.fiscalMonth, 12);
  EXPECT_EQ(d.perPeriod, "6.0");
  ASSERT_EQ(d.bands.size(), 2u);
  EXPECT_EQ(d.bands[0].maxYears, "");
  EXPECT_EQ(d.bands[0].per, "40.0");
  // The draft holds a yes or no for the stop, not the stored hours: yes when yearlyHours is there,
  // no when it is missing.
  EXPECT_FALSE(d.bands[0].stopAtYearly);
  EXPECT_EQ(d.bands[1].maxYears, "9");
  EXPECT_EQ(d.bands[1].earned, "2.5");
  EXPECT_TRUE(d.bands[1].stopAtYearly);
}

TEST(PtoPolicyEditorTest, WhatASaveStores) {
  using Edit = std::function<void(PtoPolicyDraft&)>;
  using Check = std::function<void(const PtoPolicy&)>;
  // Starting policies for the cases that need stored values already in the columns a save may
  // keep, move or empty.
  PtoPolicy frontLoad = stored();
  frontLoad.accrualMethod = "front_load";
  frontLoad.yearlyAllowanceHours = 80;
  PtoPolicy rollover = stored();
  rollover.yearEndAction = "rollover";
  rollover.carryoverHours = 40;
  // The years 2 to 4 and the stop of 52 differ from the example range and from the draft's edit,
  // so the check can tell which bands were saved.
  PtoPolicy banded = stored();
  banded.serviceBands = {{"vacation", 2, 4, 1, 40, 52}};
  PtoPolicy odd = stored();
  odd.accrualMethod = "per_quarter";

  const struct {
    const char* name;
    PtoPolicy policy;
    Edit edit;
    Check check;
  } cases[] = {
      {"service years with no bands stores the example range", stored(),
       [](PtoPolicyDraft& d) { d.method = "service_years"; },
       [](const PtoPolicy& p) {
         // ASSERT leaves just this lambda, which has to return void for it to compile. It keeps
         // the index below off an empty vector, and the loop then goes on with the next case.
         ASSERT_EQ(p.serviceBands.size(), 1u);
         const auto& b = p.serviceBands[0];
         EXPECT_EQ(b.leaveType, "vacation");
         EXPECT_EQ(b.minYears, 1);
         EXPECT_EQ(b.maxYears, 3);
         EXPECT_DOUBLE_EQ(b.hoursEarned, 0.25);
         EXPECT_DOUBLE_EQ(b.perHoursWorked, 40);
         // The stop is worked out, not typed: 0.25 hours x 2,080 / 40 = 13.
         EXPECT_EQ(b.yearlyHours, 13);
       }},
      {"ranges that cannot earn are dropped", stored(),
       [](PtoPolicyDraft& d) {
         d.method = "service_years";
         // A range reads: from, to, earned, per, stop. Each of the three fails on a different
         // part: nothing earned, a per of 0 that can't be divided by, and a first year that is no
         // number. With all of them dropped the list stays empty; the example range is not put
         // back.
         d.bands = {{"0", "2", "", "40", true}, {"3", "", "1", "0", true},
                    {"x", "", "1", "40", true}};
       },
       [](const PtoPolicy& p) { EXPECT_TRUE(p.serviceBands.empty()); }},
      {"an open range and a range without its stop", stored(),
       [](PtoPolicyDraft& d) {
         d.method = "service_years";
         // Commas are taken out, not read as decimal points, so "1,5" is 15 and "1,000" is 1000. A
         // last year of " " or "later" leaves the range open instead of dropping it.
         d.bands = {{"0", "4", "1", "40", false}, {"5", " ", "1,5", "1,000", true},
                    {"9", "later", "2", "40", false}};
       },
       [](const PtoPolicy& p) {
         ASSERT_EQ(p.serviceBands.size(), 3u);
         EXPECT_EQ(p.serviceBands[0].maxYears, 4);
         EXPECT_FALSE(p.serviceBands[0].yearlyHours.has_value());
         EXPECT_FALSE(p.serviceBands[1].maxYears.has_value());
         EXPECT_DOUBLE_EQ(p.serviceBands[1].hoursEarned, 15);
         EXPECT_DOUBLE_EQ(p.serviceBands[1].perHoursWorked, 1000);
         // 15 x 2,080 / 1,000 = 31.2.
         EXPECT_EQ(p.serviceBands[1].yearlyHours, 31.2);
         EXPECT_FALSE(p.serviceBands[2].maxYears.has_value()) << "unreadable upper year";
       }},
      {"a stopped range earning nothing stops at 0", stored(),
       [](PtoPolicyDraft& d) {
         d.method = "service_years";
         // An earned "0" is a number, so the range is kept, unlike the blank one above. Its stop
         // is then stored as 0, which is not the same as having no stop.
         d.bands = {{"0", "", "0", "40", true}};
       },
       [](const PtoPolicy& p) {
         ASSERT_EQ(p.serviceBands.size(), 1u);
         EXPECT_EQ(p.serviceBands[0].yearlyHours, 0);
       }},
      {"another method keeps the stored bands", banded,
       [](PtoPolicyDraft& d) {
         d.method = "per_month";
         // Bands in the draft count only under service_years. Another method ignores them and
         // leaves the stored ones, so this 9-hour range must not turn up in the result.
         d.bands = {{"0", "", "9", "40", true}};
       },
       [](const PtoPolicy& p) {
         ASSERT_EQ(p.serviceBands.size(), 1u);
         EXPECT_EQ(p.serviceBands[0].minYears, 2);
         EXPECT_EQ(p.serviceBands[0].yearlyHours, 52);
       }},
      {"numbers as typed", stored(),
       [](PtoPolicyDraft& d) {
         // The cap is an amount and may have a comma. The notice must be a whole number, so 2.5
         // falls to 0 rather than to 2 or 3. Spaces around 16 do no harm.
         d.cap = "1,000";
         d.dayHours = "";
         d.notice = "2.5";
         d.autoApprove = " 16 ";
       },
       [](const PtoPolicy& p) {
         EXPECT_EQ(p.maxBalanceHours, 1000);
         EXPECT_DOUBLE_EQ(p.hoursPerDay, 8);
         EXPECT_EQ(p.minNoticeDays, 0);
         EXPECT_EQ(p.autoApproveHours, 16);
       }},
      {"blank cap, letters in the day, blank notice", stored(),
       [](PtoPolicyDraft& d) {
         // A blank cap means no cap, so the column is emptied. Storing 0 would say something quite
         // different.
         d.cap = " ";
         d.dayHours = "ten";
         d.notice = "";
       },
       [](const PtoPolicy& p) {
         EXPECT_FALSE(p.maxBalanceHours.has_value());
         // The day length can't be left empty: blank and unreadable text both end as 8 here.
         EXPECT_DOUBLE_EQ(p.hoursPerDay, 8);
         EXPECT_EQ(p.minNoticeDays, 0);
       }},
      {"a notice with a thousands comma is no number", stored(),
       [](PtoPolicyDraft& d) { d.notice = "1,000"; },
       [](const PtoPolicy& p) { EXPECT_EQ(p.minNoticeDays, 0); }},
      {"front load to per month moves the amount", frontLoad,
       [](PtoPolicyDraft& d) { d.method = "per_month"; },
       [](const PtoPolicy& p) {
         // One amount field serves both methods. It opened with the 80 of the allowance, and the
         // save puts it in the column of the new method and empties the other, so the hours aren't
         // held twice.
         EXPECT_EQ(p.hoursPerPeriod, 80);
         EXPECT_FALSE(p.yearlyAllowanceHours.has_value());
         EXPECT_FALSE(p.payPeriod.has_value());
       }},
      {"front load keeps its amount as the allowance", frontLoad, [](PtoPolicyDraft&) {},
       [](const PtoPolicy& p) {
         // Nothing was edited, so this is the plain round trip: 80 goes from the allowance into
         // the amount field and back to the same column.
         EXPECT_EQ(p.yearlyAllowanceHours, 80);
         EXPECT_FALSE(p.hoursPerPeriod.has_value());
       }},
      {"pay period only for per pay period", stored(),
       [](PtoPolicyDraft& d) {
         d.method = "per_pay_period";
         d.perPeriod = "3.08";
         // Text left over from another method. A save empties the rate here instead of storing a
         // value this method doesn't use.
         d.perHour = "0.5";
       },
       [](const PtoPolicy& p) {
         // Nobody picked a pay period; the draft opened with every two weeks and the save makes
         // that choice stored.
         EXPECT_EQ(p.payPeriod, "biweekly");
         EXPECT_EQ(p.hoursPerPeriod, 3.08);
         EXPECT_FALSE(p.hoursPerHourWorked.has_value());
       }},
      {"per hour worked", stored(),
       [](PtoPolicyDraft& d) {
         d.method = "per_hour_worked";
         d.perHour = "0.0385";
         // The reverse of the case above: now the rate is kept, and the per-period amount reaches
         // neither of its two columns.
         d.perPeriod = "9";
       },
       [](const PtoPolicy& p) {
         EXPECT_EQ(p.hoursPerHourWorked, 0.0385);
         EXPECT_FALSE(p.hoursPerPeriod.has_value());
         EXPECT_FALSE(p.yearlyAllowanceHours.has_value());
       }},
      {"yearly weeks", stored(),
       [](PtoPolicyDraft& d) {
         d.method = "yearly_weeks";
         d.weeks = "3";
       },
       [](const PtoPolicy& p) { EXPECT_EQ(p.yearlyWeeks, 3); }},
      {"weeks are dropped by another method", stored(),
       [](PtoPolicyDraft& d) { d.weeks = "3"; },
       [](const PtoPolicy& p) { EXPECT_FALSE(p.yearlyWeeks.has_value()); }},
      {"year end away from rollover keeps the carry", rollover,
       [](PtoPolicyDraft& d) {
         d.yearEnd = "payout";
         d.carry = "10";
       },
       [](const PtoPolicy& p) {
         EXPECT_EQ(p.yearEndAction, "payout");
         // The typed 10 is ignored because payout has no carry, and the stored 40 stays. When the
         // year end is still a rollover, as in the next case, a blank carry does empty the column
         // and means no limit.
         EXPECT_EQ(p.carryoverHours, 40);
       }},
      {"rollover with a blank carry rolls everything", rollover,
       [](PtoPolicyDraft& d) { d.carry = ""; },
       [](const PtoPolicy& p) { EXPECT_FALSE(p.carryoverHours.has_value()); }},
      {"an unknown method is saved unchanged with its per-period hours", odd,
       [](PtoPolicyDraft& d) { d.perPeriod = "12"; },
       [](const PtoPolicy& p) {
         // A method string outside the known ones is passed through, and the amount typed goes to
         // hoursPerPeriod, as it does for the monthly kind.
         EXPECT_EQ(p.accrualMethod, "per_quarter");
         EXPECT_EQ(p.hoursPerPeriod, 12);
       }},
      {"own columns stay, switches and pickers are taken", stored(),
       [](PtoPolicyDraft& d) {
         d.fiscalMonth = 4;
         d.bank = false;
         d.proof = true;
         d.needsApproval = false;
         d.excess = "payout";
       },
       [](const PtoPolicy& p) {
         EXPECT_EQ(p.id, 7);
         EXPECT_EQ(p.leaveType, "vacation");
         EXPECT_EQ(p.name, "Vacation");
         EXPECT_FALSE(p.isActive);
         EXPECT_EQ(p.fiscalYearStartMonth, 4);
         // The picked month goes to fiscalYearStartMonth alone; the annualOn columns are not
         // filled from it.
         EXPECT_FALSE(p.annualOnMonth.has_value());
         EXPECT_EQ(p.annualOnDay, 1);
         EXPECT_FALSE(p.tracksBalance);
         EXPECT_TRUE(p.requiresProof);
         EXPECT_FALSE(p.requiresApproval);
         EXPECT_EQ(p.excessAction, "payout");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh draft per case, so one edit can't leak into the next. apply gets the same stored
    // policy the draft came from, because the columns the draft lacks or leaves alone are taken
    // from it.
    PtoPolicyDraft d = PtoPolicyDraft::from(c.policy);
    c.edit(d);
    c.check(d.apply(c.policy));
  }
}

// A preview needs a whole first year, readable earned hours and a per above 0. "1.5" fails as a
// year although it would do as an amount. The last year may be blank.
TEST(PtoPolicyEditorTest, ARangePreviewsOnlyWhenItCanEarn) {
  const struct {
    PtoBandText range;
    bool previews;
  } cases[] = {
      {PtoBandText::example(), true},   {{"0", "", "1", "40", true}, true},
      {{"", "", "1", "40", true}, false}, {{"1.5", "", "1", "40", true}, false},
      {{"0", "", "", "40", true}, false}, {{"0", "", "1", "-2", true}, false},
      {{"0", "", "1", "", true}, false},
  };
  for (const auto& c : cases) {
    // These cases have no name, so the texts themselves label a failure.
    SCOPED_TRACE(c.range.minYears + "/" + c.range.earned + "/" + c.range.per);
    EXPECT_EQ(c.range.preview("vacation").has_value(), c.previews);
  }
}

TEST(PtoRuleSummaryTest, OneLinePerKind) {
  const auto with = [](std::function<void(PtoPolicy&)> edit) {
    PtoPolicy p = stored();
    // stored() is inactive, which would put "Hidden from requests." in front of every summary.
    p.isActive = true;
    edit(p);
    return p;
  };
  const struct {
    const char* name;
    PtoPolicy policy;
    const char* summary;
  } cases[] = {
      {"a new kind with the photo on and the bank off", with([](PtoPolicy& p) {
         p.requiresProof = true;
         // Without a balance there is no cap to speak of, so the hour bank sentence takes the
         // place of the cap sentence.
         p.tracksBalance = false;
       }),
       "No automatic accrual. Keep the balance. Does not use the hour bank. Photo required. Needs "
       "approval."},
      {"hidden, no bank whatever the cap rule", with([](PtoPolicy& p) {
         p.isActive = false;
         p.tracksBalance = false;
         // Set to show that the cap rule stays out of the line while the bank is off: no word
         // about paid hours follows.
         p.excessAction = "payout";
         p.requiresApproval = false;
       }),
       "Hidden from requests. No automatic accrual. Keep the balance. Does not use the hour bank. "
       "No approval."},
      {"payout past the cap", with([](PtoPolicy& p) {
         p.excessAction = "payout";
         p.accrualMethod = "per_month";
         // Shown rounded to one decimal as 6.7, while the whole 40 of the carry gets no decimals.
         p.hoursPerPeriod = 6.67;
         p.yearEndAction = "rollover";
         p.carryoverHours = 40;
       }),
       "6.7 hours each month. Roll over 40 hours. Hours past the cap are paid. Needs approval."},
      {"any other cap rule stops", with([](PtoPolicy& p) { p.excessAction = "bank"; }),
       "No automatic accrual. Keep the balance. Stops at the cap. Needs approval."},
      {"a sentence of a label ends once", with([](PtoPolicy& p) {
         p.accrualMethod = "yearly_weeks";
         // This label is already a full sentence with its own full stop, and the summary must not
         // add a second. The figures are 2 x 40 = 80 and 80 / 12 = 6.7.
         p.yearlyWeeks = 2;
       }),
       "2 weeks is 80 hours a year, about 6.7 hours each month. Keep the balance. Stops at the "
       "cap. Needs approval."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ptoRuleSummary(c.policy), c.summary);
  }
}

TEST(PtoAddLeaveTest, KeysAndRefusals) {
  // Jury is left out of the existing list, so the first cases may add it. It is used further down,
  // where presets already taken are held back.
  PtoPolicy jury = stored();
  jury.leaveType = "jury";
  PtoPolicy personal = stored();
  personal.leaveType = "personal";
  const std::vector<PtoPolicy> existing = {stored(), personal};
  const struct {
    const char* typed;
    std::optional<std::string> preset;
    const char* leaveType;
    const char* refusal;
  } cases[] = {
      {"Jury duty", "jury", "jury", nullptr},
      {"  Jury duty! ", std::nullopt, "jury_duty", nullptr},  // typing let go of the chip
      {"2nd shift leave", std::nullopt, "leave_2nd_shift_leave", nullptr},
      {"!?#", std::nullopt, "", "Name this kind of time off."},
      {"   ", std::nullopt, "", "Name this kind of time off."},
      {"", "jury", "jury", "Name this kind of time off."},
      {"Vacation", std::nullopt, "vacation", "That kind is already on the list."},
      {"Personal", "personal", "personal", "That kind is already on the list."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A chosen preset gives the key as it is. Otherwise the key is made from the name: trimmed,
    // lower case, punctuation dropped, underscores for spaces, so "  Jury duty! " gives jury_duty.
    // A leading digit gets "leave_" in front. A blank name is refused even with a preset.
    const PtoNewKind kind = ptoNewKind(c.typed, c.preset, existing);
    EXPECT_EQ(kind.leaveType, c.leaveType);
    // nullptr marks a name that is accepted. It is turned into nullopt first, as building a
    // std::string from a null pointer is undefined.
    EXPECT_EQ(kind.refusal, c.refusal ? std::optional<std::string>(c.refusal) : std::nullopt);
  }
  const auto offered = ptoOfferedPresets({stored(), jury});
  std::vector<std::string> keys;
  for (const auto& p : offered) keys.push_back(p.key);
  // Vacation and jury are on the list passed in, so they are not offered; the rest keep their
  // order.
  EXPECT_EQ(keys, (std::vector<std::string>{"paternity", "bereavement", "personal"}));

  // The duplicate wording and the bare code each lead to the sentence ptoNewKind uses, so a clash
  // found by the backend reads like one found before sending. Other messages pass through
  // unchanged.
  EXPECT_EQ(ptoAddKindFailure("duplicate key value violates unique constraint"),
            "That kind is already on the list.");
  EXPECT_EQ(ptoAddKindFailure("conflict (23505)"), "That kind is already on the list.");
  EXPECT_EQ(ptoAddKindFailure("Not in an organization"), "Not in an organization");
}

}  // namespace
}  // namespace app
