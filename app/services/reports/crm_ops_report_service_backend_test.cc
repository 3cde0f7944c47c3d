// The CRM report against the local backend: a seeded organization's four sections, another
// organization's rows never counted, rows past the row cap, no organization, and the figures the
// backend sums against those worked out on the device from every row read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/services/reports/crm_ops_report_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

class CrmOpsReportBackendTest : public testing::OwnerBackendTest {
 protected:
  CrmOpsReportBackendTest()
      : OwnerBackendTest({.tag = "crm-report", .organization = "Crm Co", .otherOrganization = true}) {}

  // A small set with known answers, written for any organization so that two can hold the same
  // rows. The blank status counts as "new", which gives 1000 × 25% + 500 = 750 weighted; without a
  // probability the 500 counts in full.
  void seed(const std::string& org) {
    sql("insert into public.quote_requests (organization_id, status, deal_value, probability) values "
        "($1::uuid, 'new', 1000, 25), ($1::uuid, ' ', 500, null), ($1::uuid, 'won', 4000, 100)",
        {org});
    // The due dates lie well inside their bands, so a day's difference between the database's date
    // and the device's does not move them. The paid invoice is there to be left out.
    sql("insert into public.invoices (organization_id, amount, status, due_date) values "
        "($1::uuid, 500, 'sent', current_date - 45), ($1::uuid, 300, 'paid', current_date - 45), "
        "($1::uuid, 250, 'overdue', current_date + 3)",
        {org});
    // Finds its invoice by the amount 500, which is unique in this set, and leaves 400 open in the
    // 45-day band.
    sql("insert into public.payments (organization_id, invoice_id, amount) select $1::uuid, id, 100 "
        "from public.invoices where organization_id = $1::uuid and amount = 500",
        {org});
    sql("insert into public.sms_messages (organization_id, to_phone, direction, message_type, status, "
        "created_at) values ($1::uuid, '1', 'inbound', 'reply', null, now()), "
        "($1::uuid, '1', 'outbound', null, 'failed', now()), "
        "($1::uuid, '1', 'outbound', 'reply', null, now() - interval '100 days')",
        {org});
    sql("insert into public.marketing_campaigns (organization_id, name, status) values "
        "($1::uuid, 'a', 'sent'), ($1::uuid, 'b', 'failed')",
        {org});
    const std::string tech = value(
        "insert into public.technicians (organization_id, full_name) values ($1::uuid, 'Dana') "
        "returning id::text",
        {org});
    // From 8:00 to 16:30 two days ago is 8.5 hours. The pair lies wholly in the past and far
    // inside the 90 days, whatever the time at which the test runs.
    sql("insert into public.time_card_punches (organization_id, technician_id, punch_type, punched_at) "
        "values ($1::uuid, $2::bigint, 'clock_in', date_trunc('day', now()) - interval '2 days' + interval '8 hours'), "
        "($1::uuid, $2::bigint, 'clock_out', date_trunc('day', now()) - interval '2 days' + interval '16 hours 30 minutes')",
        {org, tech});
  }
};

// Both organizations hold identical rows, so a section that mixed them would show doubled counts
// and sums.
TEST_F(CrmOpsReportBackendTest, ASeededOrganizationAndNoneOfAnother) {
  seed(org_);
  seed(otherOrg_);
  const CrmOpsReport report = wait(CrmOpsReportService::instance().load());
  ASSERT_EQ(report.pipeline.size(), 2u);
  EXPECT_EQ(report.pipeline[0].status, "won");
  EXPECT_EQ(report.pipeline[1].status, "new");
  EXPECT_EQ(report.pipeline[1].count, 2);
  EXPECT_EQ(report.pipeline[1].weightedValue, *Money::parse("750"));
  ASSERT_EQ(report.arAging.size(), 5u);
  EXPECT_EQ(report.arAging[0].amount, *Money::parse("250"));
  EXPECT_EQ(report.arAging[2].label, "31–60");
  EXPECT_EQ(report.arAging[2].amount, *Money::parse("400"));
  EXPECT_EQ(report.arAging[2].count, 1);
  EXPECT_EQ(report.sms.inbound, 1);
  EXPECT_EQ(report.sms.outbound, 1) << "a message older than 90 days is left out";
  EXPECT_EQ(report.sms.failed, 1);
  EXPECT_EQ(report.sms.campaignsSent, 1);
  EXPECT_EQ(report.sms.campaignsFailed, 1);
  ASSERT_EQ(report.techUtilization.size(), 1u);
  EXPECT_EQ(report.techUtilization[0].name, "Dana");
  EXPECT_DOUBLE_EQ(report.techUtilization[0].hours, 8.5);
  // 90 days at 8 hours each.
  EXPECT_DOUBLE_EQ(report.techUtilization[0].capacityHours, 720);
}

