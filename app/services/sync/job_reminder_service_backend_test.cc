// Appointment reminders against the local backend: when one is made, how each due one is handled
// and marked, a failed text, two passes at once, a job moved after its reminder was made, and
// another organization's reminders.
#include <gtest/gtest.h>

#include "app/services/notify/notify_test_fixture.h"
#include "app/services/sync/job_reminder_service.h"
#include "app/services/testing/row_capped_test.h"
#include "base/time.h"

namespace app {
namespace {

using supabase::testing::wait;

// Reminders are inserted by SQL instead of through autoScheduleForJob, so a test picks the text
// and state a pass will meet, and a fault in scheduling does not show up as a fault in sending.
class Reminders : public testing::NotifyBackendTest {
 protected:
  // A reminder made 24 hours before its job's visit and due by now.
  std::int64_t dueReminder(std::int64_t job, std::int64_t client,
                           const std::string& text = "See you tomorrow") {
    // The database works out the date from the job's own row, so the two agree exactly: a visit at
    // now + 23 h gives a reminder at now - 1 h. The row comes from `jobs`, so the job has to exist
    // first.
    return std::stoll(sqlValue(
        "insert into public.job_reminders (organization_id, job_id, client_id, reminder_date, "
        "status, message_text) select $1::uuid, j.id, $3::bigint, j.scheduled_date - interval "
        "'24 hours', 'scheduled', $4 from public.jobs j where j.id = $2::bigint returning id::text",
        {orgId_, std::to_string(job), std::to_string(client), text}));
  }
  // A job whose visit is 23 hours away, so its reminder came due an hour ago.
  std::int64_t jobTomorrow(std::int64_t client, const std::string& status = "scheduled") {
    return newJob(client, "now() + interval '23 hours'", status);
  }
  // Status and outcome in one text: "sent" with "sms" reads "sent/sms". A null sent_via makes the
  // joined part null and coalesce drops it, so a waiting reminder reads just "scheduled".
  std::string mark(std::int64_t reminder) {
    return sqlValue(
        "select status || coalesce('/' || sent_via, '') from public.job_reminders "
        "where id = $1::bigint",
        {std::to_string(reminder)});
  }
  int pass() { return wait(JobReminderService::processDueReminders()); }
  // Only the client and the organization are set; scheduling has to manage without a local
  // database or preference store.
  SyncContext context() {
    return SyncContext{.client = SupaLoom::client(), .organizationId = orgId_};
  }
};

// The day is the local one, as the message shows it; late in the evening the UTC date may already
// be the next. Nothing is padded, so the seventh of March starts with "3/7/".
std::string shortDate(const base::DateTime& t) {
  const auto local = t.toLocal();
  return std::to_string(local.month()) + "/" + std::to_string(local.day()) + "/" +
         std::to_string(local.year());
}

// With the default lead of 24 hours a visit in 10 hours would have been due 14 hours ago, so none
// is made; one in 30 hours is due in 6. A lead of 8 makes the 10-hour visit due in 2. A null
// switch counts as on.
TEST_F(Reminders, AVisitFurtherAwayThanTheLeadTimeGetsOne) {
  const auto client = newClient({});
  struct Case {
    int hoursAhead;
    const char* autoSend;   // the organization's switch, SQL
    const char* leadHours;  // the organization's lead time, SQL
    bool made;
  } cases[] = {
      {10, "null", "null", false},
      {30, "null", "null", true},
      {30, "false", "null", false},
      {10, "true", "8", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hoursAhead) + "h, on " + c.autoSend + ", lead " + c.leadHours);
    // Switch and lead are spliced in as SQL words so that null can be stored as well as a value;
    // they come only from the table above.
    sql(std::string("update public.organizations set auto_send_job_reminders = ") + c.autoSend +
            ", job_reminder_hours_before = " + c.leadHours + " where id = $1::uuid",
        {orgId_});
    const auto visit = base::DateTime::now().add(std::chrono::hours(c.hoursAhead));
    const auto job = newJob(client);
    // The visit is handed over in this row. newJob was told no time, so the expectations below are
    // worked out from `visit`.
    wait(JobReminderService::autoScheduleForJob(
        context(), {{"id", job},
                    {"client_id", client},
                    {"title", "Boiler service"},
                    {"scheduled_date", visit.toUtc().toIso8601String()}}));
    const auto rows =
        sql("select reminder_date::text as at, message_text, status from "
            "public.job_reminders where job_id = $1::bigint",
            {std::to_string(job)});
    // A reminder that is not wanted leaves no row at all, not one marked as skipped.
    if (!c.made) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    const int lead = std::string(c.leadHours) == "null" ? 24 : std::stoi(c.leadHours);
    // Compared as instants, not as text: PostgreSQL prints a timestamp in another form than
    // toIso8601String().
    EXPECT_EQ(base::DateTime::parse(rows[0].at("at").get<std::string>()),
              visit.subtract(std::chrono::hours(lead)));
    EXPECT_EQ(rows[0].at("message_text"), "Reminder: Boiler service is scheduled for " +
                                              shortDate(visit) +
                                              ". Reply if you need to reschedule.");
    EXPECT_EQ(rows[0].at("status"), "scheduled");
  }
}

// All the reminders are due before one single pass, so the pass must judge each by itself and go
// on after the one whose send fails.
TEST_F(Reminders, EachDueReminderIsSentOrMarkedWhyNot) {
  setSmsEnabled(true);
  // Shared by the first three cases, so only the job's status can make their marks differ.
  const auto good = newClient({});
  struct Case {
    const char* name;
    std::int64_t reminder;
    const char* mark;
  } cases[] = {
      {"sent", dueReminder(jobTomorrow(good), good), "sent/sms"},
      {"cancelled", dueReminder(jobTomorrow(good, "Cancelled"), good), "sent/skipped_cancelled"},
      {"canceled", dueReminder(jobTomorrow(good, "canceled"), good), "sent/skipped_cancelled"},
      {"blank phone",
       [&] {
         // A space is not an empty string: the phone has to be trimmed before it is judged
         // missing.
         auto c = newClient({.phone = " "});
         return dueReminder(jobTomorrow(c), c);
       }(),
       "sent/skipped_no_phone"},
      {"opted out",
       [&] {
         auto c = newClient({.smsOptOut = true});
         return dueReminder(jobTomorrow(c), c);
       }(),
       "sent/skipped_opted_out"},
      {"prefers e-mail",
       [&] {
         auto c = newClient({.method = "email"});
         return dueReminder(jobTomorrow(c), c);
       }(),
       "sent/skipped_preference"},
      // The send fails: the reminder waits for the next pass.
      {"failed send",
       [&] {
         // Not blank, so it gets past the phone check and fails only in the send itself.
         auto c = newClient({.phone = "12"});
         return dueReminder(jobTomorrow(c), c);
       }(),
       "scheduled"},
  };
  // The count is of texts sent: the five skipped reminders and the failed one add nothing to it.
  EXPECT_EQ(pass(), 1);
  for (const auto& c : cases) EXPECT_EQ(mark(c.reminder), c.mark) << c.name;
  const auto texts = outbox();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].at("body"), "See you tomorrow");
  EXPECT_EQ(texts[0].at("to_phone"), "555-010-2000");
  EXPECT_EQ(texts[0].at("message_type"), "job_reminder");
  EXPECT_EQ(texts[0].at("client_id"), good);
  // Only the sent text and the failed attempt are logged; the skipped ones were never tried.
  EXPECT_EQ(smsLogSize(), 2u);

  // The failed one is tried again; with texts switched off it is skipped instead.
  setSmsEnabled(false);
  // The failed reminder can be picked up here only because its claim was given back; left at
  // "sending" it would look like another pass's work.
  EXPECT_EQ(pass(), 0);
  // Index 6 is the "failed send" case; a case added before it in the table shifts this.
  EXPECT_EQ(mark(cases[6].reminder), "sent/skipped_preference");
}

