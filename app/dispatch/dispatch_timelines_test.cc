// The dispatch timelines headless: the shared hour scale and block heights, the day's columns
// (keyed by technician, namesakes apart), blocks, drive hints and long-press drops snapped to the
// half hour, the week's days (also across a daylight-saving change at midnight), its header counts
// and drops that keep the time and the technician, and pictures of both in both themes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/dispatch_day_timeline_widget.h"
#include "app/dispatch/dispatch_timeline_metrics.h"
#include "app/dispatch/dispatch_timeline_testing.h"
#include "app/dispatch/dispatch_week_timeline_widget.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/core/binding.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;
using base::DateTime;

// Monday, Mar 2, 2026.
DateTime at(int hour, int minute = 0, int day = 2) {
  // The day comes last, so at(9, 15, 5) is 09:15 on Thursday, Mar 5, and at(0, 0, 3) is midnight
  // at the start of Tuesday.
  return DateTime::local(2026, 3, day, hour, minute);
}
// Midnight, as leave days and the day view's date are compared with it by calendar day.
const DateTime kDay = at(0);

// No technician makes the job unassigned, and empty `hours` stands for a missing estimate, which
// is not the same as zero. All jobs share one supabaseJobId, so only the job id tells them apart.
DispatchBoardEntry job(std::string id, DateTime start, std::optional<double> hours = 1,
                       std::optional<std::int64_t> tech = std::nullopt,
                       std::optional<std::string> techName = std::nullopt) {
  // The id is copied and not moved, because the title below still reads it.
  return {.jobId = id,
          .supabaseJobId = 100,
          .title = "Job " + id,
          .scheduledAt = start,
          .estimatedHours = hours,
          .planningStatus = "unknown",
          .technicianId = tech,
          .technicianName = std::move(techName)};
}

// `km` north of 40°N 105°W.
DispatchBoardEntry placed(DispatchBoardEntry e, double km) {
  // One degree of latitude on a sphere of radius 6371 km is about 111.19 km, so 12 km adds about
  // 0.108 degrees. With the longitude fixed, two placed jobs lie exactly the difference of their
  // `km` apart.
  e.latitude = 40 + km / (6371 * std::numbers::pi / 180);
  e.longitude = -105;
  return e;
}

// The rows keep the order they are given in, which the column tests rely on: roster columns follow
// that order and not the ids or names.
std::vector<TechniciansRow> roster(std::vector<std::pair<std::int64_t, std::string>> rows) {
  std::vector<TechniciansRow> out;
  for (auto& [id, name] : rows) out.emplace_back(base::Json{{"id", id}, {"full_name", name}});
  return out;
}

// The leave starts and ends on the same day, so it counts for that one date. The request id just
// repeats the technician's.
TechnicianLeave leave(std::int64_t tech, std::string name, std::string kind, DateTime day = kDay) {
  return {.requestId = tech,
          .technicianId = tech,
          .technicianName = std::move(name),
          .leaveType = std::move(kind),
          .startsOn = day,
          .endsOn = day};
}

// ---- The hour scale ----

TEST(DispatchTimelineMetrics, TheRangeCoversEveryStartAndOnlyGrows) {
  // The range starts as 5 to 21 and widens to whole hours, the start rounding down and the end up:
  // 04:30 gives 4, 21:15 gives 22 and 23:15 gives 24. A start at exactly 22:00 needs no further
  // hour and gives 22.
  const struct {
    const char* name;
    std::vector<DateTime> times;
    int start, end;
  } cases[] = {
      {"no times", {}, 5, 21},
      {"within the default", {at(7), at(13, 30)}, 5, 21},
      {"early and on the hour late", {at(4, 10), at(22)}, 4, 22},
      {"a quarter past eleven at night", {at(23, 15)}, 5, 24},
      {"a job at 21:15", {at(9), at(21, 15)}, 5, 22},
      {"a job at 04:30", {at(4, 30)}, 4, 21},
  };
  for (const auto& c : cases) {
    const auto m = DispatchTimelineMetrics::covering(c.times);
    EXPECT_EQ(m.startHour, c.start) << c.name;
    EXPECT_EQ(m.endHour, c.end) << c.name;
  }
  const auto m = DispatchTimelineMetrics::covering({});
  // 16 hours from 5 to 21 at 52 px each make 832. The labels name the hours that begin inside the
  // range, so the last is 20 and there are 16 of them.
  EXPECT_EQ(m.totalHeight(), 832);
  EXPECT_EQ(m.hourLabels().front(), 5);
  EXPECT_EQ(m.hourLabels().back(), 20);
  EXPECT_EQ(m.hourLabels().size(), 16u);
}

