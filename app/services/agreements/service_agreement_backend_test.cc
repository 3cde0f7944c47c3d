// Service agreements against the local backend: due agreements give one job each per run, on the
// date they were due, and move on one period; runs that overlap (two passes in one app, or two
// devices) make each job once; another organization's agreements are out of reach.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/services/agreements/service_agreement_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Sets up an organization with one client, plus a second organization. The helpers write and read
// by SQL, so a test can start from any stored state and check the result without going through the
// service.
class ServiceAgreementBackendTest : public testing::OwnerBackendTest {
 protected:
  ServiceAgreementBackendTest()
      : OwnerBackendTest({.tag = "agree-owner",
                          .organization = "Agree Co",
                          .client = "Sam",
                          .otherOrganization = true}) {}

  ServiceAgreementService& service() { return ServiceAgreementService::instance(); }

  // An agreement row made directly, `columns` ("name = value, ...") set over the defaults.
  std::int64_t agreement(const std::string& org, std::int64_t client,
                         const std::string& columns = "") {
    // No next_service_date is given here, so an agreement made without `columns` has no date and
    // does not come due.
    const std::string id =
        value("insert into public.service_agreements (organization_id, client_id, title, "
              "frequency) values ($1::uuid, $2::bigint, 'Boiler check', 'monthly') "
              "returning id::text",
              {org, std::to_string(client)});
    // The text becomes part of the statement, so a value may be an SQL expression, such as a date
    // plus a number of days.
    if (!columns.empty())
      sql("update public.service_agreements set " + columns + " where id = $1::bigint", {id});
    return std::stoll(id);
  }
  // Null reads as "-" while an empty text stays "". The tests rely on the difference, for instance
  // between cleared notes and an empty title.
  std::string column(std::int64_t id, const std::string& name) {
    return value("select coalesce(" + name +
                     "::text, '-') from public.service_agreements where id = $1::bigint",
                 {std::to_string(id)});
  }
  // The agreement's jobs as "scheduled day|title|description", oldest first.
  std::vector<std::string> jobs(std::int64_t client) {
    std::vector<std::string> out;
    // The rows are chosen by client, so jobs of several agreements of one client come back
    // together, in the order they were made. The job type follows as a fourth part. Taking the day
    // in UTC keeps it independent of the session's time zone.
    for (const auto& row : sql(
             "select coalesce((scheduled_date at time zone 'UTC')::date::text, '-') || '|' || "
             "title || '|' || coalesce(description, '-') || '|' || job_type as j "
             "from public.jobs where client_id = $1::bigint order by id",
             {std::to_string(client)}))
      out.push_back(row["j"].get<std::string>());
    return out;
  }
  // The first of this month, due and once moved on not due again, and the first of the next.
  static std::pair<std::string, std::string> firstOfThisAndNextMonth() {
    namespace c = std::chrono;
    const c::year_month_day today = ServiceAgreementService::today();
    // On 17 May 2026 this gives 2026-05-01 and 2026-06-01. Day 1 exists in every month, so adding
    // a month cannot make an invalid date.
    const c::year_month_day first = today.year() / today.month() / 1;
    return {ServiceAgreementService::dateText(first),
            ServiceAgreementService::dateText(first + c::months(1))};
  }
  std::string reminders(std::int64_t client) {
    return value("select count(*)::text from public.job_reminders where client_id = $1::bigint",
                 {std::to_string(client)});
  }
  static std::string today() {
    return ServiceAgreementService::dateText(ServiceAgreementService::today());
  }
};

TEST_F(ServiceAgreementBackendTest, ADueAgreementGivesOneJobOnItsDayAndMovesOn) {
  const std::int64_t id = agreement(org_, client_, "next_service_date = '2026-01-31'");
  // The answer is the number of jobs made in this pass.
  EXPECT_EQ(wait(service().processDueAgreements()), 1);
  EXPECT_EQ(jobs(client_),
            (std::vector<std::string>{"2026-01-31|Boiler check|-|service_agreement"}));
  EXPECT_EQ(column(id, "last_service_date"), "2026-01-31");
  // One month after 31 January would be 31 February, so the date falls back to the last day, the
  // 28th.
  EXPECT_EQ(column(id, "next_service_date"), "2026-02-28");
}

