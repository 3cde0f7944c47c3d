// Timesheet rules without a backend: week edges in New York across the 2026 daylight-saving days,
// per-technician grouping (sessions placed by their user), pay, and the two CSV files byte for
// byte.
#include "app/services/timesheets/timesheet_service.h"

#include "platform/intl/intl.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

namespace app {
namespace {

using base::DateTime;

// The zone is process-wide, so tests that build or print local times take this fixture, and its
// teardown leaves UTC for whatever runs next.
class NewYork : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "America/New_York", 1);
    // The C library may keep using the zone it read earlier until tzset reads TZ again.
    tzset();
  }
  void TearDown() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// The minutes are given apart from start and end, as in the rows, so a test can pair an open
// session with recorded time. Technician and user stay unset until a test fills them in.
TimesheetEntry session(const std::string& title, DateTime start, std::optional<DateTime> end,
                       std::int64_t minutes, std::optional<std::string> notes = std::nullopt) {
  return TimesheetEntry{.title = title,
                        .startTime = start,
                        .endTime = end,
                        .durationMinutes = minutes,
                        .notes = std::move(notes)};
}

// The rate comes as text so that a value such as 19.99 is exact.
TechnicianSummary tech(std::string name, const char* rate, std::vector<TimesheetEntry> entries) {
  return TechnicianSummary{
      .name = std::move(name), .hourlyRate = *Money::parse(rate), .entries = std::move(entries)};
}

TEST_F(NewYork, WeeksAreLocalCalendarWeeksAndEndWhereTheNextBegins) {
  struct Case {
    const char* name;
    DateTime at;
    DateTime start;
    DateTime end;
  };
  // Each case gives an instant and the edges of its week. On 1 November 01:30 happens twice, but
  // both instants lie in the same week, so the case holds for either.
  const std::vector<Case> cases = {
      {"late sunday", DateTime::local(2026, 1, 11, 23, 30), DateTime::local(2026, 1, 5),
       DateTime::local(2026, 1, 12)},
      {"monday midnight", DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 5),
       DateTime::local(2026, 1, 12)},
      {"sunday 23:59:30 is still that week", DateTime::local(2026, 1, 11, 23, 59, 30),
       DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 12)},
      // Clocks go forward on 8 March and back on 1 November.
      {"spring week", DateTime::local(2026, 3, 8, 12), DateTime::local(2026, 3, 2),
       DateTime::local(2026, 3, 9)},
      {"monday after spring", DateTime::local(2026, 3, 9, 0, 30), DateTime::local(2026, 3, 9),
       DateTime::local(2026, 3, 16)},
      {"autumn week", DateTime::local(2026, 11, 1, 1, 30), DateTime::local(2026, 10, 26),
       DateTime::local(2026, 11, 2)},
      {"monday after autumn", DateTime::local(2026, 11, 2), DateTime::local(2026, 11, 2),
       DateTime::local(2026, 11, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DateTime start = TimesheetService::weekStart(c.at);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(start.hour(), 0);
    EXPECT_EQ(TimesheetService::weekEnd(start), c.end);
    // Together these two show the half-open week: an instant equal to the start belongs to it, and
    // one equal to the end would not.
    EXPECT_FALSE(c.at.isBefore(start));
    EXPECT_TRUE(c.at.isBefore(TimesheetService::weekEnd(start)));
  }
  // Stepping keeps Monday midnight on both sides of each change, and the weeks' lengths show it.
  const DateTime spring = DateTime::local(2026, 3, 2);
  // Seven days of 24 hours are 168; the hour skipped on 8 March leaves 167, and the one repeated
  // on 1 November makes 169.
  EXPECT_EQ(TimesheetService::weekEnd(spring).difference(spring), std::chrono::hours(167));
  EXPECT_EQ(TimesheetService::nextWeek(spring), DateTime::local(2026, 3, 9));
  EXPECT_EQ(TimesheetService::previousWeek(DateTime::local(2026, 3, 9)), spring);
  const DateTime autumn = DateTime::local(2026, 10, 26);
  EXPECT_EQ(TimesheetService::weekEnd(autumn).difference(autumn), std::chrono::hours(169));
  // Crosses a month's start: 2 November less 7 days is day -5, which has to come out as 26
  // October.
  EXPECT_EQ(TimesheetService::previousWeek(DateTime::local(2026, 11, 2)), autumn);
  EXPECT_EQ(TimesheetService::nextWeek(DateTime::local(2026, 11, 2)).hour(), 0);
}