// Two cases in one: 1500 invoices of 10 that must all land in one band, and a technician with no
// punches, whose hours then come from the job session, 150 / 60 = 2.5.
TEST_F(CrmOpsReportBackendTest, RowsPastTheRowCapAndJobSessionsWithoutPunches) {
  sql("insert into public.invoices (organization_id, amount, status, due_date) select $1::uuid, 10, "
      "'sent', current_date - 5 from generate_series(1, 1500)",
      {org_});
  const std::string tech = value(
      "insert into public.technicians (organization_id, full_name) values ($1::uuid, 'Lee') "
      "returning id::text",
      {org_});
  const std::string job = value(
      "insert into public.jobs (organization_id, job_id, title, created_at) values ($1::uuid, 'J-1', 'Pump', now()) "
      "returning id::text",
      {org_});
  // The session belongs to a job created now. Sessions count by their job's creation date, so an
  // old job here would leave the technician out.
  sql("insert into public.job_sessions (organization_id, job_id, technician_id, duration_minutes) "
      "values ($1::uuid, $2::bigint, $3::bigint, 150)",
      {org_, job, tech});
  const CrmOpsReport report = wait(CrmOpsReportService::instance().load());
  EXPECT_EQ(report.arAging[1].count, 1500);
  EXPECT_EQ(report.arAging[1].amount, Money::fromInt(15000));
  ASSERT_EQ(report.techUtilization.size(), 1u);
  EXPECT_EQ(report.techUtilization[0].name, "Lee");
  EXPECT_DOUBLE_EQ(report.techUtilization[0].hours, 2.5);
}

TEST_F(CrmOpsReportBackendTest, NoOrganizationGivesTheEmptyReport) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  const CrmOpsReport report = wait(CrmOpsReportService::instance().load());
  EXPECT_TRUE(report.pipeline.empty());
  // Without an organization even the five aging bands are missing, where a loaded report has them
  // all, if need be at zero.
  EXPECT_TRUE(report.arAging.empty());
  EXPECT_TRUE(report.techUtilization.empty());
}

// Through the server whose row cap is a few rows, so that every table below goes past it.
class CrmOpsReportFiguresTest : public CrmOpsReportBackendTest {
 protected:
  std::string backendUrl() override { return env_->rowCapUrl; }