// Dates are counted from first_service_date and not from the previous visit. Counting from 28
// February would give 28 March and lose the 31st for good.
TEST_F(ServiceAgreementBackendTest, AnAgreementDueOnThe31stComesBackToThe31st) {
  const std::int64_t id = agreement(org_, client_, "next_service_date = '2026-01-31'");
  // ASSERT_TRUE returns from the lambda only, so after a failure here the test goes on to its next
  // check.
  const auto generate = [&] { ASSERT_TRUE(wait(service().generateJobFromAgreement(id))); };
  generate();
  EXPECT_EQ(column(id, "next_service_date"), "2026-02-28");
  // The card saves the date it shows with every edit; the same date keeps the rhythm.
  wait(service().updateAgreement(
      id, {.nextServiceDate = base::DateTime::local(2026, 2, 28, 9), .title = std::string("Boiler")}));
  generate();
  EXPECT_EQ(column(id, "last_service_date"), "2026-02-28");
  // Back on the 31st although the edit above saved 28 February again: a date equal to the stored
  // one does not restart the rhythm.
  EXPECT_EQ(column(id, "next_service_date"), "2026-03-31");
  generate();
  EXPECT_EQ(column(id, "next_service_date"), "2026-04-30");
  generate();
  EXPECT_EQ(column(id, "next_service_date"), "2026-05-31");
  // Still the original day after four jobs and one edit; the steps move only the last and next
  // dates.
  EXPECT_EQ(column(id, "first_service_date"), "2026-01-31");

  // Moved by hand to another day, the rhythm counts from there.
  wait(service().updateAgreement(id, {.nextServiceDate = base::DateTime::local(2026, 6, 15, 9)}));
  // 15 June differs from the stored 31 May, so it becomes the new starting day and the next step
  // gives 15 July.
  EXPECT_EQ(column(id, "first_service_date"), "2026-06-15");
  generate();
  EXPECT_EQ(column(id, "next_service_date"), "2026-07-15");

  // A new agreement counts from its own first date.
  const auto made = wait(service().create(client_, std::nullopt, "monthly",
                                          base::DateTime::local(2026, 8, 31, 9), "", "Filters"));
  ASSERT_TRUE(made);
  EXPECT_EQ(column(*made, "first_service_date"), "2026-08-31");
  ASSERT_TRUE(wait(service().generateJobFromAgreement(*made)));
  ASSERT_TRUE(wait(service().generateJobFromAgreement(*made)));
  // Two steps from 31 August: first 30 September, then 31 October. Stepping from the September
  // date would have given 30 October.
  EXPECT_EQ(column(*made, "next_service_date"), "2026-10-31");
}

TEST_F(ServiceAgreementBackendTest, AnAgreementBehindCatchesUpOnePeriodPerRun) {
  namespace c = std::chrono;
  const c::year_month_day now = ServiceAgreementService::today();
  // Calendar subtraction keeps the day number, so 31 May less three months is the invalid 31
  // February. The ok() check below then takes the last day of that month instead.
  const c::year_month_day start = now - c::months{3};
  const std::int64_t id = agreement(
      org_, client_,
      "next_service_date = '" + ServiceAgreementService::dateText(start.ok() ? start
                                                                  : start.year() / start.month() / c::last) +
          "'");
  const std::string first = column(id, "next_service_date");
  // Three months behind, yet one pass makes one job. Starting from 17 February, this pass makes
  // that day's job and moves to 17 March, which is also past and left for the next pass.
  EXPECT_EQ(wait(service().processDueAgreements()), 1);
  EXPECT_EQ(jobs(client_).size(), 1u);
  EXPECT_EQ(column(id, "last_service_date"), first);
  EXPECT_EQ(wait(service().processDueAgreements()), 1);
  EXPECT_EQ(jobs(client_).size(), 2u);
}

TEST_F(ServiceAgreementBackendTest, OverlappingRunsMakeEachJobOnce) {
  // Due on the first of this month, so once moved on it is not due again: a second pass that
  // starts only after the first has finished finds nothing either.
  const auto [due, next] = firstOfThisAndNextMonth();
  const std::int64_t id = agreement(org_, client_, "next_service_date = '" + due + "'");
  // Two passes in one app, started together.
  auto a = service().processDueAgreements();
  // Both passes are started before either is waited for, so their steps can interleave.
  auto b = service().processDueAgreements();
  // Only the sum is fixed: either pass may be the one that makes the job.
  EXPECT_EQ(wait(std::move(a)) + wait(std::move(b)), 1);
  EXPECT_EQ(jobs(client_).size(), 1u);

  // A second device read the agreement before this one moved it on.
  const Json late = wait(SupaLoom::client()->rpc(
      "generate_agreement_job", {{"p_agreement_id", id},
                                 {"p_read_next_date", due},
                                 {"p_job_id", "LATE-1"},
                                 {"p_next_date", next},
                                 {"p_last_date", due}}));
  // The call carries the date the other device had read, but the row has moved on to `next`. The
  // function compares the two, makes no job and answers null.
  EXPECT_TRUE(late.is_null());
  EXPECT_EQ(jobs(client_).size(), 1u);
  EXPECT_EQ(column(id, "next_service_date"), next);
}