using RemindersRowCap = testing::RowCapped<Reminders>;

// More reminders due than one answer of the server holds: one pass sends them all.
TEST_F(RemindersRowCap, OnePassSendsEveryDueReminderPastTheRowCap) {
  setSmsEnabled(true);
  const auto client = newClient({});
  std::vector<std::int64_t> reminders;
  // A reminder leaves the due ones as soon as it is sent, so a pass that paged through them by
  // offset would step over some. The count and the marks would both show it.
  for (int i = 0; i < pastCap(); ++i) reminders.push_back(dueReminder(jobTomorrow(client), client));
  EXPECT_EQ(pass(), pastCap());
  for (const auto reminder : reminders) EXPECT_EQ(mark(reminder), "sent/sms");
}

// Both passes are created before either is waited for, so they may find the same two reminders
// due; the claim decides which of them sends each.
TEST_F(Reminders, TwoPassesAtOnceSendEachReminderOnce) {
  setSmsEnabled(true);
  const auto client = newClient({});
  const auto first = dueReminder(jobTomorrow(client), client);
  const auto second = dueReminder(jobTomorrow(client), client);
  auto a = JobReminderService::processDueReminders();
  auto b = JobReminderService::processDueReminders();
  // Only the sum is fixed: one pass may send both or each may send one.
  EXPECT_EQ(wait(a) + wait(b), 2);
  EXPECT_EQ(outbox().size(), 2u);
  EXPECT_EQ(mark(first), "sent/sms");
  EXPECT_EQ(mark(second), "sent/sms");

  wait(SupaLoom::client()->auth().signOut());
  // This reminder is due and its client can be texted, so the zero below comes from the missing
  // sign-in and not from a lack of work.
  dueReminder(jobTomorrow(client), client);
  EXPECT_EQ(pass(), 0);  // nobody signed in
}