TEST(DispatchTimelineMetrics, PixelsAndTheHalfHourTheyStandFor) {
  const DispatchTimelineMetrics m;  // 05:00 to 21:00
  // 09:45 is 4.75 hours after 05:00, and 4.75 * 52 = 247.
  EXPECT_EQ(m.topForTime(at(9, 45)), 247);
  // Counting the 59 seconds would add about 0.85 px and break the exact match.
  EXPECT_EQ(m.topForTime(DateTime::local(2025, 7, 9, 9, 45, 59)), 247)
      << "date and seconds ignored";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An hour is 52 px, so 13 px is exactly 15 minutes and rounds up to 05:30, while 85 px is about
  // 98 minutes and goes to 06:30. At 832 the result would be 21:00, but the last slot is half an
  // hour before the end. Infinity goes to the start like NaN, unlike a large finite offset such as
  // 5000.
  const struct {
    double y;
    int hour, minute;
  } cases[] = {{0, 5, 0},   {13, 5, 30},    {100, 7, 0},
               {85, 6, 30}, {5000, 20, 30}, {832, 20, 30},
               {-40, 5, 0}, {nan, 5, 0},    {std::numeric_limits<double>::infinity(), 5, 0}};
  for (const auto& c : cases) {
    // The result takes its date from the first argument, here the 4th, and drops that argument's
    // own 15:10.
    const DateTime t = m.timeFromYOffset(at(15, 10, 4), c.y);
    EXPECT_EQ(t, at(c.hour, c.minute, 4)) << "y = " << c.y << " gave " << t.toIso8601String();
  }
  // The last slot follows the range's end hour, so even with an end of 24 a drop stays on the same
  // date.
  const DispatchTimelineMetrics late{5, 24};
  EXPECT_EQ(late.timeFromYOffset(kDay, 5000), at(23, 30)) << "half an hour before midnight";
}

TEST(DispatchTimelineLayout, BlockHeightsFromHours) {
  // Finite hours are held between 0.5 and 8 before the 52 px an hour apply: 10 hours become 416,
  // while 0.25 and -2 both become 26. A missing, NaN or infinite estimate counts as one hour, so
  // infinity gives 52 and not the longest block.
  const struct {
    std::optional<double> hours;
    double height;
  } cases[] = {{10, 416},
               {8, 416},
               {4, 208},
               {1, 52},
               {0.25, 26},
               {0.2, 26},
               {std::nullopt, 52},
               {std::numeric_limits<double>::quiet_NaN(), 52},
               {std::numeric_limits<double>::infinity(), 52},
               {-2, 26}};
  for (const auto& c : cases)
    EXPECT_EQ(DispatchTimelineLayout::heightForJob(c.hours), c.height)
        << (c.hours ? std::to_string(*c.hours) : "missing");
}

// ---- Day columns ----

struct ColumnSummary {
  std::string label;
  // Empty for the unassigned column.
  std::optional<std::int64_t> id;
  std::vector<std::string> jobs;
  // Compares the label, the id and the jobs in their order. In a vector of summaries the order of
  // the columns counts as well.
  bool operator==(const ColumnSummary&) const = default;
};
// GoogleTest finds this by the argument's namespace, so it has to stay next to the struct. Without
// it a failed comparison would print the summaries as raw bytes.
void PrintTo(const ColumnSummary& c, std::ostream* os) {
  *os << c.label << "#" << (c.id ? std::to_string(*c.id) : "-") << "[";
  for (const auto& j : c.jobs) *os << j << " ";
  *os << "]";
}

std::vector<ColumnSummary> summary(const std::vector<DispatchTimelineColumn>& cols) {
  std::vector<ColumnSummary> out;
  for (const auto& c : cols) {
    // Entries are reduced to their job ids, in column order, so a failure shows which job landed
    // where.
    ColumnSummary s{c.label, c.technicianId, {}};
    for (const auto& e : c.entries) s.jobs.push_back(e.jobId);
    out.push_back(s);
  }
  return out;
}