TEST_F(NewYork, OvernightSessionOnTheAutumnChangeKeepsItsLocalTimes) {
  // 00:30 to 03:30 on 1 November is four hours of elapsed time.
  const DateTime start = DateTime::local(2026, 11, 1, 0, 30);
  // Given in UTC because the offset changes during the session: 00:30 is 04:30 UTC at four hours
  // behind, 03:30 is 08:30 UTC at five hours behind.
  const DateTime end = DateTime::parse("2026-11-01T08:30:00Z");
  EXPECT_EQ(end.difference(start), std::chrono::hours(4));
  auto e = session("Night call", start, end, 240);
  EXPECT_EQ(e.date(), "2026-11-01");
  EXPECT_EQ(e.startLabel(), "12:30 AM");
  EXPECT_EQ(e.endLabel(), "3:30 AM");
  intl::setDateLocale("es");
  // Labels are made on each call, so the same entry answers in the new language. EXPECT lets the
  // test go on after a mismatch, so the locale is still set back below.
  EXPECT_EQ(e.startLabel(), "12:30 a.\u00a0m.") << "the app's language writes the day period";
  intl::setDateLocale("");
  // The break comes from elapsed time, 240 minutes less 240 worked, and not from the three hours
  // the clock labels suggest.
  std::string qbo = TimesheetService::buildQuickBooksPayrollCsv({tech("Ana", "20", {e})},
                                                                DateTime::local(2026, 10, 26));
  EXPECT_NE(qbo.find("Ana,11/01/2026,00:30:00,03:30:00,0.00,4.00,0.00,Night call,"),
            std::string::npos)
      << qbo;

  // Labels are kept by local day and minute of the day: 1:30 comes twice that night, under two
  // offsets, and 23:30 the evening before is already 1 November in UTC.
  const std::string csv = TimesheetService::buildCsv(
      {tech("Ana", "20",
            {session("A", DateTime::parse("2026-11-01T05:30:00Z"),
                     DateTime::parse("2026-11-01T06:30:00Z"), 60),
             session("B", DateTime::parse("2026-11-01T06:30:00Z"),
                     DateTime::parse("2026-11-01T07:00:00Z"), 30),
             session("C", DateTime::local(2026, 10, 31, 23, 30), std::nullopt, 0)})},
      DateTime::local(2026, 10, 26));
  // Session A starts and ends on the same label, yet shows 1.00, because the hours come from the
  // recorded minutes and never from the labels.
  for (const char* line : {"Ana,2026-11-01,A,1:30 AM,1:30 AM,1.00,\n",
                           "Ana,2026-11-01,B,1:30 AM,2:00 AM,0.50,\n",
                           "Ana,2026-10-31,C,11:30 PM,—,0.00,\n"})
    EXPECT_NE(csv.find(line), std::string::npos) << line << csv;
}