  // Edge cases of every section: blank and untrimmed statuses, missing and fractional values,
  // balances paid off or overpaid, due dates at each band's edge or missing, old rows, punch
  // types in capitals, unpaired and overlong punches, times with fractions of a second.
  void seedEdges(const std::string& org) {
    // The tab counts as blank and so as "new", while "Won " stays apart from "won", which makes
    // six statuses. The two tiny equal deals show whether weighting is rounded row by row: each
    // half is 0.0000000025, finer than nine places, so rounding only their sum would give another
    // figure.
    sql("insert into public.quote_requests (organization_id, status, deal_value, probability) values "
        "($1::uuid, 'new', 1000, 25), ($1::uuid, ' ', 500.125, null), ($1::uuid, E'\\t', null, 40), "
        "($1::uuid, 'won', 4000, 100), ($1::uuid, 'Won ', 0.1234567895, 33.3), "
        "($1::uuid, 'lost', 1500.125, 0), ($1::uuid, 'open', 12345678901234, 12.5), "
        "($1::uuid, 'hold', 0.30000000000000004, 99.99), ($1::uuid, 'Won ', 0.000000005, 50), "
        "($1::uuid, 'Won ', 0.000000005, 50)",
        {org});
    // Due dates sit on the edges at 30, 31, 61 and 91 days, so a limit that is off by one moves an
    // amount to another band. The 91-day one is given a late time of day, which must not change
    // its day. The paid and draft invoices would add to the 31–60 band if their status were
    // ignored.
    sql("insert into public.invoices (organization_id, amount, status, due_date) values "
        "($1::uuid, 500, 'sent', current_date - 45), ($1::uuid, null, 'sent', current_date - 5), "
        "($1::uuid, 0.1, 'overdue', null), ($1::uuid, 500, 'partial', current_date - 100), "
        "($1::uuid, 250.75, 'overdue', current_date + 1), ($1::uuid, 1e-10, 'sent', current_date), "
        "($1::uuid, 33.3, 'sent', current_date - 30), ($1::uuid, 0.1, 'sent', current_date - 31), "
        "($1::uuid, 1234567.123456789, 'partial', current_date - 61), "
        "($1::uuid, 7, 'overdue', current_date - 91 + interval '23 hours 59 minutes'), "
        "($1::uuid, 900, 'paid', current_date - 45), ($1::uuid, 80, 'draft', current_date - 45), "
        "($1::uuid, 5e-10, 'sent', current_date - 40), ($1::uuid, 5e-10, 'sent', current_date - 40)",
        {org});
    // The missing due date tells this invoice from the other one of 0.1. Two payments of 0.05
    // settle it exactly, and the one without an amount counts as zero, so it must not be listed as
    // open.
    sql("insert into public.payments (organization_id, invoice_id, amount) select $1::uuid, i.id, p.a "
        "from public.invoices i, (values (0.05::float8), (0.05), (null)) p(a) "
        "where i.organization_id = $1::uuid and i.amount = 0.1 and i.due_date is null",
        {org});
    // Pays 600 on 500. The extra 100 must not lower the sum of the band.
    sql("insert into public.payments (organization_id, invoice_id, amount) select $1::uuid, i.id, 600 "
        "from public.invoices i where i.organization_id = $1::uuid and i.status = 'partial' and i.amount = 500",
        {org});
    sql("insert into public.payments (organization_id, invoice_id, amount) select $1::uuid, i.id, 0.1 "
        "from public.invoices i where i.organization_id = $1::uuid and i.amount = 33.3",
        {org});
    // Belongs to no invoice, so it must not reduce any balance.
    sql("insert into public.payments (organization_id, invoice_id, amount) values ($1::uuid, null, 50)",
        {org});
    // "Inbound" with a capital counts as outbound, and messages without a type are grouped as
    // "general". Together with "reply" and "promo" that makes three types.
    sql("insert into public.sms_messages (organization_id, to_phone, direction, message_type, status, "
        "created_at) values ($1::uuid, '1', 'inbound', 'reply', null, now()), "
        "($1::uuid, '1', 'outbound', null, 'failed', now()), ($1::uuid, '1', 'outbound', 'promo', null, now()), "
        "($1::uuid, '1', 'outbound', 'reply', 'sent', now()), ($1::uuid, '1', 'Inbound', null, 'failed', now()), "
        "($1::uuid, '1', 'outbound', 'reply', null, now() - interval '100 days')",
        {org});
    // "exported" counts as sent; a draft and a campaign without a status count in neither figure,
    // and the last one is older than the period. That leaves two sent and one failed.
    sql("insert into public.marketing_campaigns (organization_id, name, status, created_at) values "
        "($1::uuid, 'a', 'sent', now()), ($1::uuid, 'b', 'failed', now()), ($1::uuid, 'c', 'exported', now()), "
        "($1::uuid, 'd', 'draft', now()), ($1::uuid, 'e', null, now()), "
        "($1::uuid, 'f', 'sent', now() - interval '100 days')",
        {org});
    // With the punches below, Dana has pairs of 247 and 131 minutes, since her second clock-in
    // replaces the one before it. Eli's pair of 26 hours is dropped and one of 16 minutes stays.
    // Fay's only pair is under a second, so she has no hours and must not be listed.
    sql("insert into public.technicians (organization_id, full_name) values ($1::uuid, 'Dana'), "
        "($1::uuid, 'Eli'), ($1::uuid, 'Fay')",
        {org});
    // Offsets in hours from two days ago, a few seconds and microseconds off the hour.
    sql("insert into public.time_card_punches (organization_id, technician_id, punch_type, punched_at) "
        "select $1::uuid, (select id from public.technicians where organization_id = $1::uuid and "
        "full_name = v.who), v.kind, date_trunc('day', now()) - interval '2 days' + v.at * interval '1 hour' "
        "+ v.us * interval '1 microsecond' from (values "
        "('Dana', 'CLOCK_IN', 0, 0), ('Dana', 'break_start', 1, 0), ('Dana', 'clock_out', 4.1166, 999999), "
        "('Dana', 'clock_out', 5, 0), ('Dana', 'clock_in', 6, 0), ('Dana', 'Clock_In', 7, 250000), "
        "('Dana', 'clock_out', 9.2, 1), ('Eli', 'clock_in', -30, 0), ('Eli', 'clock_out', -4, 0), "
        "('Eli', 'in', 1.05, 0), ('Eli', 'OUT', 1.3333, 7), ('Fay', 'clock_out', 2, 0), "
        "('Fay', 'clock_in', 3, 0), ('Fay', 'clock_out', 3.0001, 0), ('Fay', 'clock_in', 10, 0), "
        "('Dana', 'clock_in', -2400, 0), ('Dana', 'clock_out', -2399, 0)) v(who, kind, at, us)",
        {org});
    // A pair that would count two hours if it had a technician; without one it must be skipped.
    sql("insert into public.time_card_punches (organization_id, technician_id, punch_type, punched_at) "
        "values ($1::uuid, null, 'clock_in', now() - interval '3 hours'), "
        "($1::uuid, null, 'clock_out', now() - interval '1 hour')",
        {org});
  }