// The expected order is the unassigned column, then roster technicians with a job or leave that
// day in roster order, then technicians known only from the entries as they first appear. In that
// last case 9 comes before 7 because X precedes Y, and X2, whose name is only spaces, joins the
// same "Technician 9" column.
TEST(DispatchDayTimeline, ColumnsAreKeyedByTechnicianAndNamedFromTheRoster) {
  const struct {
    const char* name;
    std::vector<DispatchBoardEntry> entries;
    std::vector<std::pair<std::int64_t, std::string>> roster;
    std::vector<TechnicianLeave> leave;
    std::vector<ColumnSummary> columns;
  } cases[] = {
      {"namesakes keep their own columns",
       {job("A", at(9), 1, 1, "Sam Lee"), job("B", at(10), 1, 2, "Sam Lee")},
       {{2, "Sam Lee"}, {1, "Sam Lee"}},
       {},
       {{"Sam Lee", 2, {"B"}}, {"Sam Lee", 1, {"A"}}}},
      {"unassigned first, only with jobs; idle technicians have none",
       {job("A", at(9), 1, 1, "Ana"), job("U", at(11))},
       {{3, "Zed"}, {1, "Ana"}},
       {},
       {{"Unassigned", std::nullopt, {"U"}}, {"Ana", 1, {"A"}}}},
      {"no unassigned jobs, no unassigned column",
       {job("A", at(9), 1, 1, "Ana")},
       {{1, "Ana"}},
       {},
       {{"Ana", 1, {"A"}}}},
      {"a technician off that day keeps an empty column",
       {job("A", at(9), 1, 1, "Ana")},
       {{3, "Zed"}, {1, "Ana"}},
       {leave(3, "Zed", "sick")},
       {{"Zed", 3, {}}, {"Ana", 1, {"A"}}}},
      {"a technician off another day has none",
       {},
       {{3, "Zed"}},
       {leave(3, "Zed", "sick", at(0, 0, 3))},
       {}},
      {"technicians only in entries follow, a missing name shows the id",
       {job("X", at(9), 1, 9), job("A", at(8), 1, 1, "Ana"), job("Y", at(10), 1, 7, "Old Name"),
        job("X2", at(12), 1, 9, "  ")},
       {{1, "Ana"}},
       {},
       {{"Ana", 1, {"A"}}, {"Technician 9", 9, {"X", "X2"}}, {"Old Name", 7, {"Y"}}}},
      {"the roster's name labels the column, not the entry's",
       {job("A", at(9), 1, 1, "A. Smith")},
       {{1, "Ana Smith"}},
       {},
       {{"Ana Smith", 1, {"A"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The grouping is a static function, so these cases need no window and no layout.
    EXPECT_EQ(summary(DispatchDayTimelineWidget::columns(kDay, c.entries, roster(c.roster),
                                                         TechnicianLeaveIndex(c.leave))),
              c.columns);
  }
}

// ---- The day view ----

struct Move {
  std::string job;
  DateTime start;
  std::optional<std::int64_t> tech;
  std::string label;
  // Recorded beside the technician so that a test can check that the empty id and the flag agree.
  bool unassign;
};

// Holds one window and what its callbacks reported. The cases of a table build one each, so moves
// and taps start empty. The callbacks capture `this`, so the fixture has to stay where it was
// built.
struct TimelineFixture {
  explicit TimelineFixture(Size size = {1280, 1000}) : t({.size = size}) {}

  DispatchMoveCallback recorder() {
    // Stands in for the board's move: it notes the arguments and ends without waiting for
    // anything. The co_return is what makes the lambda a coroutine that yields a Future.
    return [this](DispatchBoardEntry e, DateTime start, std::optional<std::int64_t> tech,
                  std::string label, bool unassign) -> base::Future<void> {
      moves.push_back({e.jobId, start, tech, label, unassign});
      co_return;
    };
  }

  // The date is kDay whatever the entries hold, so leave given without a day falls on the day
  // shown.
  void showDay(std::vector<DispatchBoardEntry> entries,
               std::vector<std::pair<std::int64_t, std::string>> rows = {},
               std::vector<TechnicianLeave> off = {}, Brightness b = Brightness::light) {
    show(make<DispatchDayTimelineWidget>(DispatchDayTimelineWidget::Props{
             .day = kDay,
             .entries = std::move(entries),
             .technicians = roster(std::move(rows)),
             .leaveIndex = TechnicianLeaveIndex(std::move(off)),
             .onJobTap = [this](const DispatchBoardEntry& e) { taps.push_back(e.jobId); },
             .onJobMoved = recorder()}),
         b);
  }

  // Unlike the day view, this one is handed no roster, so a technician's name can come only from
  // the entry.
  void showWeek(DateTime day, std::vector<DispatchBoardEntry> entries,
                std::vector<TechnicianLeave> off = {}, Brightness b = Brightness::light) {
    show(make<DispatchWeekTimelineWidget>(DispatchWeekTimelineWidget::Props{
             .day = day,
             .entries = std::move(entries),
             .leaveIndex = TechnicianLeaveIndex(std::move(off)),
             .onJobTap = [this](const DispatchBoardEntry& e) { taps.push_back(e.jobId); },
             .onDayTap = [this](DateTime d) { dayTaps.push_back(d); },
             .onJobMoved = recorder()}),
         b);
  }

  // Both themes are handed over and the mode picks one, so the result does not depend on the
  // brightness of the machine's own setting.
  void show(Widget view, Brightness b) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .home = Scaffold({.body = std::move(view)}),
    }));
    t.pumpAndSettle();
  }

  // Throws with the finder's description when the widget has no rectangle, so a test stops there
  // instead of comparing numbers from an empty optional.
  Rect rectOf(const Finder& f) {
    auto r = laidOutRect(t.findOne(f));
    if (!r) throw std::logic_error("not laid out: " + f.description);
    return *r;
  }
  Rect areaOf(const std::string& columnKey) { return testing::jobAreaOf(t, columnKey); }
  // Settling after the release lets the drop and its callback finish, so a test may read `moves`
  // straight away.
  void carry(const std::string& blockKey, Offset copyAt) {
    testing::carryBlock(t, blockKey, copyAt);
    t.pumpAndSettle();
  }

  WidgetTester t;
  std::vector<Move> moves;
  std::vector<std::string> taps;
  std::vector<DateTime> dayTaps;
};

