// Recurring schedules against the local backend: the backend's date rule gives what the app's
// gives, generation makes each missing visit once with its number, time, reminder and prep
// state, re-planning and ending keep what the customer signed or was billed for, and another
// organization's schedules are out of reach.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/models/recurrence_date_cases.h"
#include "app/services/recurring/recurrence_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Each test signs in as the owner of its own organization, with one client and a second
// organization beside it. Tests go in by three doors: the service, the raw client when the refusal
// text matters, and direct SQL for setup and checks.
class RecurrenceBackendTest : public testing::OwnerBackendTest {
 protected:
  // The second organization has to be asked for here, because the test of foreign schedules
  // creates a client and a schedule in otherOrg_.
  RecurrenceBackendTest()
      : OwnerBackendTest({.tag = "recur-owner",
                          .organization = "Recur Co",
                          .client = "Robin",
                          .otherOrganization = true}) {}

  RecurrenceService& service() { return RecurrenceService::instance(); }

  // A schedule row made directly, `columns` ("name = value, ...") set over the defaults.
  std::string rule(const std::string& org, std::int64_t client, const std::string& columns = "") {
    // Frequency is left to the column default, which the tests rely on being weekly. Reminders are
    // off, so a test that wants them must turn them on. 2027-01-04 is a Monday.
    const std::string id = value(
        "insert into public.job_recurrences (organization_id, client_id, title, "
        "starts_on, reminder_enabled) values ($1::uuid, $2::bigint, 'Mow', "
        "'2027-01-04', false) returning id::text",
        {org, std::to_string(client)});
    // The assignments are pasted in as SQL text, since a bind parameter cannot stand for column
    // names. Values therefore need their own quotes, as in "starts_on = '2027-03-08'".
    if (!columns.empty())
      sql("update public.job_recurrences set " + columns + " where id = $1::uuid", {id});
    return id;
  }
  // Generation as of a fixed day in the organization's zone.
  int generateAsOf(const std::string& id, const std::string& today, int horizon = 90) {
    // The same day fills both date arguments, so the result does not depend on the clock. The
    // organization is read from the schedule's own row. A database error is thrown here, whereas
    // the service's generateVisits would turn it into 0.
    return std::stoi(
        value("select app_private.generate_visits(r.organization_id, r.id, $2::date, $3::int, "
              "$2::date)::text from public.job_recurrences r where r.id = $1::uuid",
              {id, today, std::to_string(horizon)}));
  }
  // Lists the visits' calendar days in visit number order. Days are taken in the organization's
  // booking zone, because the stored instant can fall on another day in UTC.
  std::vector<std::string> visitDays(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& row :
         sql("select (scheduled_date at time zone app_private.booking_zone(organization_id))"
             "::date::text as d from public.jobs where recurrence_id = $1::uuid "
             "order by visit_number",
             {id}))
      out.push_back(row["d"].get<std::string>());
    return out;
  }
  // Wraps the statement as a subquery, so it must be a plain select without a closing semicolon.
  // The count comes back as text and is compared with strings such as "0".
  std::string count(const std::string& statement, const std::vector<std::string>& p) {
    return value("select count(*)::text from (" + statement + ") x", p);
  }
  // Gives the server's message when the call is refused and an empty string when it succeeds, so a
  // check against "" asks whether there was a refusal at all. Exceptions of another type pass
  // through and fail the test.
  std::string refusal(base::Future<Json> call) {
    try {
      wait(call);
    } catch (const supabase::PostgrestException& e) {
      return e.message();
    }
    return "";
  }
};