TEST_F(ServiceAgreementBackendTest, ARunListedBeforeAnotherMovedTheAgreementOnMakesNoJob) {
  // The other run moved the agreement on between this run's list and its job: the date it moved
  // to is not due yet.
  const auto [due, next] = firstOfThisAndNextMonth();
  const std::int64_t id = agreement(org_, client_, "next_service_date = '" + due + "'");
  // Replaces the listing with fixed rows, so processDueAgreements works from an outdated list each
  // time, without depending on timing.
  struct ListedEarlier : ServiceAgreementService {
    std::vector<Json> rows;
    base::Future<std::vector<Json>> listDueSoon() override { co_return rows; }
  } late;
  // Taken through the real service while the agreement is still due, then kept while the next call
  // moves it on.
  late.rows = wait(service().listDueSoon());
  ASSERT_EQ(late.rows.size(), 1u);
  ASSERT_TRUE(wait(service().generateJobFromAgreement(id)));
  // The listed row still says due, so the run has to go by the current date. Listed for 1 May and
  // moved to 1 June, the agreement would otherwise get its June job in May.
  EXPECT_EQ(wait(late.processDueAgreements()), 0);
  EXPECT_EQ(jobs(client_).size(), 1u);
  EXPECT_EQ(column(id, "next_service_date"), next);
}

TEST_F(ServiceAgreementBackendTest, CreatedAgreementsAndTheirJobs) {
  const auto id = wait(service().create(client_, 2.5, "quarterly",
                                        base::DateTime::local(2026, 2, 3, 15), "  ", "  "));
  ASSERT_TRUE(id);
  // The two blank texts end differently: the notes become null, the title an empty text.
  EXPECT_EQ(column(*id, "notes"), "-");
  EXPECT_EQ(column(*id, "title"), "");
  EXPECT_EQ(column(*id, "active"), "true");
  // A created agreement is active but has no status.
  EXPECT_EQ(column(*id, "status"), "-");
  // The date was given as 15:00 local time; just its calendar day is stored.
  EXPECT_EQ(column(*id, "next_service_date"), "2026-02-03");

  // An agreement without a title at all gives the fallback; an empty one stays empty.
  const std::int64_t untitled =
      agreement(org_, client_, "title = null, next_service_date = '2026-02-01'");
  // Run before the other agreement, because the jobs are compared in the order they were made.
  ASSERT_TRUE(wait(service().generateJobFromAgreement(untitled)));
  ASSERT_TRUE(wait(service().generateJobFromAgreement(*id)));
  EXPECT_EQ(jobs(client_), (std::vector<std::string>{"2026-02-01|Service visit|-|service_agreement",
                                                       "2026-02-03||-|service_agreement"}));
  // Quarterly moves three months: 3 February to 3 May.
  EXPECT_EQ(column(*id, "next_service_date"), "2026-05-03");
}

// Making a job by hand does not need a date. The job stays unscheduled and gets no reminder, and
// the agreement's dates are counted from today.
TEST_F(ServiceAgreementBackendTest, ByHandWithoutADate) {
  const std::int64_t id = agreement(org_, client_, "frequency = 'weekly'");
  const auto job = wait(service().generateJobFromAgreement(id));
  ASSERT_TRUE(job);
  EXPECT_EQ(jobs(client_), (std::vector<std::string>{"-|Boiler check|-|service_agreement"}));
  EXPECT_EQ(reminders(client_), "0");
  EXPECT_EQ(column(id, "last_service_date"), today());
  // With nothing to count from, the next date is one week after today, worked out with the
  // service's own step function.
  EXPECT_EQ(column(id, "next_service_date"),
            ServiceAgreementService::dateText(ServiceAgreementService::_advanceDate(
                ServiceAgreementService::today(), "weekly")));
}