TEST(DispatchDayTimeline, BlocksSitOnTheHourScaleWithTheirHeights) {
  TimelineFixture f;
  // The latest start, 20:45, rounds up to 21, so the range stays 5 to 21 and 09:00 lies at 4 * 52
  // = 208.
  f.showDay({job("long", at(9), 10, 1, "Ana"), job("short", at(13), 0.2, 1, "Ana"),
             job("late", at(20, 45), 2, 1, "Ana"), job("same", at(9), 1, 1, "Ana")},
            {{1, "Ana"}});
  EXPECT_TRUE(f.t.exists(find::text("Timeline · Monday, Mar 2")));
  EXPECT_TRUE(f.t.exists(find::text("Long-press and drag jobs to reschedule. Tap for details.")));
  EXPECT_TRUE(f.t.exists(find::text("5AM")));
  EXPECT_TRUE(f.t.exists(find::text("8PM")));
  EXPECT_FALSE(f.t.exists(find::text("9PM"))) << "the end hour has no label";
  const Rect area = f.areaOf("timeline-column-tech-1");
  EXPECT_NEAR(area.height, 832, 0.5);
  // Drawn blocks are at least 28 high, so the 26 from heightForJob is raised. At 20:45 the top
  // would be 15.75 * 52 = 819, and 28 more would pass the bottom at 832, so the block moves up to
  // 832 - 28 = 804.
  const struct {
    const char* key;
    double top, height;
  } cases[] = {
      {"timeline-job-long", 208, 416},  // 8 hours at most
      {"timeline-job-short", 416, 28},  // 0.5 hours would be 26
      {"timeline-job-late", 804, 28},   // the last quarter hour: 28 high, ending at the bottom
      {"timeline-job-same", 208, 52},   // drawn over the other 09:00 job
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Rect r = f.rectOf(find::byKey(ValueKey(c.key)));
    EXPECT_NEAR(r.top - area.top, c.top, 0.5);
    EXPECT_NEAR(r.height, c.height, 0.5);
    // Left edge and width are the same for the two 09:00 jobs too: blocks that overlap in time are
    // stacked and not set side by side.
    EXPECT_NEAR(r.left - area.left, 4, 0.5);
    EXPECT_NEAR(r.width, 124, 0.5);
  }
  // The expected text comes from the formatter and is not typed in, so the kind of space before AM
  // cannot make the search miss. The next check makes sure it does begin with 9:00.
  const std::string nine = intl::formatDate("jm", at(9));
  EXPECT_EQ(nine.rfind("9:00", 0), 0u) << nine;
  EXPECT_EQ(f.t.count(find::textContaining(nine)), 2u) << "both 09:00 blocks show their start";
  // "Job short" shares its time with no other job, so no block drawn above it can take the tap.
  f.t.tap(find::textContaining("Job short"));
  EXPECT_EQ(f.taps, std::vector<std::string>{"short"});
  EXPECT_TRUE(f.moves.empty());
}

TEST(DispatchDayTimeline, HeadersMarkLeaveAndTheUnassignedColumn) {
  TimelineFixture f;
  // The four cases of a header are here: a job without a technician, leave without jobs (Zed),
  // leave with a job (Ana) and neither (Bo). Sick leave is named as such, while a vacation reads
  // only "Off".
  f.showDay({job("U", at(9)), job("A", at(10), 1, 1, "Ana")}, {{3, "Zed"}, {1, "Ana"}, {4, "Bo"}},
            {leave(3, "Zed", "sick"), leave(1, "Ana", "vacation")});
  EXPECT_TRUE(f.t.exists(find::text("Unassigned")));
  EXPECT_TRUE(f.t.exists(find::text("Zed · Sick")));
  EXPECT_TRUE(f.t.exists(find::text("Ana · Off")));
  EXPECT_FALSE(f.t.exists(find::text("Bo"))) << "at work with no jobs: no column";
  EXPECT_LT(f.rectOf(find::text("Unassigned")).left, f.rectOf(find::text("Zed · Sick")).left);
}