// Needs no fixture: hours and pay follow from minutes and rate alone, whatever the zone.
TEST(TimesheetPay, HoursOvertimeAndPay) {
  struct Case {
    const char* name;
    const char* rate;
    std::int64_t minutes;
    const char* regular;
    const char* overtime;
    const char* regularPay;
    const char* overtimePay;
    const char* totalPay;
  };
  // The last case is 2,470 minutes at 19.99. The first 2,400 pay 799.60; the other 70 at 29.985
  // pay 34.9825, printed as 34.98; the total 834.5825 prints as 834.58.
  const std::vector<Case> cases = {
      {"45 h at 20", "20", 45 * 60, "40.00", "5.00", "800.00", "150.00", "950.00"},
      {"38 h unpaid", "0", 38 * 60, "38.00", "0.00", "0.00", "0.00", "0.00"},
      {"exactly 40", "18.25", 40 * 60, "40.00", "0.00", "730.00", "0.00", "730.00"},
      {"a third of an hour", "30", 20, "0.33", "0.00", "10.00", "0.00", "10.00"},
      {"cents need no binary", "19.99", 41 * 60 + 10, "40.00", "1.17", "799.60", "34.98", "834.58"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The session has no end, which shows that open sessions are paid for the minutes they carry.
    auto s =
        tech("T", c.rate, {session("Job", DateTime::utc(2026, 1, 5, 9), std::nullopt, c.minutes)});
    EXPECT_EQ(s.regularHours().toString(2), c.regular);
    EXPECT_EQ(s.overtimeHours().toString(2), c.overtime);
    EXPECT_EQ(s.regularPay().toString(2), c.regularPay);
    EXPECT_EQ(s.overtimePay().toString(2), c.overtimePay);
    EXPECT_EQ(s.totalPay().toString(2), c.totalPay);
  }
}

TEST(TimesheetCsvField, QuotesAndDisarmsFormulas) {
  // The two rules apply separately: "+1 555" gets only the apostrophe, "Smith, Jane" only the
  // quotes, and "=1,2" both, with the apostrophe inside the quotes. An equals sign counts only at
  // the front, so "a=b" stays as it is.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Plain", "Plain"},
      {"Smith, Jane", "\"Smith, Jane\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"old\rmac", "\"old\rmac\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1 555", "'+1 555"},
      {"-5 min", "'-5 min"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=1,2", "\"'=1,2\""},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TimesheetService::csvField(in), out) << in;
}

TEST_F(NewYork, StandardCsvGolden) {
  const DateTime week = DateTime::local(2026, 1, 5);
  std::vector<TimesheetEntry> ana;
  // Five nine-hour days: 45 hours.
  for (int d = 9; d >= 5; --d) {
    // One title holds a comma and one note holds quotes, so both kinds of quoting appear among
    // plain lines.
    ana.push_back(session(d == 9 ? "Roof, north side" : "Boiler", DateTime::local(2026, 1, d, 8),
                          DateTime::local(2026, 1, d, 17), 540,
                          d == 6 ? std::optional<std::string>("said \"done\"") : std::nullopt));
  }
  // Sits at the week's last half minute: the label drops the seconds and reads 11:59 PM. Title and
  // note begin with "=" and "-", so each gets an apostrophe but no quotes.
  auto ben = tech(
      "Ben", "0",
      {session("=cmd|calc", DateTime::local(2026, 1, 11, 23, 59, 30), std::nullopt, 30, "-2 h")});
  const std::string csv = TimesheetService::buildCsv({tech("Ana", "20", ana), ben}, week);
  // Ana's five days of 540 minutes make 2,700: 2,400 regular at 20 pay 800.00, and 300 overtime at
  // 30 pay 150.00. The whole text is compared, so a change to any heading, separator or blank line
  // shows here.
  EXPECT_EQ(csv,
            "TIMESHEET DETAIL — Week 01/05/2026 to 01/11/2026\n"
            "Employee,Date,Job,Start,End,Hours,Notes\n"
            "Ana,2026-01-09,\"Roof, north side\",8:00 AM,5:00 PM,9.00,\n"
            "Ana,2026-01-08,Boiler,8:00 AM,5:00 PM,9.00,\n"
            "Ana,2026-01-07,Boiler,8:00 AM,5:00 PM,9.00,\n"
            "Ana,2026-01-06,Boiler,8:00 AM,5:00 PM,9.00,\"said \"\"done\"\"\"\n"
            "Ana,2026-01-05,Boiler,8:00 AM,5:00 PM,9.00,\n"
            "Ben,2026-01-11,'=cmd|calc,11:59 PM,—,0.50,'-2 h\n"
            "\n"
            "TIMESHEET SUMMARY\n"
            "Employee,Regular Hours,Overtime Hours,Total Hours,Hourly Rate,Regular Pay,Overtime "
            "Pay,Total Pay\n"
            "Ana,40.00,5.00,45.00,20.00,800.00,150.00,950.00\n"
            "Ben,0.50,0.00,0.50,0.00,0.00,0.00,0.00\n");
}

