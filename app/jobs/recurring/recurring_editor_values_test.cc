/*
 * Checks the editor's values without any screen: the defaults of a new schedule, what a stored
 * rule turns into, and what previewRequest, draft and changes send for the same state. Stored
 * rules are built from JSON rows through the rule helper, so they pass through
 * JobRecurrence::fromJson first. Tables of inputs and expected results carry the edge cases.
 */
#include "app/jobs/recurring/recurring_editor_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using base::Json;

JobRecurrence rule(Json extra) {
  Json row = {{"id", "r1"}, {"client_id", 7}, {"title", "Mow"}, {"starts_on", "2027-03-05"}};
  // Keys in extra replace those of the base row, so a test names just the columns it cares about.
  row.update(extra);
  return JobRecurrence::fromJson(row);
}

// 16 December 2026 is a Wednesday. It is built in local time, so the weekday is the same in
// whatever zone the test runs.
const base::DateTime kWednesday = base::DateTime::local(2026, 12, 16, 9, 30);

TEST(RecurringEditorValues, ANewScheduleOnAWednesday) {
  const auto v = RecurringEditorValues::forNew(kWednesday, std::nullopt);
  EXPECT_EQ(v.frequency, RecurrenceFrequency::weekly);
  EXPECT_EQ(v.interval, 1);
  EXPECT_EQ(v.weekdays, (std::set<std::int64_t>{3}));
  EXPECT_EQ(v.endMode, RecurrenceEndMode::never);
  EXPECT_EQ(v.arrivalText(), "08:00");
  EXPECT_EQ(v.durationMinutes, 60);
  EXPECT_EQ(v.billing, RecurrenceBilling::perVisit);
  EXPECT_TRUE(v.reminderEnabled);
  EXPECT_FALSE(v.reminderHoursBefore);
  EXPECT_FALSE(v.prepRequired);
  const auto r = v.previewRequest();
  EXPECT_EQ(r.count, 6);
  EXPECT_FALSE(r.endsOn);
  EXPECT_EQ(r.weekdays, (std::vector<std::int64_t>{3}));
}

