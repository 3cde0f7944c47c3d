// The house screen's plain values: the timeline's range and bars, the next status and column of
// each stored status, the days chip, and the send-to-crew message and caption.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/plan/house_board_view.h"
#include "app/plan/house_gantt_view.h"
#include "app/plan/house_plan_screen.h"
#include "app/services/house_plan/plan_publish_service.h"

namespace app {
namespace {

// Builds a calendar day briefly enough for the tables below.
HouseDay d(int y, int m, int day) { return house_day::of(y, m, day); }
// Days are compared as ISO strings so that a failure prints a readable date. A day that cannot be
// formatted becomes "none" and matches no expected value.
std::string text(const HouseDay& day) { return HouseBuilderInfo::dateStr(day).value_or("none"); }

TEST(HouseGanttRangeTest, RangeAndBars) {
  using P = HouseGanttRange::Pair;
  const auto none = std::nullopt;
  // Each case lists start and end pairs with the range expected from them. The day count includes
  // both ends, so March 5 to March 11 is 7. A range shorter than a week is widened to seven days
  // from its first day, and pairs with no date at all fall back to fourteen days from January 1,
  // 2026.
  struct Case {
    const char* name;
    std::vector<P> pairs;
    const char* first;
    const char* last;
    int days;
  } cases[] = {
      {"one-day phases on one day", {{d(2026, 3, 5), d(2026, 3, 5)}, {d(2026, 3, 5), none}},
       "2026-03-05", "2026-03-11", 7},
      {"no days at all", {{none, none}, {none, none}}, "2026-01-01", "2026-01-14", 14},
      {"no pairs", {}, "2026-01-01", "2026-01-14", 14},
      {"an end without a start extends the range",
       {{d(2026, 3, 1), d(2026, 3, 4)}, {none, d(2026, 3, 20)}}, "2026-03-01", "2026-03-20", 20},
      {"a later start without an end", {{d(2026, 3, 1), d(2026, 3, 2)}, {d(2026, 3, 12), none}},
       "2026-03-01", "2026-03-12", 12},
      {"an end before its start", {{d(2026, 3, 10), d(2026, 3, 2)}}, "2026-03-10", "2026-03-16",
       7},
  };
  // The case name is added to each check, since the loop would otherwise report the same line for
  // every failure.
  for (const auto& c : cases) {
    const auto range = HouseGanttRange::of(c.pairs);
    EXPECT_EQ(text(range.first), c.first) << c.name;
    EXPECT_EQ(text(range.last), c.last) << c.name;
    EXPECT_EQ(range.days(), c.days) << c.name;
  }

  // Bars are fractions of the range's width. A single day is widened to a week, so its bar starts
  // at 0 and takes 1/7.
  const auto week = HouseGanttRange::of({{d(2026, 3, 5), d(2026, 3, 5)}});
  const auto oneDay = week.bar(d(2026, 3, 5), d(2026, 3, 5));
  EXPECT_DOUBLE_EQ(oneDay.left, 0);
  EXPECT_DOUBLE_EQ(oneDay.width, 1.0 / 7);

  // March 1 to March 20 is 20 days. March 20 has 19 days before it, so its bar starts at 19/20,
  // and a missing end counts as one day, 1/20 wide.
  const auto span = HouseGanttRange::of({{d(2026, 3, 1), d(2026, 3, 5)}, {d(2026, 3, 8), d(2026, 3, 20)}});
  const auto whole = span.bar(d(2026, 3, 1), d(2026, 3, 20));
  EXPECT_DOUBLE_EQ(whole.left, 0);
  EXPECT_DOUBLE_EQ(whole.width, 1);
  const auto late = span.bar(d(2026, 3, 20), std::nullopt);
  EXPECT_DOUBLE_EQ(late.left, 19.0 / 20);
  EXPECT_DOUBLE_EQ(late.width, 1.0 / 20);

  // January 1 to April 10 is 31 + 28 + 31 + 10 = 100 days. One day would be 0.01 of that, but a
  // dated bar is never narrower than 0.02.
  const auto hundred = HouseGanttRange::of({{d(2026, 1, 1), d(2026, 4, 10)}});
  ASSERT_EQ(hundred.days(), 100);
  EXPECT_DOUBLE_EQ(hundred.bar(d(2026, 2, 1), d(2026, 2, 1)).width, 0.02) << "not 0.01";

  // March 10 has 9 days before it in the range, giving 9/20. An end before the start is treated as
  // a one-day bar instead of a negative width.
  const auto backwards = span.bar(d(2026, 3, 10), d(2026, 3, 2));
  EXPECT_DOUBLE_EQ(backwards.left, 9.0 / 20);
  EXPECT_DOUBLE_EQ(backwards.width, 1.0 / 20) << "one day at its start";
  const auto before = span.bar(d(2026, 2, 20), d(2026, 3, 2));
  EXPECT_DOUBLE_EQ(before.left, 0) << "a start before the range";
  // Without a start there is no bar, even when an end is given: the width is zero and the 0.02
  // minimum does not apply.
  const auto undated = span.bar(std::nullopt, d(2026, 3, 2));
  EXPECT_DOUBLE_EQ(undated.left, 0);
  EXPECT_DOUBLE_EQ(undated.width, 0);
}

// Local midnights across the spring change are 23 hours apart; each still counts as a day.
TEST(HouseGanttRangeTest, ADayOfChangedClocksStillCounts) {
  const char* before = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv. After this, the
  // pointer only tells whether the variable was set.
  const std::string saved = before ? before : "";
  setenv("TZ", "America/Chicago", 1);
  // The C library rereads TZ here; without the call, local time conversions may keep the previous
  // zone.
  tzset();
  // Clocks move forward on March 8, 2026 in this zone, so the two midnights are 30 * 24 - 1 = 719
  // hours apart. Dividing by 24 and cutting off the fraction would give 29 days between them and a
  // range of 30 instead of 31.
  const auto range = HouseGanttRange::of({{d(2026, 3, 1), d(2026, 3, 31)}});
  EXPECT_EQ(range.days(), 31);
  EXPECT_DOUBLE_EQ(range.bar(d(2026, 3, 31), std::nullopt).left, 30.0 / 31);
  // The zone belongs to the whole process, so it is put back for later tests. An unset variable is
  // removed again and not set to empty, because an empty TZ means UTC. The checks above are
  // EXPECT, not ASSERT, so a failed one still reaches this restore.
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// Stored statuses outnumber the board's columns: "scheduled" and an empty status behave like
// "planned", and "skipped" sits in Done and goes back to "planned" just as "done" does.
TEST(HousePhaseTextTest, StatusColumnsAndDays) {
  struct Case {
    const char* status;
    const char* next;
    const char* label;
  } cases[] = {{"planned", "in_progress", "Planned"}, {"scheduled", "in_progress", "Planned"},
               {"skipped", "planned", "Done"},        {"in_progress", "done", "Doing"},
               {"done", "planned", "Done"},           {"", "in_progress", "Planned"}};
  for (const auto& c : cases) {
    EXPECT_EQ(houseNextStatus(c.status), c.next) << c.status;
    EXPECT_EQ(houseColumnLabel(c.status), c.label) << c.status;
  }
  // A missing start hides the end as well. An end equal to the start collapses to a single date.
  EXPECT_EQ(housePhaseDaysText(std::nullopt, d(2026, 3, 9)), "No dates");
  EXPECT_EQ(housePhaseDaysText(d(2026, 3, 5), std::nullopt), "Mar 5");
  EXPECT_EQ(housePhaseDaysText(d(2026, 3, 5), d(2026, 3, 5)), "Mar 5");
  EXPECT_EQ(housePhaseDaysText(d(2026, 3, 5), d(2026, 3, 9)), "Mar 5 – Mar 9");
}

TEST(HouseSendTextTest, MessageAndCaption) {
  // Materials are mentioned only when some were linked, so the first message ends after the
  // updated count.
  EXPECT_EQ(houseSendMessage({.jobsCreated = 1}), "Sent to crew: 1 new jobs, 0 updated.");
  EXPECT_EQ(houseSendMessage({.jobsCreated = 0, .jobsUpdated = 4, .materialsLinked = 3}),
            "Sent to crew: 0 new jobs, 4 updated, 3 materials.");

  HouseRecord house;
  EXPECT_EQ(houseSendCaption(house, std::nullopt),
            "No homeowner yet — Send to crew still creates jobs on this house. Add the owner "
            "anytime.");
  house.clientId = "cli_1";
  house.clientDisplayName = "Stored Name";
  // A client id alone gives the general wording. The name stored on the house is not used; only a
  // client passed as the second argument is named.
  EXPECT_EQ(houseSendCaption(house, std::nullopt), "Jobs publish to the homeowner.");
  EXPECT_EQ(houseSendCaption(house, HouseClientRef{.clientId = "cli_1", .displayName = "Ann Lee"}),
            "Jobs publish to Ann Lee.");
}

}  // namespace
}  // namespace app