TEST_F(NewYork, QuickBooksCsvGolden) {
  const DateTime week = DateTime::local(2026, 1, 5);
  auto ana = tech(
      "Ana", "20",
      {
          // Newest first, as loaded.
          session("Open job", DateTime::local(2026, 1, 7, 9), std::nullopt, 60),
          session("Boiler", DateTime::local(2026, 1, 5, 12, 30), DateTime::local(2026, 1, 5, 17),
                  270),
          session("Boiler", DateTime::local(2026, 1, 5, 8), DateTime::local(2026, 1, 5, 12), 240),
      });
  // Fence is listed first but starts an hour after Gate, so the expected titles read "Gate; Fence"
  // and the day runs from 06:00 to 08:00. The name's comma makes its field quoted.
  auto zed =
      tech("Zed, Jr.", "15",
           {session("Fence", DateTime::local(2026, 1, 6, 7), DateTime::local(2026, 1, 6, 8), 60),
            session("Gate", DateTime::local(2026, 1, 6, 6), DateTime::local(2026, 1, 6, 7), 60)});
  // Ana's two Boiler sessions on the 5th become one line with the title once: 510 minutes worked
  // are 8.00 regular and 0.50 overtime by the daily cap, and the gap from 12:00 to 12:30 is the
  // 0.50 break. Her open session leaves EndTime empty.
  EXPECT_EQ(TimesheetService::buildQuickBooksPayrollCsv({ana, zed}, week),
            "Employee,Date,StartTime,EndTime,BreakHours,Regular Hours,Overtime,Customer/Job,"
            "Notes\n"
            "Ana,01/05/2026,08:00:00,17:00:00,0.50,8.00,0.50,Boiler,"
            "Baltrune time card · week of 01/05/2026\n"
            "Ana,01/07/2026,09:00:00,,0.00,1.00,0.00,Open job,"
            "Baltrune time card · week of 01/05/2026\n"
            "\"Zed, Jr.\",01/06/2026,06:00:00,08:00:00,0.00,2.00,0.00,Gate; Fence,"
            "Baltrune time card · week of 01/05/2026\n");
}

TEST(TimesheetGrouping, SessionsGoToTheirTechnicianOrTheUsersOne) {
  // Ben has no user id, so he can be reached only through a technician id.
  const std::vector<TimesheetTechnician> roster = {
      {.id = 7, .fullName = "ana", .hourlyRate = *Money::parse("25"), .userId = "user-ana"},
      {.id = 8, .fullName = "Ben", .hourlyRate = *Money::parse("30")},
  };
  // All sessions share one start, so only their ids and their place in the list can decide the
  // result.
  auto at = DateTime::utc(2026, 1, 5, 9);
  std::vector<TimesheetEntry> entries = {
      session("A", at, std::nullopt, 60), session("B", at, std::nullopt, 60),
      session("C", at, std::nullopt, 60), session("D", at, std::nullopt, 60),
      session("E", at, std::nullopt, 60),
  };
  entries[0].technicianId = 8;
  entries[1].userId = "user-ana";  // recorded on a device: no technician id
  entries[2].technicianId = 99;    // not on the active roster
  entries[3].userId = "someone-without-a-roster-row";
  entries[4].technicianId = 7;
  // Five sessions make four groups, as B and E both belong to technician 7: B through its user, E
  // by its id.
  auto summaries = TimesheetService::summarize(entries, roster);
  ASSERT_EQ(summaries.size(), 4u);
  // Character codes: capitals before small letters.
  EXPECT_EQ(summaries[0].name, "Ben");
  EXPECT_EQ(summaries[1].name, "Tech #99");
  EXPECT_EQ(summaries[2].name, "Unassigned");
  // Unplaced sessions have no technician to take a rate from, so it stays at the zero default.
  EXPECT_EQ(summaries[2].hourlyRate, Money());
  EXPECT_EQ(summaries[3].name, "ana");
  EXPECT_EQ(summaries[3].hourlyRate, *Money::parse("25"));
  ASSERT_EQ(summaries[3].entries.size(), 2u);
  // B comes before E because a group keeps the order of arrival, however each session was placed.
  EXPECT_EQ(summaries[3].entries[0].title, "B");
  EXPECT_EQ(summaries[3].entries[1].title, "E");
}