  // Sessions of jobs made in the period, and of one made before it.
  void seedSessions(const std::string& org) {
    sql("insert into public.jobs (organization_id, job_id, title, created_at) values "
        "($1::uuid, 'J-1', 'Pump', now()), ($1::uuid, 'J-2', 'Valve', now() - interval '10 days'), "
        "($1::uuid, 'J-3', 'Old', now() - interval '100 days'), ($1::uuid, 'J-4', 'Tank', now())",
        {org});
    // Dana has 66 minutes from her times, cut down from 4000.5 seconds, plus 13 and 11: 90 in all.
    // Eli keeps only 7, because a stored 0 wins over his ten minutes and 59.9 seconds is no whole
    // minute. Fay's durations are negative or belong to the old job, so she drops out.
    sql("insert into public.job_sessions (organization_id, job_id, technician_id, duration_minutes, "
        "start_time, end_time) select $1::uuid, (select id from public.jobs where organization_id = "
        "$1::uuid and job_id = v.job), (select id from public.technicians where organization_id = "
        "$1::uuid and full_name = v.who), v.minutes, now() - v.took * interval '1 second', now() "
        "from (values ('J-4', 'Eli', 7, 0), ('J-1', 'Dana', null, 4000.5), ('J-2', 'Dana', 13, 0), "
        "('J-1', 'Eli', null, 59.9), ('J-2', 'Eli', 0, 600), ('J-1', 'Fay', -5, 0), "
        "('J-3', 'Fay', 600, 0), ('J-2', null, 30, 0), ('J-1', 'Fay', null, -120), "
        "('J-4', 'Dana', 11, 0)) v(job, who, minutes, took)",
        {org});
  }