TEST(DispatchDayTimeline, ADriveHintSitsInAGapWithRoomForIt) {
  // The first job fills 208 to 260. A second one at 11:00 starts at 312, and the hint's top at 278
  // lies 8 px above the middle of that gap, 286. At 10:04 the second starts at about 263.5, which
  // leaves only about 3.5 px.
  const struct {
    const char* name;
    DateTime second;
    std::optional<double> firstHours;
    bool secondPlaced;
    std::optional<double> hintTop;
  } cases[] = {
      {"12 km, an hour apart", at(11), 1, true, 278},
      {"no gap", at(10), 1, true, std::nullopt},
      {"a gap under 4 px is not room", at(10, 4), 1, true, std::nullopt},
      {"no coordinates", at(11), 1, false, std::nullopt},
      {"a missing estimate counts one hour", at(11), std::nullopt, true, 278},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineFixture f;
    auto second = job("B", c.second, 1, 1, "Ana");
    f.showDay({placed(job("A", at(9), c.firstHours, 1, "Ana"), 0),
               c.secondPlaced ? placed(second, 12) : second},
              {{1, "Ana"}});
    // The hint carries the id of the later job, the one being driven to.
    const auto hint = find::byKey(ValueKey("timeline-hint-B"));
    // An assertion, because rectOf below would throw if an expected hint were absent.
    ASSERT_EQ(f.t.exists(hint), c.hintTop.has_value());
    if (!c.hintTop) continue;
    EXPECT_TRUE(f.t.exists(find::textContaining("≈ 22 min drive")));
    EXPECT_NEAR(f.rectOf(hint).top - f.areaOf("timeline-column-tech-1").top, *c.hintTop, 0.5);
  }
  // The hour between the jobs leaves the same room as in the first case above, so only the
  // distance of zero can keep the hint away.
  TimelineFixture same;
  same.showDay({placed(job("A", at(9), 1, 1, "Ana"), 3), placed(job("B", at(11), 1, 1, "Ana"), 3)},
               {{1, "Ana"}});
  EXPECT_FALSE(same.t.exists(find::byKey(ValueKey("timeline-hint-B")))) << "the same address";
}