// Of the seven agreements below, one is listed. The others are inactive, cancelled, far in the
// future, undated or another organization's.
TEST_F(ServiceAgreementBackendTest, OnlyActiveAgreementsComeDue) {
  // Being sent for signature does not hold an agreement back: it is active and its date has
  // passed.
  const std::int64_t sent =
      agreement(org_, client_, "status = 'sent', next_service_date = '2026-01-05'");
  // The active flag decides here; a status of 'active' does not make up for it.
  agreement(org_, client_, "status = 'active', active = false, next_service_date = '2026-01-06'");
  agreement(org_, client_, "status = 'sent', active = false, next_service_date = '2026-01-07'");
  const std::int64_t cancelled = agreement(org_, client_, "next_service_date = '2026-01-08'");
  wait(service().cancelAgreement(cancelled));
  EXPECT_EQ(column(cancelled, "status"), "cancelled");
  agreement(org_, client_, "next_service_date = '2999-01-01'");
  agreement(org_, client_);
  agreement(otherOrg_, newClient(otherOrg_, "Theirs"), "next_service_date = '2026-01-01'");

  const auto due = wait(service().listDueSoon());
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0]["id"].get<std::int64_t>(), sent);

  // A cancelled one can still be turned into a job by hand.
  EXPECT_TRUE(wait(service().generateJobFromAgreement(cancelled)));
}

TEST_F(ServiceAgreementBackendTest, EditsAndOtherOrganizations) {
  const std::int64_t id =
      agreement(org_, client_, "estimated_hours = 3, notes = 'Old', next_service_date = '2026-06-01'");
  wait(service().updateAgreement(id, {.frequency = std::string("annual"), .notes = std::string(" ")}));
  // Fields not named in the edit keep their value, so the hours stay 3, while the blank notes are
  // named and therefore cleared to null.
  EXPECT_EQ(column(id, "estimated_hours"), "3");
  EXPECT_EQ(column(id, "notes"), "-");
  EXPECT_EQ(column(id, "frequency"), "annual");
  wait(service().markSentForSignature(id));
  EXPECT_EQ(column(id, "status"), "sent");

  const std::int64_t theirs = agreement(otherOrg_, newClient(otherOrg_, "Them"),
                                        "next_service_date = '2026-01-01'");
  EXPECT_FALSE(wait(service().generateJobFromAgreement(theirs)));
  EXPECT_EQ(column(theirs, "next_service_date"), "2026-01-01");
  // Called past the service, with the date the row really holds. The null answer therefore cannot
  // come from an outdated date, as it does for the late device above.
  const Json refused = wait(SupaLoom::client()->rpc(
      "generate_agreement_job", {{"p_agreement_id", theirs},
                                 {"p_read_next_date", "2026-01-01"},
                                 {"p_job_id", "X-1"},
                                 {"p_next_date", "2026-02-01"},
                                 {"p_last_date", "2026-01-01"}}));
  EXPECT_TRUE(refused.is_null());
  // The refusal must also leave the date alone; moving it on without a job would skip a visit.
  EXPECT_EQ(column(theirs, "next_service_date"), "2026-01-01");
}

using ServiceAgreementRowCapTest = testing::RowCapped<ServiceAgreementBackendTest>;

TEST_F(ServiceAgreementRowCapTest, EveryDueAgreementPastTheRowCapGetsItsJobInOneRun) {
  const int count = pastCap();
  // Adding an integer to an SQL date adds days: i = 1 gives 2 January 2026, so each agreement has
  // its own due date.
  for (int i = 1; i <= count; ++i)
    agreement(org_, client_, "next_service_date = date '2026-01-01' + " + std::to_string(i));
  // A listing that stopped at the row cap would come out shorter than `count`, and the agreements
  // beyond it would get no job in this run.
  EXPECT_EQ(wait(service().listDueSoon()).size(), static_cast<std::size_t>(count));
  EXPECT_EQ(wait(service().processDueAgreements()), count);
  EXPECT_EQ(jobs(client_).size(), static_cast<std::size_t>(count));
}

TEST_F(ServiceAgreementRowCapTest, EveryAgreementOfAClientPastTheRowCapIsListed) {
  std::vector<std::int64_t> made;
  // Each new id goes to the front, so `made` ends up newest first, as the listing should be.
  for (int i = 0; i < pastCap(); ++i) made.insert(made.begin(), agreement(org_, client_));
  std::vector<std::int64_t> listed;
  const std::vector<Json> rows = wait(service().listForClient(client_));
  for (const auto& row : rows) listed.push_back(row["id"].get<std::int64_t>());
  // Comparing the whole vectors catches a missing row, a repeated one and a wrong order alike.
  EXPECT_EQ(listed, made);  // newest first
}

}  // namespace
}  // namespace app