TEST_F(RecurrenceBackendTest, TheBackendsDateRuleGivesTheAppsDates) {
  // The expected dates come from the shared case table. An absent month field is sent as an
  // explicit null, so every call names the full set of parameters.
  for (const auto& c : testing::recurrenceDateCases()) {
    const Json answer = wait(SupaLoom::client()->rpc(
        "recurrence_dates", {{"p_frequency", c.frequency},
                             {"p_interval", c.interval},
                             {"p_weekdays", c.weekdays},
                             {"p_month_day", c.monthDay ? Json(*c.monthDay) : Json()},
                             {"p_month_week", c.monthWeek ? Json(*c.monthWeek) : Json()},
                             {"p_month_weekday", c.monthWeekday ? Json(*c.monthWeekday) : Json()},
                             {"p_starts_on", c.startsOn},
                             {"p_from", c.from},
                             {"p_to", c.to}}));
    std::vector<std::string> got;
    for (const auto& d : answer) got.push_back(d.get<std::string>());
    // Comparing whole vectors checks order and duplicates as well as membership, and the case name
    // tells which row of the table failed.
    EXPECT_EQ(got, c.dates) << c.name;
  }
  // This is a valid request except that p_to is left out, so each copy below differs from it in
  // the end date alone.
  const Json base = {{"p_frequency", "daily"},      {"p_interval", 1},
                     {"p_weekdays", Json::array()}, {"p_month_day", nullptr},
                     {"p_month_week", nullptr},     {"p_month_weekday", nullptr},
                     {"p_starts_on", "2027-01-01"}, {"p_from", "2027-01-01"}};
  Json tooLong = base, notADate = base;
  // A daily rule from 2027 to 2200 would give more than 60,000 dates, which the backend refuses
  // with its own message instead of answering.
  tooLong["p_to"] = "2200-01-01";
  notADate["p_to"] = "soon'; drop table jobs; --";
  EXPECT_EQ(refusal(SupaLoom::client()->rpc("recurrence_dates", tooLong)),
            "The date window is too long.");
  // The text is no date, so the call must fail. The exact wording is not pinned, only that there
  // is a message.
  EXPECT_NE(refusal(SupaLoom::client()->rpc("recurrence_dates", notADate)), "");
}

TEST_F(RecurrenceBackendTest, CreateMakesTheVisitsThePreviewShows) {
  // The start lies three days ahead, so the schedule's first days are not cut off for being before
  // today and can match the preview from its first date.
  const auto start = base::DateTime::now().add(std::chrono::hours(24 * 3));
  // The texts are padded or blank and the weekdays are out of order on purpose. The checks below
  // expect the title trimmed and the blank texts stored as null.
  const JobRecurrence created = wait(service().create({.clientId = client_,
                                                       .title = "  Pool service ",
                                                       .description = "  ",
                                                       .weekdays = {4, 1},
                                                       .startsOn = start,
                                                       .reminderMessage = " ",
                                                       .prepInstructions = ""}));
  EXPECT_EQ(created.title, "Pool service");
  EXPECT_FALSE(created.description);
  EXPECT_FALSE(created.reminderMessage);
  EXPECT_FALSE(created.endsOn);
  EXPECT_FALSE(created.occurrenceLimit);
  EXPECT_EQ(value("select created_by::text from public.job_recurrences where id = $1::uuid",
                  {created.id}),
            ownerId_);

  // A weekly rule with count 100 asks for a window of 700 days and is then cut to 100 dates. Two a
  // week reach about 50 weeks, well past the 90 days compared here.
  const auto preview = wait(service().previewDates({.frequency = RecurrenceFrequency::weekly,
                                                    .count = 100,
                                                    .startsOn = start,
                                                    .weekdays = {1, 4}}));
  const auto visits = wait(service().visitsFor(created.id));
  std::vector<std::string> shown;
  // Generation stops at its horizon while the preview runs on, so later dates are dropped first.
  // The dates are year-month-day text, so comparing strings compares days.
  for (const auto& d : preview)
    if (RecurrenceService::dateOnly(d) <=
        RecurrenceService::dateOnly(base::DateTime::nowUtc().add(std::chrono::hours(24 * 90))))
      shown.push_back(RecurrenceService::dateOnly(d));
  EXPECT_EQ(visitDays(created.id), shown);
  ASSERT_EQ(visits.size(), shown.size());
  // Two visits a week over about 87 days come to roughly 25. The bound keeps the comparison above
  // from passing on two empty or very short lists.
  EXPECT_GT(visits.size(), 20u);
  // Visits arrive newest first and are numbered from 1 without gaps, so the first one's number
  // equals how many there are.
  EXPECT_EQ(visits.front().visitNumber, static_cast<std::int64_t>(visits.size()));
  EXPECT_EQ(visits.front().status, "scheduled");
  const auto rows = wait(service().listForOrganization());
  ASSERT_EQ(rows.size(), 1u);
  // The schedule row keeps its own count of visits made, and it has to agree with the rows in
  // jobs.
  EXPECT_EQ(rows[0].visitsCreated, static_cast<std::int64_t>(visits.size()));
  EXPECT_TRUE(rows[0].generatedThrough);
  EXPECT_EQ(wait(service().generateVisits(created.id)), 0) << "only missing visits are made";
  EXPECT_EQ(wait(service().generateDueVisits()), 0);
}