// A device that died after claiming a reminder and before texting must not keep it from going.
TEST_F(Reminders, AClaimLeftByAPassThatDiedIsTakenOverLater) {
  setSmsEnabled(true);
  const auto client = newClient({});
  const auto abandoned = dueReminder(jobTomorrow(client), client);
  const auto inFlight = dueReminder(jobTomorrow(client), client);
  // `updated_at` tells how old a claim is. One hour is old enough to be taken over and one minute
  // is not; the test leaves open where between them the limit lies.
  sql("update public.job_reminders set status = 'sending', updated_at = now() - interval '1 hour' "
      "where id = $1::bigint",
      {std::to_string(abandoned)});
  sql("update public.job_reminders set status = 'sending', updated_at = now() - interval '1 "
      "minute' "
      "where id = $1::bigint",
      {std::to_string(inFlight)});
  EXPECT_EQ(pass(), 1);
  EXPECT_EQ(mark(abandoned), "sent/sms");
  EXPECT_EQ(mark(inFlight), "sending") << "another pass may still be sending it";
  EXPECT_EQ(outbox().size(), 1u);
}

// The helpers write under `orgId_`, so it is switched to the second organization while the
// reminder is made and then back before the pass.
TEST_F(Reminders, OnlyTheCurrentOrganizationsRemindersAreSent) {
  const std::string home = orgId_;
  const std::string user = SupaLoom::client()->auth().currentUser()->id;
  orgId_ = sqlValue("insert into public.organizations (name) values ('Branch') returning id::text");
  // The user owns the second organization too, so access rights alone would not hide its reminder;
  // the pass itself must keep to the current organization.
  sql("insert into public.organization_members (organization_id, user_id, role) values "
      "($1::uuid, $2::uuid, 'owner')",
      {orgId_, user});
  setSmsEnabled(true);
  const auto client = newClient({});
  const auto elsewhere = dueReminder(jobTomorrow(client), client);
  orgId_ = home;
  // Texts are switched on under both organizations, so a switch left off cannot be what makes the
  // count zero.
  setSmsEnabled(true);
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(mark(elsewhere), "scheduled");
}

TEST_F(Reminders, AMovedJobIsRemindedOfItsNewTime) {
  setSmsEnabled(true);
  const auto client = newClient({});
  const auto later = jobTomorrow(client);
  const auto sooner = jobTomorrow(client);
  const auto laterReminder = dueReminder(later, client, "Old text");
  const auto soonerReminder = dueReminder(sooner, client, "Old text");
  const auto moveTo = [&](std::int64_t job, int hoursAhead) {
    const auto at = base::DateTime::now().add(std::chrono::hours(hoursAhead));
    // Only the job changes. Its reminder still holds the old date and "Old text", which the pass
    // has to notice for itself.
    sql("update public.jobs set scheduled_date = $2::timestamptz where id = $1::bigint",
        {std::to_string(job), at.toUtc().toIso8601String()});
    return at;
  };
  // With the 24-hour lead, a visit in 72 hours is reminded of in 48, so it is no longer due; one
  // in 3 hours was due 21 hours ago.
  const auto laterVisit = moveTo(later, 72);
  const auto soonerVisit = moveTo(sooner, 3);

  EXPECT_EQ(pass(), 1);
  const auto expected = [](const base::DateTime& visit) {
    return "Reminder: Boiler service is scheduled for " + shortDate(visit) +
           ". Reply if you need to reschedule.";
  };
  // Moved out: it waits for its new time, with the new date.
  EXPECT_EQ(mark(laterReminder), "scheduled");
  const auto row = sql("select reminder_date::text as at, message_text from public.job_reminders "
                       "where id = $1::bigint",
                       {std::to_string(laterReminder)})
                       .at(0);
  EXPECT_EQ(base::DateTime::parse(row.at("at").get<std::string>()),
            laterVisit.subtract(std::chrono::hours(24)));
  EXPECT_EQ(row.at("message_text"), expected(laterVisit));
  // Moved in: due at once, sent with the new date.
  EXPECT_EQ(mark(soonerReminder), "sent/sms");
  ASSERT_EQ(outbox().size(), 1u);
  EXPECT_EQ(outbox()[0].at("body"), expected(soonerVisit));
}

}  // namespace
}  // namespace app