TEST(DispatchDayTimeline, ALongPressDropSnapsToTheHalfHourOfTheColumnItLandsIn) {
  // At 820 px the time is about 20:46, whose nearest half hour is 21:00, and the limit brings it
  // back to 20:30. With -5 the copy's top is above the area, but the pointer holds it 10 px
  // further down and so is 5 px inside, and the column still takes the drop.
  const struct {
    const char* name;
    const char* column;
    double y;  // of the copy's top, from the top of the area
    DateTime start;
    std::optional<std::int64_t> tech;
    const char* label;
    bool unassign;
  } cases[] = {
      {"100 px is 115 minutes", "timeline-column-tech-2", 100, at(7), 2, "Sam Lee", false},
      {"85 px is 98 minutes", "timeline-column-tech-2", 85, at(6, 30), 2, "Sam Lee", false},
      {"at the bottom", "timeline-column-tech-2", 820, at(20, 30), 2, "Sam Lee", false},
      {"the copy's top above the area", "timeline-column-tech-2", -5, at(5), 2, "Sam Lee", false},
      {"the namesake's column", "timeline-column-tech-1", 100, at(7), 1, "Sam Lee", false},
      {"its own column and time", "timeline-column-tech-1", 208, at(9), 1, "Sam Lee", false},
      {"the unassigned column", "timeline-column-unassigned", 100, at(7), std::nullopt,
       "Unassigned", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tall window keeps the bottom of the area in view, where the 820 px case lets go.
    TimelineFixture f({1280, 2400});
    // B and U are there to make the other columns exist: without a job neither the second Sam Lee
    // nor the unassigned column would be drawn.
    f.showDay(
        {job("A", at(9), 1, 1, "Sam Lee"), job("B", at(12), 1, 2, "Sam Lee"), job("U", at(15))},
        {{2, "Sam Lee"}, {1, "Sam Lee"}});
    const Rect area = f.areaOf(c.column);
    // Blocks sit 4 px in from the column's edge, so adding 4 lines the copy up with them and
    // leaves only the height to vary.
    f.carry("timeline-job-A", {area.left + 4, area.top + c.y});
    // Exactly one move is expected in each case, also when the job is dropped on its own column
    // and time: the view reports it and does not filter it out.
    ASSERT_EQ(f.moves.size(), 1u);
    EXPECT_EQ(f.moves[0].job, "A");
    EXPECT_EQ(f.moves[0].start, c.start) << f.moves[0].start.toIso8601String();
    EXPECT_EQ(f.moves[0].tech, c.tech);
    EXPECT_EQ(f.moves[0].label, c.label);
    EXPECT_EQ(f.moves[0].unassign, c.unassign);
    EXPECT_TRUE(f.taps.empty()) << "a drag is no tap";
  }
}

// The steps of carryBlock are written out here, because the checks have to run between the move
// and the release.
TEST(DispatchDayTimeline, WhileCarriedTheBlockFadesAndTheTargetLightsUp) {
  TimelineFixture f;
  f.showDay({job("A", at(9), 1, 1, "Ana"), job("B", at(12), 1, 2, "Bo")}, {{1, "Ana"}, {2, "Bo"}});
  const Rect block = f.rectOf(find::byKey(ValueKey("timeline-job-A")));
  const Rect other = f.areaOf("timeline-column-tech-2");
  const auto blockFinder = find::byKey(ValueKey("timeline-job-A"));
  f.t.sendPointer(blockFinder,
                  {.type = PointerEventType::down, .position = {block.left + 10, block.top + 10}});
  // Longer than the 500 ms hold that lifts a block, so the pointer's next move carries the copy
  // and does not scroll.
  f.t.pump(600ms);
  f.t.sendPointer(blockFinder,
                  {.type = PointerEventType::move, .position = {other.left + 20, other.top + 300}});
  // One frame is needed for the hover and the lifted state to be built before the tree is
  // searched.
  f.t.pump();
  // The block keeps its place and key while its copy is carried, so the Opacity below that key
  // belongs to what is left behind, faded to 0.25.
  const auto opacities = f.t.findAll(find::descendant(blockFinder, find::byKind("Opacity")));
  ASSERT_FALSE(opacities.empty());
  EXPECT_NEAR(static_cast<RenderElement*>(opacities.front())->propsAs<OpacityProps>()->opacity,
              0.25, 1e-9);
  const auto border = f.t.findAll(
      find::descendant(find::byKey(ValueKey("timeline-column-tech-2")), find::byKind("Container")));
  // Containers of the header are found as well, and some may have no decoration or border, so each
  // pointer is checked and one match is enough. At rest the area's border is 1 wide, so a width of
  // 2 marks the hover.
  bool lit = false;
  for (Element* e : border)
    if (auto* p = static_cast<RenderElement*>(e)->propsAs<ContainerProps>();
        p && p->decoration && p->decoration->border && p->decoration->border->top &&
        p->decoration->border->top->width == 2)
      lit = true;
  EXPECT_TRUE(lit) << "the column under the copy has the 2-wide border";
  // Released where the last move ended, so the column that was lit is the one that receives the
  // entry.
  f.t.sendPointer(blockFinder,
                  {.type = PointerEventType::up, .position = {other.left + 20, other.top + 300}});
  f.t.pumpAndSettle();
  ASSERT_EQ(f.moves.size(), 1u);
  EXPECT_EQ(f.moves[0].tech, 2);
  EXPECT_EQ(f.moves[0].label, "Bo");
}

TEST(DispatchDayTimeline, EntriesWithoutATechnicianNameOrAJobIdBreakNothing) {
  TimelineFixture f;
  // Jobs only on the device may have no job id yet: two of them share a column.
  f.showDay({job("X", at(9), std::nullopt, 9), job("A", at(10), 1, 1, "Ana"),
             job("", at(12), 1, 1, "Ana"), job("", at(14), 1, 1, "Ana")},
            {{1, "Ana"}});
  EXPECT_TRUE(f.t.exists(find::textContaining("Job ")));
  // Jobs without an id are keyed by their place in the column. A is at 0, so the two others are
  // "#1" and "#2"; an empty id as the key would have made them the same.
  EXPECT_EQ(f.t.count(find::byKey(ValueKey("timeline-job-#1"))) +
                f.t.count(find::byKey(ValueKey("timeline-job-#2"))),
            2u);
  EXPECT_TRUE(f.t.exists(find::text("Technician 9")));
  const Rect area = f.areaOf("timeline-column-tech-9");
  f.carry("timeline-job-A", {area.left + 4, area.top + 100});
  ASSERT_EQ(f.moves.size(), 1u);
  // The technician is in neither the roster nor named by the entry, yet the drop still passes the
  // id, with the column's own label as the name.
  EXPECT_EQ(f.moves[0].tech, 9);
  EXPECT_EQ(f.moves[0].label, "Technician 9");
  // Errors caught while building or drawing do not fail a test by themselves, so they are fetched
  // and checked here.
  EXPECT_TRUE(f.t.takeErrors().empty());
}

// ---- The week view ----

TEST(DispatchWeekTimeline, TheWeekRunsMondayToSundayByCalendarDate) {
  // Sunday is the last day of its week, so Sunday, Mar 8, goes back six days to Mar 2 and not on
  // to the 9th. The time of day is dropped, even at 23:30.
  const struct {
    const char* name;
    DateTime day;
    DateTime monday;
  } cases[] = {
      {"a Sunday", DateTime::local(2026, 3, 8, 18), DateTime::local(2026, 3, 2)},
      {"a Monday", DateTime::local(2026, 3, 2, 7), DateTime::local(2026, 3, 2)},
      {"a Wednesday across a month", DateTime::local(2026, 4, 1, 23, 30),
       DateTime::local(2026, 3, 30)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DispatchWeekTimelineWidget::weekStart(c.day), c.monday) << c.name;

  // Chile leaves summer time at midnight between Saturday and Sunday, Apr 4-5 2026: a week
  // counted in 24-hour steps from Monday lands on Saturday twice and never on Sunday.
  base::testing::ScopedTimeZone chile("America/Santiago");
  // With no entries the map still holds all seven days, which is what gives an empty day its
  // column.
  const auto days = DispatchWeekTimelineWidget::byDay(DateTime::local(2026, 4, 1, 20), {});
  std::vector<int> dates;
  for (const auto& [d, entries] : days) {
    dates.push_back(d.day());
    // That Saturday is 25 hours long in Chile, so its midnight plus 24 hours is 23:00 on the same
    // day. Checking the hour as well as the date catches such a step.
    EXPECT_EQ(d.hour(), 0);
  }
  EXPECT_EQ(dates, (std::vector<int>{30, 31, 1, 2, 3, 4, 5}));
  // Built while the Chilean zone is still set, so the widget's own headers go through the same
  // change of clocks.
  TimelineFixture f;
  f.showWeek(DateTime::local(2026, 4, 1, 20), {});
  EXPECT_TRUE(f.t.exists(find::text("Week · Mar 30 – Apr 5, 2026")));
  EXPECT_TRUE(f.t.exists(find::text("Sun")));
  EXPECT_TRUE(f.t.exists(find::text("5")));
}

TEST(DispatchWeekTimeline, DayHeadersCountJobsAndAbsencesAndFocusTheDay) {
  TimelineFixture f;
  const DateTime tue = at(0, 0, 3);
  // The day given is a Wednesday at 10:00, so the view has to find the Monday itself. Tuesday
  // holds A, the unassigned B and one absence; the job on the 12th belongs to the next week.
  f.showWeek(at(10, 0, 4),
             {job("A", at(9, 0, 3), 1, 1, "Ana"), job("B", at(8, 0, 3)),
              job("C", at(9, 0, 5), 1, 1), job("out", at(9, 0, 12), 1, 1)},
             {leave(2, "Bo", "sick", tue)});
  EXPECT_TRUE(f.t.exists(find::text("Week · Mar 2 – Mar 8, 2026")));
  EXPECT_TRUE(
      f.t.exists(find::text("Long-press a job and drop it on another day to reschedule. Tap a day "
                            "header to focus that day.")));
  EXPECT_TRUE(f.t.exists(find::text("2 jobs · 1 off")));
  EXPECT_TRUE(f.t.exists(find::text("1 jobs")));
  // Seven days less Tuesday and Thursday leave five without jobs.
  EXPECT_EQ(f.t.count(find::text("0 jobs")), 5u);
  EXPECT_FALSE(f.t.exists(find::textContaining("Job out"))) << "outside the week: not shown";
  f.t.tap(find::text("Thu"));
  ASSERT_EQ(f.dayTaps.size(), 1u);
  // The header gives midnight of its date and not the 09:00 of the job below it.
  EXPECT_EQ(f.dayTaps[0], at(0, 0, 5));
  f.t.tap(find::textContaining("Job C"));
  EXPECT_EQ(f.taps, std::vector<std::string>{"C"});
}

TEST(DispatchWeekTimeline, BlocksAreClampedToTheirRange) {
  TimelineFixture f;
  // Week blocks are held between 26 and 48 high: four hours would be 208 and one hour 52, and both
  // become 48, while a quarter hour's 13 becomes 26. The tops use the day's scale, so 12:00 is 7 *
  // 52 = 364. The job at 20:45 would start at 819 and is held at 812.
  f.showWeek(kDay, {job("four", at(9), 4, 1), job("one", at(12), 1, 1),
                    job("quarter", at(14), 0.25, 1), job("late", at(20, 45), 1, 1)});
  const Rect area = f.areaOf("week-column-0");
  const struct {
    const char* key;
    double top, height;
  } cases[] = {{"week-job-four", 208, 48},
               {"week-job-one", 364, 48},
               {"week-job-quarter", 468, 26},
               {"week-job-late", 812, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const Rect r = f.rectOf(find::byKey(ValueKey(c.key)));
    EXPECT_NEAR(r.top - area.top, c.top, 0.5);
    EXPECT_NEAR(r.height, c.height, 0.5);
    EXPECT_NEAR(r.width, 90, 0.5);
  }
}

TEST(DispatchWeekTimeline, ADropOnADayKeepsTheTimeAndTheTechnician) {
  // The starts at 09:15 and 13:45 are off the half hour, so snapping would show. The label is the
  // entry's technician name, or "Assigned" when it has none, and this holds for the unassigned job
  // too; there the empty id and the flag tell the difference.
  const struct {
    const char* name;
    DispatchBoardEntry entry;
    int toColumn;  // 0 = Monday
    DateTime start;
    std::optional<std::int64_t> tech;
    const char* label;
    bool unassign;
  } cases[] = {
      {"assigned, to Thursday", job("J", at(9, 15), 1, 4, "Ana"), 3, at(9, 15, 5), 4, "Ana", false},
      {"unassigned stays so", job("J", at(13, 45)), 6, at(13, 45, 8), std::nullopt, "Assigned",
       true},
      {"no name", job("J", at(7, 30), 1, 9), 1, at(7, 30, 3), 9, "Assigned", false},
      {"its own day", job("J", at(9, 15), 1, 4, "Ana"), 0, at(9, 15), 4, "Ana", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineFixture f;
    f.showWeek(kDay, {c.entry});
    const Rect target = f.areaOf("week-column-" + std::to_string(c.toColumn));
    // On the hour scale 500 px would stand for about 14:37, which none of the cases expects.
    f.carry("week-job-J", {target.left + 3, target.top + 500});  // the height plays no part
    // A drop on the job's own day is reported like the others, with its start unchanged.
    ASSERT_EQ(f.moves.size(), 1u);
    EXPECT_EQ(f.moves[0].start, c.start) << f.moves[0].start.toIso8601String();
    EXPECT_EQ(f.moves[0].tech, c.tech);
    EXPECT_EQ(f.moves[0].label, c.label);
    EXPECT_EQ(f.moves[0].unassign, c.unassign);
  }
}

// ---- Pictures ----

TEST(DispatchTimelines, PicturesInBothThemes) {
  // A variable that is unset or empty falls back to the test's temporary folder, so the pictures
  // can be written without any setup.
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // J1 ends at 09:30 and J2 starts at 10:30, 12 km away, so the day's picture has a drive hint. J6
  // fills the unassigned column, and J7's technician has no name anywhere and is shown by id.
  std::vector<DispatchBoardEntry> day = {
      placed(job("J1", at(8), 1.5, 1, "Ana Ortiz"), 0),
      placed(job("J2", at(10, 30), 2, 1, "Ana Ortiz"), 12),
      job("J3", at(9), 3, 2, "Ben Cole"),
      [] {
        // job() always sets the status "unknown", so the lambda changes it on a copy and is called
        // on the spot to keep the list in one expression.
        auto e = job("J4", at(13), 1, 2, "Ben Cole");
        e.planningStatus = "at_risk";
        return e;
      }(),
      [] {
        auto e = job("J5", at(11), 2, 5, "Cleo Park");
        e.planningStatus = "waiting_parts";
        return e;
      }(),
      job("J6", at(8, 30), 1),
      job("J7", at(15), 1, 9),
  };
  // Has to come before the week's copy is made, or the week would keep the short titles.
  for (auto& e : day) e.title = "Service call " + e.jobId;
  std::vector<DispatchBoardEntry> week = day;
  // i % 5 spreads the jobs over Monday to Friday: J1 to J5 take a day each, then J6 falls on
  // Monday and J7 on Tuesday.
  for (int i = 0; i < static_cast<int>(week.size()); ++i)
    week[i].scheduledAt = week[i].scheduledAt.add(std::chrono::hours(24 * (i % 5)));
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    {
      // The block around this fixture ends it before the week's window is opened.
      TimelineFixture d({1000, 1000});
      d.showDay(day, {{5, "Cleo Park"}, {2, "Ben Cole"}, {1, "Ana Ortiz"}, {3, "Dev Rao"}},
                {leave(3, "Dev Rao", "sick")}, b);
      // The check is only that the file was written; the picture is compared with nothing and is
      // there to be looked at.
      EXPECT_TRUE(EngineLayout::of(d.t.binding())
                      ->tree()
                      .writePng(folder + "/dispatch-day-timeline-" + name + ".png"));
    }
    TimelineFixture w({1000, 1000});
    // The leave is on Wednesday the 4th, while the day passed in is Tuesday, so the absence
    // appears under a day other than the given one.
    w.showWeek(at(10, 0, 3), week, {leave(3, "Dev Rao", "sick", at(0, 0, 4))}, b);
    EXPECT_TRUE(EngineLayout::of(w.t.binding())
                    ->tree()
                    .writePng(folder + "/dispatch-week-timeline-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