  // The report as the device worked it out from every row of each section.
  CrmOpsReport fromEveryRow(const base::DateTime& now) {
    // The same 90 days of 24 hours that the service uses. If the period changes there, it has to
    // change here and in the capacity below, or the two reports cover different rows.
    const std::string since = now.subtract(std::chrono::hours(24 * 90)).toUtc().toIso8601String();
    const auto rows = [&](const char* table, const char* columns) {
      return SupaLoom::client()->from(table).select(columns).eq("organization_id", org_);
    };
    CrmOpsReport r;
    r.pipeline = crmPipeline(wait(rows("quote_requests", "id, status, deal_value, probability").listByKeys({"id"})));
    // The statuses are chosen here because `crmArAging` does not look at them. Payments are read
    // without a filter, since those of other invoices find no match there.
    r.arAging = crmArAging(wait(rows("invoices", "id, amount, status, due_date")
                                    .in("status", {"sent", "overdue", "partial"})
                                    .listByKeys({"id"})),
                           wait(rows("payments", "id, invoice_id, amount").listByKeys({"id"})), now);
    r.sms = crmSmsMarketing(
        wait(rows("sms_messages", "id, direction, message_type, status").gte("created_at", since).listByKeys({"id"})),
        wait(rows("marketing_campaigns", "id, status").gte("created_at", since).listByKeys({"id"})));
    // Pairing needs the punches oldest first, so the time is the leading key and the id settles
    // punches of the same moment.
    std::map<std::int64_t, double> hours = crmPunchHours(
        wait(rows("time_card_punches", "id, technician_id, punch_type, punched_at")
                 .gte("punched_at", since)
                 .listByKeys({"punched_at", "id"})));
    // Sessions are used only when the punches gave no hours for anyone. One technician with a
    // valid pair is enough to keep the sessions out for all of them.
    if (hours.empty()) {
      std::vector<base::Json> jobs;
      const supabase::Rows made = wait(rows("jobs", "id").gte("created_at", since).listByKeys({"id"}));
      for (const auto& row : made) jobs.push_back(row.find("id")->integer());
      hours = crmSessionHours(wait(rows("job_sessions", "id, technician_id, start_time, end_time, "
                                                        "duration_minutes")
                                       .in("job_id", jobs)
                                       .listByKeys({"id"})));
    }
    std::map<std::int64_t, std::string> names;
    const supabase::Rows technicians = wait(rows("technicians", "id, full_name").listByKeys({"id"}));
    for (const auto& row : technicians)
      names[row.find("id")->integer()] = std::string(row.find("full_name")->string());
    for (const auto& [id, h] : hours)
      r.techUtilization.push_back({names.at(id), h, crmCapacityHours(now.subtract(std::chrono::hours(24 * 90)), now)});
    // The map yields technicians by id, and the stable sort keeps that order among equal hours, so
    // the order is settled even on a tie.
    std::stable_sort(r.techUtilization.begin(), r.techUtilization.end(),
                     [](const auto& a, const auto& b) { return a.hours > b.hours; });
    return r;
  }

  // Compares both ways of building the report at one shared `now`; with two readings of the clock,
  // the period or the local day could differ between them.
  void expectSameFigures() {
    const base::DateTime now = base::DateTime::now();
    const CrmOpsReport summed = wait(CrmOpsReportService::instance().load(now));
    const CrmOpsReport read = fromEveryRow(now);
    EXPECT_EQ(summed.pipeline, read.pipeline);
    EXPECT_EQ(summed.arAging, read.arAging);
    EXPECT_EQ(summed.sms, read.sms);
    ASSERT_EQ(summed.techUtilization.size(), read.techUtilization.size());
    for (std::size_t i = 0; i < read.techUtilization.size(); ++i) {
      EXPECT_EQ(summed.techUtilization[i].name, read.techUtilization[i].name) << i;
      // Compared exactly, not within a tolerance, so the backend has to cut to whole minutes and
      // add up hours just as the device does.
      EXPECT_EQ(summed.techUtilization[i].hours, read.techUtilization[i].hours) << i;
      EXPECT_EQ(summed.techUtilization[i].capacityHours, read.techUtilization[i].capacityHours) << i;
    }
  }
};

TEST_F(CrmOpsReportFiguresTest, TheBackendsSumsAreTheFiguresOfEveryRow) {
  seedEdges(org_);
  // The other organization gets the same rows, which must show up in neither report.
  seedEdges(otherOrg_);
  seedSessions(org_);
  seedSessions(otherOrg_);
  {
    SCOPED_TRACE("hours from punches");
    expectSameFigures();
  }
  // Removes only this organization's punches, so its hours have to come from sessions while the
  // other organization still has punches. Those must not hold back the switch.
  sql("delete from public.time_card_punches where organization_id = $1::uuid", {org_});
  {
    SCOPED_TRACE("hours from job sessions");
    expectSameFigures();
  }
  // The edges gave every section something to sum.
  const CrmOpsReport report = wait(CrmOpsReportService::instance().load());
  EXPECT_EQ(report.pipeline.size(), 6u);
  for (const auto& band : report.arAging) EXPECT_GT(band.count, 0) << band.label;
  EXPECT_EQ(report.sms.byMessageType.size(), 3u);
  // Dana with 90 minutes and Eli with 7, now from sessions; none of Fay's sessions count.
  EXPECT_EQ(report.techUtilization.size(), 2u);
}

}  // namespace
}  // namespace app