TEST(RecurringEditorValues, CountsAndEndsInEffect) {
  // limit and endDate are what was left in the values, the last three what must come out; they
  // differ where the end mode ignores a kept value.
  struct Case {
    RecurrenceEndMode mode;
    std::optional<std::int64_t> limit;
    bool endDate;
    std::int64_t previewCount;
    std::optional<std::int64_t> savedLimit;
    bool savedEnd;
  };
  const Case cases[] = {
      {RecurrenceEndMode::count, std::nullopt, false, 12, 12, false},  // "After" untouched
      {RecurrenceEndMode::count, 24, false, 12, 24, false},
      {RecurrenceEndMode::count, 52, false, 12, 52, false},
      {RecurrenceEndMode::count, 2, false, 2, 2, false},
      {RecurrenceEndMode::date, std::nullopt, false, 6, std::nullopt, false},  // no date picked
      {RecurrenceEndMode::date, 24, true, 6, std::nullopt, true},
      {RecurrenceEndMode::never, 24, true, 6, std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto v = RecurringEditorValues::forNew(kWednesday, 7);
    v.endMode = c.mode;
    v.occurrenceLimit = c.limit;
    if (c.endDate) v.endsOn = base::DateTime::local(2027, 6, 30);
    const auto r = v.previewRequest();
    // A limit of 24 or 52 is saved in full but previewed as 12 dates.
    EXPECT_EQ(r.count, c.previewCount);
    // The same flag is tested on the preview, the draft and the changes, since each sends the end
    // date in date mode with a date picked and not otherwise.
    EXPECT_EQ(r.endsOn.has_value(), c.savedEnd);
    const auto d = v.draft("Mow", "", "", "", "");
    EXPECT_EQ(d.occurrenceLimit, c.savedLimit);
    EXPECT_EQ(d.endsOn.has_value(), c.savedEnd);
    const Json changes = v.changes("Mow", "", "", "", "");
    EXPECT_EQ(changes["occurrence_limit"], c.savedLimit ? Json(*c.savedLimit) : Json(nullptr));
    EXPECT_EQ(changes["ends_on"], c.savedEnd ? Json("2027-06-30") : Json(nullptr));
  }
}

TEST(RecurringEditorValues, WeekdaysAreKeptAcrossFrequencies) {
  auto v = RecurringEditorValues::forNew(kWednesday, 7);
  v.weekdays = {1, 4};
  v.setFrequency(RecurrenceFrequency::monthlyDay);
  v.monthDay = 31;
  // The weekly days still go out with a monthly pattern; it is the monthly fields that depend on
  // the frequency.
  EXPECT_EQ(v.draft("Mow", "", "", "", "").weekdays, (std::vector<std::int64_t>{1, 4}));
  EXPECT_EQ(v.previewRequest().monthDay, 31);
  EXPECT_FALSE(v.previewRequest().monthWeek);
  v.setFrequency(RecurrenceFrequency::weekly);
  EXPECT_EQ(v.weekdays, (std::set<std::int64_t>{1, 4}));
  EXPECT_FALSE(v.previewRequest().monthDay);
  // An emptied set on weekly gets the start's day back when the frequency or start changes.
  v.weekdays.clear();
  // 19 December 2026 is a Saturday, hence 6.
  v.setStartsOn(base::DateTime::local(2026, 12, 19));
  EXPECT_EQ(v.weekdays, (std::set<std::int64_t>{6}));
}

TEST(RecurringEditorValues, ArrivalTimeFromAStoredRule) {
  // The null row is a rule without a time. In "x:15" and "9:y" one half is unreadable and the
  // other still counts.
  const std::pair<Json, const char*> cases[] = {
      {"7:5", "07:05"}, {"14:30", "14:30"}, {"0730", "08:00"}, {"x:15", "08:15"},
      {"9:y", "09:00"}, {nullptr, "08:00"}, {"18:45:00", "18:45"},
  };
  for (const auto& [stored, shown] : cases) {
    const auto v = RecurringEditorValues::fromRule(rule({{"time_of_day", stored}}));
    EXPECT_EQ(v.arrivalText(), shown) << stored.dump();
  }
}

TEST(RecurringEditorValues, AnEditedRuleSendsEveryColumnAndRunsAgain) {
  // The row starts with active false, an old description and stored hours, so the checks below can
  // tell a cleared column from one left alone.
  const auto v = RecurringEditorValues::fromRule(rule({{"active", false},
                                                       {"estimated_hours", 2},
                                                       {"frequency", "monthly_weekday"},
                                                       {"month_week", -1},
                                                       {"description", "old"}}));
  EXPECT_EQ(v.estimatedHours, "2.0");
  EXPECT_EQ(v.monthDay, 5);  // the start's day when none was stored
  const Json c = v.changes("  Mow  ", "   ", "", "  ", "");
  EXPECT_EQ(c["active"], true);
  EXPECT_EQ(c["title"], "Mow");
  EXPECT_EQ(c["description"], nullptr);
  EXPECT_EQ(c["estimated_hours"], nullptr);
  EXPECT_EQ(c["reminder_message"], nullptr);
  EXPECT_EQ(c["month_day"], nullptr);
  EXPECT_EQ(c["month_week"], -1);
  // No weekday was stored, so fromRule's fallback of 1 is sent.
  EXPECT_EQ(c["month_weekday"], 1);
  EXPECT_EQ(c["starts_on"], "2027-03-05");
}

TEST(RecurringEditorValues, EstimatedHoursText) {
  // The expected values are optionals, so an unreadable text can't pass as 0.
  const std::pair<const char*, std::optional<double>> parsed[] = {
      {"2", 2.0}, {" 1.5 ", 1.5}, {"", std::nullopt}, {"abc", std::nullopt},
      {"1e999", std::nullopt}, {"2h", std::nullopt}, {"nan", std::nullopt},
  };
  for (const auto& [text, value] : parsed) EXPECT_EQ(parseRecurrenceHours(text), value) << text;
  EXPECT_EQ(estimatedHoursText(2), "2.0");
  EXPECT_EQ(estimatedHoursText(2.25), "2.25");
}

TEST(RecurringEditorValues, DurationLabels) {
  // These are the lengths the editor screen offers in its duration menu.
  const std::pair<std::int64_t, const char*> cases[] = {
      {15, "15 min"}, {30, "30 min"}, {45, "45 min"}, {60, "1 hr"},   {90, "1.5 hr"},
      {120, "2 hr"},  {180, "3 hr"},  {240, "4 hr"},  {480, "8 hr"},
  };
  for (const auto& [minutes, label] : cases) EXPECT_EQ(durationLabel(minutes), label);
}

TEST(RecurringEditorValues, ClientNames) {
  // A company of blanks has to give way to the person's name, and a row with nothing usable gives
  // an empty string, which the caller has to replace.
  const std::pair<Json, const char*> cases[] = {
      {{{"company_name", "  Acme  "}, {"first_name", "Ann"}}, "Acme"},
      {{{"company_name", " "}, {"first_name", " Ann "}, {"last_name", "Lee"}}, "Ann Lee"},
      {{{"last_name", "Lee"}}, "Lee"},
      {{{"company_name", nullptr}, {"first_name", ""}}, ""},
  };
  for (const auto& [row, name] : cases) EXPECT_EQ(clientDisplayName(row), name) << row.dump();
}

TEST(RecurringEditorValues, GenerationLines) {
  // The first row has a date but no visits: the count decides, and the date isn't shown.
  const std::pair<Json, const char*> cases[] = {
      {{{"visits_created", 0}, {"generated_through", "2025-06-30"}}, "No visits scheduled yet"},
      {{{"visits_created", 1}}, "1 visit scheduled"},
      {{{"visits_created", 3}}, "3 visits scheduled"},
      {{{"visits_created", 12}, {"generated_through", "2025-06-30"}},
       "12 visits scheduled through Jun 30, 2025"},
  };
  for (const auto& [extra, line] : cases) EXPECT_EQ(generationLine(rule(extra)), line);
}

}  // namespace
}  // namespace app