TEST_F(RecurrenceBackendTest, VisitsFallOnTheRulesDaysAtTheLocalTime) {
  // The field today is the day generation pretends it is, and horizon is how many days past it are
  // planned, with the last day included.
  struct Case {
    std::string name, columns, today;
    int horizon;
    std::vector<std::string> days;
  };
  // Both ends of the window count. In the leap year case 2028-01-31 plus 90 days is 2028-04-30, so
  // that visit is still made. A missing day 31 falls back to the month's last day, and 29 February
  // falls to the 28th in 2029. For "not before today" the window is 12 to 26 January, so the
  // visits of the 4th and 11th are left out.
  const std::vector<Case> cases = {
      {"day 31",
       "frequency = 'monthly_day', month_day = 31, starts_on = '2027-01-31'",
       "2027-01-31",
       90,
       {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30"}},
      {"day 31 in a leap year",
       "frequency = 'monthly_day', month_day = 31, starts_on = '2028-01-31'",
       "2028-01-31",
       90,
       {"2028-01-31", "2028-02-29", "2028-03-31", "2028-04-30"}},
      {"the last Friday",
       "frequency = 'monthly_weekday', month_week = -1, month_weekday = 5, starts_on = "
       "'2027-01-01'",
       "2027-01-01",
       90,
       {"2027-01-29", "2027-02-26", "2027-03-26"}},
      {"29 February yearly",
       "frequency = 'yearly', starts_on = '2028-02-29'",
       "2028-02-29",
       366,
       {"2028-02-29", "2029-02-28"}},
      {"a limit of 4",
       "frequency = 'daily', occurrence_limit = 4, starts_on = '2027-01-04'",
       "2027-01-04",
       90,
       {"2027-01-04", "2027-01-05", "2027-01-06", "2027-01-07"}},
      {"an end date",
       "frequency = 'weekly', ends_on = '2027-01-20', starts_on = '2027-01-04'",
       "2027-01-04",
       90,
       {"2027-01-04", "2027-01-11", "2027-01-18"}},
      {"not before today",
       "frequency = 'weekly', starts_on = '2027-01-04'",
       "2027-01-12",
       14,
       {"2027-01-18", "2027-01-25"}},
  };
  // Each case gets its own schedule, so visits from earlier cases do not mix into visitDays.
  for (const auto& c : cases) {
    const std::string id = rule(org_, client_, c.columns);
    EXPECT_EQ(generateAsOf(id, c.today, c.horizon), static_cast<int>(c.days.size())) << c.name;
    EXPECT_EQ(visitDays(id), c.days) << c.name;
    // A second pass over the same window must find every visit already there and add none.
    EXPECT_EQ(generateAsOf(id, c.today, c.horizon), 0) << c.name;
  }
  // The limit counts visits from the start, so a later pass makes none past it.
  EXPECT_EQ(count("select 1 from public.jobs j join public.job_recurrences r on "
                  "r.id = j.recurrence_id where r.occurrence_limit = 4 and j.visit_number > 4",
                  {}),
            "0");
}

TEST_F(RecurrenceBackendTest, TimesRemindersPrepAndNumbersOfTheMadeVisits) {
  // The zone name is stored with blanks around it, and the UTC times below hold only if it is
  // still read as New York. The numbering starts at 41 with four digits.
  sql("update public.organizations set booking_timezone = ' America/New_York ', "
      "job_id_prefix = 'V-', job_id_pad_length = 4, job_id_next_number = 41 where id = $1::uuid",
      {org_});
  // Weekdays 4 and 1 are Thursday and Monday, again out of order. 2027-03-08 is a Monday, so the
  // start day is itself a visit.
  const std::string id = rule(org_, client_,
                              "weekdays = '{4,1}', starts_on = '2027-03-08', "
                              "time_of_day = '09:00', reminder_enabled = true, "
                              "reminder_hours_before = 3, prep_required = true, "
                              "prep_deadline_hours = 12, duration_minutes = 90");
  // Ten days from 8 March reach 18 March, which takes in the 8th, 11th, 15th and 18th. The window
  // is chosen to span the clock change.
  EXPECT_EQ(generateAsOf(id, "2027-03-08", 10), 4);
  // The left join keeps visits without a reminder and would repeat a visit that had two, so the
  // row count of 4 below also rules out doubled reminders.
  const Json jobs = sql(
      "select j.job_id, to_char(j.scheduled_date at time zone 'UTC', 'YYYY-MM-DD HH24:MI') as at, "
      "j.prep_status, to_char(j.prep_deadline at time zone 'UTC', 'MM-DD HH24:MI') as prep, "
      "j.estimated_hours::text as hours, to_char(m.reminder_date at time zone 'UTC', "
      "'MM-DD HH24:MI') as remind, m.message_text as message "
      "from public.jobs j left join public.job_reminders m on m.job_id = j.id "
      "where j.recurrence_id = $1::uuid order by j.visit_number",
      {id});
  ASSERT_EQ(jobs.size(), 4u);
  // 9:00 in New York is 14:00 UTC before the clocks go forward on 14 March, 13:00 after.
  EXPECT_EQ(jobs[0]["at"], "2027-03-08 14:00");
  EXPECT_EQ(jobs[1]["at"], "2027-03-11 14:00");
  EXPECT_EQ(jobs[2]["at"], "2027-03-15 13:00");
  EXPECT_EQ(jobs[3]["at"], "2027-03-18 13:00");
  // The number 41 is padded to the four digits set above, and the later visits take the following
  // numbers in date order.
  EXPECT_EQ(jobs[0]["job_id"], "V-0041");
  EXPECT_EQ(jobs[3]["job_id"], "V-0044");
  EXPECT_EQ(jobs[2]["prep_status"], "awaiting");
  // The visit of 15 March is at 13:00 UTC. Twelve hours earlier is 01:00 the same day, and the
  // reminder three hours earlier is 10:00.
  EXPECT_EQ(jobs[2]["prep"], "03-15 01:00");
  // The 90 minutes of duration_minutes become 1.5 estimated hours.
  EXPECT_EQ(jobs[2]["hours"], "1.5");
  EXPECT_EQ(jobs[2]["remind"], "03-15 10:00");
  EXPECT_EQ(jobs[2]["message"],
            "Reminder: Mow is scheduled for 3/15/2027. Reply if you need to reschedule.");
  // Four numbers were used from 41 on, so the organization's counter has to stand at 45.
  EXPECT_EQ(value("select job_id_next_number::text from public.organizations where id = $1::uuid",
                  {org_}),
            "45");
  // Reminders off: none. Numbers longer than the pad length keep all their digits.
  sql("update public.organizations set job_id_pad_length = 1 where id = $1::uuid", {org_});
  // The new schedule carries on from 45, because the counter belongs to the organization and not
  // to one schedule. Weekly over seven days gives 8 and 15 March.
  const std::string quiet = rule(org_, client_, "starts_on = '2027-03-08'");
  EXPECT_EQ(generateAsOf(quiet, "2027-03-08", 7), 2);
  EXPECT_EQ(value("select string_agg(job_id, ',' order by visit_number) from public.jobs where "
                  "recurrence_id = $1::uuid",
                  {quiet}),
            "V-45,V-46");
  EXPECT_EQ(count("select 1 from public.job_reminders m join public.jobs j on j.id = m.job_id "
                  "where j.recurrence_id = $1::uuid",
                  {quiet}),
            "0");
}

TEST_F(RecurrenceBackendTest, TwoGenerationsAtOnceMakeEachVisitOnce) {
  const auto start = base::DateTime::now();
  // The row is inserted without going through create, which would already generate the visits and
  // leave the calls below nothing to compete for.
  const std::string id = wait(SupaLoom::client()
                                  ->from("job_recurrences")
                                  .insert({{"organization_id", org_},
                                           {"client_id", client_},
                                           {"title", "Clean"},
                                           {"frequency", "daily"},
                                           {"reminder_enabled", true},
                                           {"starts_on", RecurrenceService::dateOnly(start)}})
                                  .select("id")
                                  .single())["id"];
  // All three calls are made before the first wait, so they can overlap on the server. The due
  // pass covers the whole organization and so meets this same schedule.
  auto a = service().generateVisits(id);
  auto b = service().generateDueVisits();
  auto c = service().generateVisits(id);
  const std::int64_t made = wait(a) + wait(b) + wait(c);
  const std::string total = count("select 1 from public.jobs where recurrence_id = $1::uuid", {id});
  // The sum equals the number of rows only if no visit was reported by two calls. Which call makes
  // how many is left open.
  EXPECT_EQ(std::to_string(made), total);
  // Failed generation calls report 0, so this bound makes sure the equality above was not met by
  // all of them failing.
  EXPECT_GE(made, 90);
  // Distinct numbers equal to the row count mean that no visit number was given twice. The next
  // check asks the same of the job ids.
  EXPECT_EQ(
      count("select distinct visit_number from public.jobs where recurrence_id = $1::uuid", {id}),
      total);
  EXPECT_EQ(count("select distinct job_id from public.jobs where recurrence_id = $1::uuid", {id}),
            total);
  EXPECT_EQ(count("select 1 from public.job_reminders m join public.jobs j on j.id = m.job_id "
                  "where j.recurrence_id = $1::uuid",
                  {id}),
            std::to_string(made - 2))
      << "the visits at midnight today and tomorrow are within a day: no reminder is left to send";
}

TEST_F(RecurrenceBackendTest, AVisitStillAwaitingAfterItsCutoffIsBlockedByTheDuePass) {
  // This schedule leaves prep_unconfirmed_action at its default, while the other asks for 'skip',
  // so the two show the different outcomes of a missed cutoff.
  const std::string warn = rule(org_, client_, "prep_required = true");
  const std::string skip =
      rule(org_, client_, "prep_required = true, prep_unconfirmed_action = 'skip'");
  // One visit of each rule past its cutoff, one still in time, one already answered.
  auto visit = [&](const std::string& recurrence, int number, const std::string& prep,
                   const std::string& cutoff) {
    // Visits are written directly because generation would set the cutoff from the schedule. Here
    // it is given relative to the database's now(), so a negative interval means already past. The
    // random job id avoids clashes.
    return value(
        "insert into public.jobs (organization_id, client_id, job_id, title, status, "
        "recurrence_id, visit_number, scheduled_date, prep_status, prep_deadline) values "
        "($1::uuid, $2::bigint, 'C-' || gen_random_uuid(), 'Mow', 'scheduled', $3::uuid, "
        "$4::integer, now() + interval '1 day', $5, now() + $6::interval) returning id::text",
        {org_, std::to_string(client_), recurrence, std::to_string(number), prep, cutoff});
  };
  const std::string late = visit(warn, 1, "awaiting", "-1 hour");
  const std::string skipped = visit(skip, 1, "awaiting", "-1 minute");
  const std::string inTime = visit(warn, 2, "awaiting", "5 hours");
  // The cutoff has passed here too, but the client has answered, so the pass must leave the visit
  // alone even under 'skip'.
  const std::string answered = visit(skip, 2, "confirmed", "-1 hour");
  (void)wait(service().generateDueVisits());
  // Joins both columns into one text, so a single comparison shows the prep state and the visit's
  // own status together.
  auto state = [&](const std::string& id) {
    return value("select prep_status || ' ' || status from public.jobs where id = $1::bigint",
                 {id});
  };
  // Both missed visits become blocked, but only the one under 'skip' is also cancelled.
  EXPECT_EQ(state(late), "blocked scheduled");
  EXPECT_EQ(state(skipped), "blocked cancelled");
  EXPECT_EQ(state(inTime), "awaiting scheduled");
  EXPECT_EQ(state(answered), "confirmed scheduled");
}

TEST_F(RecurrenceBackendTest, ReplanningAndEndingKeepSignedInvoicedAndDoneVisits) {
  // Starting today keeps the visits inside the range that update re-plans, because it passes the
  // current day as its starting point.
  const std::string today = RecurrenceService::dateOnly(base::DateTime::now());
  const std::string id = wait(SupaLoom::client()
                                  ->from("job_recurrences")
                                  .insert({{"organization_id", org_},
                                           {"client_id", client_},
                                           {"title", "Sweep"},
                                           {"frequency", "weekly"},
                                           {"reminder_enabled", false},
                                           {"starts_on", today}})
                                  .select("id")
                                  .single())["id"];
  // The following statements change visits 2, 3 and 4, so the test stops here if too few were
  // made. Weekly over 90 days gives 13.
  ASSERT_GT(wait(service().generateVisits(id)), 10);
  // Visits 2, 3 and 4 each get a different reason to be kept: signed, invoiced and under way.
  sql("update public.jobs set completion_signed_at = now() where recurrence_id = $1::uuid and "
      "visit_number = 2",
      {id});
  sql("update public.jobs set is_invoiced = true where recurrence_id = $1::uuid and "
      "visit_number = 3",
      {id});
  sql("update public.jobs set status = 'in_progress' where recurrence_id = $1::uuid and "
      "visit_number = 4",
      {id});
  // The text holds the id and the time of the three visits. It changes if one is moved, deleted,
  // or deleted and made again at the same time.
  auto keptIds = [&] {
    return value(
        "select string_agg(id::text || scheduled_date::text, ',' order by id) from "
        "public.jobs where recurrence_id = $1::uuid and visit_number in (2, 3, 4)",
        {id});
  };
  const std::string kept = keptIds();

  // The service first stores the new time and then asks the backend to re-plan from today, so the
  // open visits move while the three kept ones do not.
  wait(service().update({{"time_of_day", "15:30"}}, id));
  EXPECT_EQ(keptIds(), kept);
  EXPECT_EQ(count("select 1 from public.jobs where recurrence_id = $1::uuid and visit_number "
                  "not in (2, 3, 4) and to_char(scheduled_date at time zone 'UTC', 'HH24:MI') "
                  "<> '15:30'",
                  {id}),
            "0")
      << "the open visits were re-planned at the new time";

  // Taken before ending, since the number of open visits is what end must later report as removed.
  const std::string open = count(
      "select 1 from public.jobs where recurrence_id = $1::uuid and visit_number not in (2, 3, 4)",
      {id});
  // With keepScheduled true nothing is removed, so the open visits and the three kept ones are all
  // still there.
  EXPECT_EQ(wait(service().end(id, true)), 0);
  EXPECT_EQ(count("select 1 from public.jobs where recurrence_id = $1::uuid", {id}),
            std::to_string(std::stoi(open) + 3));
  // Ending an already ended schedule is allowed. This time the open visits go and their number is
  // returned.
  EXPECT_EQ(wait(service().end(id, false)), std::stoi(open));
  EXPECT_EQ(keptIds(), kept);
  EXPECT_EQ(wait(service().generateVisits(id)), 0) << "an ended schedule makes no visits";
  // An empty change skips the row update but still calls for re-planning, which must not bring
  // visits back to an ended schedule.
  wait(service().update(Json::object(), id));
  EXPECT_EQ(count("select 1 from public.jobs where recurrence_id = $1::uuid", {id}), "3");
}

TEST_F(RecurrenceBackendTest, AnotherOrganizationsSchedulesAreRefusedAndUntouched) {
  // The schedule needs a client of the same organization, so one is made there first.
  const std::int64_t theirClient = newClient(otherOrg_, "Sam");
  const std::string theirs = rule(otherOrg_, theirClient, "frequency = 'daily'");
  // A well-formed id that matches no schedule, so the refusal comes from the lookup and not from
  // reading the id.
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  // A foreign schedule and a missing one must give the same message, so the answer does not reveal
  // that the foreign one exists.
  for (const std::string& target : {theirs, unknown}) {
    // The raw client is used because the service's generateVisits catches the refusal and returns
    // 0, which would hide the message.
    EXPECT_EQ(
        refusal(SupaLoom::client()->rpc("generate_recurring_visits",
                                        {{"p_recurrence_id", target}, {"p_horizon_days", 90}})),
        "Schedule not found.");
    EXPECT_EQ(refusal(SupaLoom::client()->rpc(
                  "end_recurrence", {{"p_recurrence_id", target}, {"p_keep_scheduled", false}})),
              "Schedule not found.");
    EXPECT_EQ(refusal(SupaLoom::client()->rpc(
                  "reschedule_recurrence",
                  {{"p_recurrence_id", target}, {"p_from", "2027-01-01"}, {"p_horizon_days", 90}})),
              "Schedule not found.");
  }
  EXPECT_EQ(
      refusal(SupaLoom::client()->rpc("generate_due_recurring_visits",
                                      {{"p_organization_id", otherOrg_}, {"p_horizon_days", 90}})),
      "Not a member of this organization.");
  // The refused calls must also have had no effect: no visits were made, and the schedule is still
  // active.
  EXPECT_EQ(count("select 1 from public.jobs where organization_id = $1::uuid", {otherOrg_}), "0");
  EXPECT_EQ(value("select active::text from public.job_recurrences where id = $1::uuid", {theirs}),
            "true");
  EXPECT_TRUE(wait(service().listForOrganization()).empty());
  // Through the service the same refusal is logged and shows up as 0 visits.
  EXPECT_EQ(wait(service().generateVisits(theirs)), 0);
}

TEST_F(RecurrenceBackendTest, AFailedGenerationChangesNothing) {
  // A known starting number lets the check below tell whether the failed attempt used any up.
  sql("update public.organizations set job_id_next_number = 7 where id = $1::uuid", {org_});
  const std::string id = rule(org_, client_, "frequency = 'daily', reminder_enabled = true");
  // The third visit's insert fails, after two have been written in the same statement.
  sql("create function public.recur_test_fail() returns trigger language plpgsql as $f$ begin "
      "if new.recurrence_id = '" +
      id +
      "' and new.visit_number = 3 then "
      "raise exception 'injected'; end if; return new; end $f$");
  // The trigger sits on the whole jobs table but raises only for visit 3 of this schedule.
  sql("create trigger recur_test_fail before insert on public.jobs for each row execute "
      "function public.recur_test_fail()");
  // Calls the database function through SQL, since the service would swallow the error.
  EXPECT_THROW(generateAsOf(id, "2027-01-04"), std::exception);
  // The trigger goes before its function, because Postgres refuses to drop a function a trigger
  // still depends on. Both must be gone before generation is tried again below.
  sql("drop trigger recur_test_fail on public.jobs");
  sql("drop function public.recur_test_fail()");
  EXPECT_EQ(count("select 1 from public.jobs where recurrence_id = $1::uuid", {id}), "0");
  EXPECT_EQ(count("select 1 from public.job_reminders where organization_id = $1::uuid", {org_}),
            "0");
  // A null generated_through becomes empty text, so "0" means that the column is still null and
  // the visit count is still zero.
  EXPECT_EQ(value("select coalesce(generated_through::text, '') || visits_created from "
                  "public.job_recurrences where id = $1::uuid",
                  {id}),
            "0");
  EXPECT_EQ(value("select job_id_next_number::text from public.organizations where id = $1::uuid",
                  {org_}),
            "7");
  // With the trigger gone the same call succeeds in full. Daily from 4 January with 90 days ahead
  // is 91 visits, as the first day counts too.
  EXPECT_EQ(generateAsOf(id, "2027-01-04"), 91);
}

TEST_F(RecurrenceBackendTest, BadInputIsRefused) {
  const std::string id = rule(org_, client_);
  EXPECT_NE(refusal(SupaLoom::client()->rpc("generate_recurring_visits",
                                            {{"p_recurrence_id", id}, {"p_horizon_days", -1}})),
            "");
  // The schedule id is not a uuid, so the call must be refused before any schedule is looked up.
  EXPECT_NE(refusal(SupaLoom::client()->rpc(
                "generate_recurring_visits",
                {{"p_recurrence_id", "1' or '1'='1"}, {"p_horizon_days", 90}})),
            "");
  EXPECT_NE(refusal(SupaLoom::client()->rpc(
                "reschedule_recurrence",
                {{"p_recurrence_id", id}, {"p_from", nullptr}, {"p_horizon_days", 90}})),
            "");
  for (const Json& bad :
       {Json{{"time_of_day", "25:00"}}, Json{{"time_of_day", "9:00"}}, Json{{"interval_count", 0}},
        Json{{"month_week", 6}}, Json{{"occurrence_limit", 0}}}) {
    Json row = {{"organization_id", org_}, {"client_id", client_}, {"starts_on", "2027-01-04"}};
    row.update(bad);
    EXPECT_NE(refusal(SupaLoom::client()->from("job_recurrences").insert(row).execute()), "")
        << bad.dump();
  }
  // The refused calls that named this schedule must not have left visits behind.
  EXPECT_EQ(count("select 1 from public.jobs where recurrence_id = $1::uuid", {id}), "0");
}

using RecurrenceRowCapTest = testing::RowCapped<RecurrenceBackendTest>;

// More schedules, and more visits of one, than one answer of the server holds: all are listed,
// the visits newest first.
TEST_F(RecurrenceRowCapTest, SchedulesAndVisitsPastTheRowCapAreListed) {
  std::string first;
  for (int i = 0; i < pastCap(); ++i) {
    const std::string id = rule(org_, client_);
    // Only the first schedule gets visits. The others are there to make the list of schedules long
    // enough.
    if (first.empty()) first = id;
  }
  // The weekly default over 90 days gives the first visit and 12 more, 13 in all.
  const int made = generateAsOf(first, "2027-01-04");
  // If the visits fitted into one answer, the check below would not test the reading of further
  // pages.
  ASSERT_GT(made, pastCap());
  EXPECT_EQ(wait(service().listForOrganization()).size(), static_cast<std::size_t>(pastCap()));
  std::vector<std::int64_t> numbers;
  const auto visits = wait(service().visitsFor(first));
  for (const auto& v : visits) numbers.push_back(v.visitNumber);
  // The numbers must run from the last visit down to 1, so a row lost or repeated between two
  // pages, or pages out of order, would show.
  std::vector<std::int64_t> expected;
  for (int n = made; n >= 1; --n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
}

}  // namespace
}  // namespace app