TEST(TimesheetRows, RowsOfOtherOrganizationsAreSkippedAndBrokenRowsFail) {
  // The rows cover, in turn, null end and duration, another organization, a null job and an empty
  // title. Only the second is dropped.
  const base::Json rows = base::Json::parse(R"([
    {"job_id": 1, "start_time": "2026-01-05T14:00:00+00:00", "end_time": null,
     "duration_minutes": null, "technician_id": 3, "user_id": "u1", "notes": "n",
     "jobs": {"id": 1, "title": "Mine", "organization_id": "org-a"}},
    {"job_id": 2, "start_time": "2026-01-05T15:00:00Z", "duration_minutes": 30,
     "jobs": {"id": 2, "title": "Theirs", "organization_id": "org-b"}},
    {"job_id": 3, "start_time": "2026-01-05T16:00:00Z", "end_time": "2026-01-05T17:00:00Z",
     "duration_minutes": 60, "jobs": null},
    {"job_id": 4, "start_time": "2026-01-05T16:00:00Z", "duration_minutes": 5,
     "jobs": {"id": 4, "title": "", "organization_id": "org-a"}}
  ])");
  // Goes in as a JSON tree, which is converted and passed on, so both overloads are run.
  auto entries = TimesheetService::entriesFromRows(rows, "org-a");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].title, "Mine");
  EXPECT_EQ(entries[0].durationMinutes, 0);
  EXPECT_EQ(entries[0].technicianId, 3);
  EXPECT_EQ(entries[0].userId, "u1");
  EXPECT_FALSE(entries[0].endTime);
  // No job and an empty title both fall back to the number in job_id.
  EXPECT_EQ(entries[1].title, "Job #3");
  EXPECT_EQ(entries[1].endTime, DateTime::utc(2026, 1, 5, 17));
  EXPECT_EQ(entries[2].title, "Job #4");

  // None of these rows has a job, so the organization check can't skip them first. They fail on a
  // job id given as text, a start that is no date and a start that is absent.
  for (const char* broken : {R"([{"job_id": "x", "start_time": "2026-01-05T14:00:00Z"}])",
                             R"([{"job_id": 1, "start_time": "soon"}])", R"([{"job_id": 1}])"}) {
    EXPECT_THROW(TimesheetService::entriesFromRows(base::Json::parse(broken), "org-a"),
                 std::runtime_error)
        << broken;
  }
  EXPECT_THROW(TimesheetService::techniciansFromRows(base::Json::parse(R"([{"id": 1}])")),
               std::runtime_error);
  // A null rate is accepted and reads as zero, while the missing name above is an error.
  auto roster = TimesheetService::techniciansFromRows(base::Json::parse(
      R"([{"id": 1, "full_name": "A", "hourly_rate": null}, {"id": 2, "full_name": "B",
          "hourly_rate": 22.5, "user_id": "u"}])"));
  ASSERT_EQ(roster.size(), 2u);
  EXPECT_EQ(roster[0].hourlyRate, Money());
  // A rate sent as a JSON number must equal the same rate parsed from text.
  EXPECT_EQ(roster[1].hourlyRate, *Money::parse("22.5"));
  EXPECT_EQ(roster[1].userId, "u");
}

}  // namespace
}  // namespace app
