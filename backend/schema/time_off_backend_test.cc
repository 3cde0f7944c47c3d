// The time-off procedures against the local backend: seeding, accrual by every method with caps,
// year ends and overrides (reruns and loads at once accrue once), requests and their refusals,
// reviews, cancellations and grants.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "backend/server/testing/test_backend.h"

namespace backend::testing {
namespace {

using base::Json;

// Runs the time-off procedures as an owner, an admin and a member of one new organization, then
// compares the balances with the ledger. Tests shape a policy or bank by SQL, act through call
// with a user's token, and read the outcome back by SQL. SetUp hires all three on 1 January 2025
// and seeds the default policies, so accruals have a known start and expected hours can be worked
// out by hand. HTTP calls get a client of their own and may run on other threads; db_ stays on the
// test's thread.
class TimeOffSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "no local backend (run through scripts/test)";
    env_ = *env;
    db_ = std::make_unique<Db>(env_.databaseUrl);
    owner_ = createUser(*db_, env_);
    admin_ = createUser(*db_, env_);
    member_ = createUser(*db_, env_);
    org_ = createOrganization(*db_, "Time off");
    addMember(*db_, org_, owner_.id, "owner");
    addMember(*db_, org_, admin_.id, "admin");
    addMember(*db_, org_, member_.id, "member");
    db_->exec("update public.organization_members set hired_on = '2025-01-01' "
              "where organization_id = $1",
              {org_});
    // The policies must exist before a test starts, because setPolicy only updates rows and would
    // change nothing if the kind were missing. The procedure returns no value, hence 204.
    ASSERT_EQ(call(owner_, "ensure_default_pto_policies", {{"p_org", org_}}).status, 204);
  }

  HttpResult call(const TestUser& user, const std::string& procedure, const Json& body) {
    HttpClient http(env_.url);
    return http.send("POST", "/rest/v1/rpc/" + procedure,
                     {{"apikey", env_.anonKey},
                      {"Authorization", "Bearer " + user.token},
                      {"Content-Type", "application/json"}},
                     body.dump());
  }
  // The caller does not limit who accrues: one call covers the organization's members, so a test
  // may call as the member and look at the owner's bank.
  HttpResult accrue(const std::string& asOf, const TestUser* user = nullptr) {
    return call(user ? *user : owner_, "accrue_pto", {{"p_org", org_}, {"p_as_of", asOf}});
  }
  // Tells two empty results apart: "none" when there is no row, "null" when the row holds an SQL
  // null.
  std::string scalar(const std::string& sql, const std::vector<Param>& params = {}) {
    auto r = db_->exec(sql, params);
    return r.rows() ? r.value(0, 0).value_or("null") : "none";
  }
  // atof turns "none" into 0, so a person without a balance row reads as an empty bank. The front
  // load that is not yet due counts on this.
  double bank(const TestUser& user, const std::string& kind = "vacation") {
    return std::atof(scalar("select hours from public.pto_balances where organization_id = $1 "
                            "and user_id = $2 and leave_type = $3",
                            {org_, user.id, kind})
                         .c_str());
  }
  // The assignments are pasted into the statement as SQL, so this takes only literals written in
  // the tests. One string can set several columns at once.
  void setPolicy(const std::string& kind, const std::string& assignments) {
    db_->exec("update public.pto_policies set " + assignments +
                  " where organization_id = $1 and leave_type = $2",
              {org_, kind});
  }
  // Sets the hours directly and writes no ledger entry. After this call the bank equals the
  // ledger's sum plus the hours set here, not the sum alone.
  void setBank(const TestUser& user, const std::string& kind, double hours) {
    db_->exec("insert into public.pto_balances (organization_id, user_id, leave_type, hours) "
              "values ($1, $2, $3, $4) on conflict (organization_id, user_id, leave_type) "
              "do update set hours = excluded.hours",
              {org_, user.id, kind, std::to_string(hours)});
  }
  void punch(const TestUser& user, const std::string& type, const std::string& at) {
    db_->exec("insert into public.time_card_punches (organization_id, user_id, punch_type, "
              "punched_at) values ($1, $2, $3, $4)",
              {org_, user.id, type, at});
  }
  HttpResult request(const TestUser& user, const std::string& kind, const std::string& from,
                     const std::string& to, double hours, Json proof = nullptr) {
    return call(user, "request_pto",
                {{"p_leave_type", kind}, {"p_starts_on", from}, {"p_ends_on", to},
                 {"p_hours", hours}, {"p_reason", ""}, {"p_proof_url", proof}});
  }
  // Asks the database for its date, so the days in a request and the procedure's own idea of today
  // come from the same clock. It uses db_, so it must not be called from a second thread.
  std::string day(int fromToday) {
    return scalar("select (current_date + $1::int)::text", {std::to_string(fromToday)});
  }

  BackendEnv env_;
  std::unique_ptr<Db> db_;
  TestUser owner_, admin_, member_;
  std::string org_;
};

TEST_F(TimeOffSchemaTest, SeedingAddsTheMissingKindsAndChangesNoStoredOne) {
  setPolicy("vacation", "name = 'Holidays', requires_approval = false");
  // One kind is changed and another removed, so seeding again has to do two different things: put
  // jury back and leave the renamed vacation policy alone.
  db_->exec("delete from public.pto_policies where organization_id = $1 and leave_type = 'jury'",
            {org_});
  ASSERT_EQ(call(member_, "ensure_default_pto_policies", {{"p_org", org_}}).status, 204);
  ASSERT_EQ(call(owner_, "ensure_default_pto_policies", {{"p_org", org_}}).status, 204);
  // Seven kinds: the six listed in the string below and vacation.
  EXPECT_EQ(scalar("select count(*) from public.pto_policies where organization_id = $1", {org_}),
            "7");
  EXPECT_EQ(scalar("select name || requires_approval from public.pto_policies "
                   "where organization_id = $1 and leave_type = 'vacation'",
                   {org_}),
            "Holidaysfalse");
  // Each entry reads kind, needs approval, needs proof, keeps a bank, accrual method. So
  // jury:truetruefalsenone means that a person approves it, proof is required, no bank is kept and
  // nothing accrues. Later tests build on these defaults, for example that sick leave needs no
  // approval.
  EXPECT_EQ(scalar("select string_agg(leave_type || ':' || requires_approval || requires_proof || "
                   "tracks_balance || accrual_method, ' ' order by leave_type) "
                   "from public.pto_policies where organization_id = $1 and leave_type <> 'vacation'",
                   {org_}),
            "bereavement:truefalsefalsenone jury:truetruefalsenone paternity:truefalsetruenone "
            "personal:truefalsetruenone sick:falsefalsetruenone unpaid:truefalsefalsenone");
  // Someone else's organization is refused.
  TestUser stranger = createUser(*db_, env_);
  // Dividing by 100 accepts any 4xx answer, since only the refusal matters and not its exact code.
  EXPECT_EQ(call(stranger, "ensure_default_pto_policies", {{"p_org", org_}}).status / 100, 4);
  EXPECT_NE(call(stranger, "accrue_pto", {{"p_org", org_}, {"p_as_of", "2025-02-01"}}).status, 200);
}

TEST_F(TimeOffSchemaTest, EachMethodCapAndYearEndAccruesOnceHoweverOftenItRuns) {
  // Periods count from the hire date, 1 January 2025, and the running period counts in full. By 15
  // June that makes six months, 6 × 8 = 48. Weekly pay by 31 January has five starts (1, 8, 15, 22
  // and 29 January), so 5 × 2 = 10; biweekly has three, so 3 × 4 = 12.
  struct Case {
    const char* name;
    // The fiscal start moves the pay periods. Counting in steps of 14 days from 1 February 2024
    // gives 2, 16 and 30 January 2025, and the new fiscal year begins again on 1 February, which
    // fits four periods of 4 h, 16 in all, by 5 February.
    const char* policy;  // assignments on the vacation policy
    // An override replaces only what it sets. With a rate of 2 the policy's monthly method stays
    // and six months give 12; with a method and a cap of its own, the front load of 30 is cut to
    // 25.
    const char* override;  // assignments on the owner's override, or ""
    // The two front load dates sit around the due day, 10 March: on 9 March the bank is still 0,
    // and by the end of December the 40 h have been loaded once.
    const char* asOf;
    // By 15 January 2026 thirteen months have accrued, 13 × 8 = 104. The year end falls after
    // twelve of them, at 96: a rollover limited to 10 leaves 10 + 8 = 18, one without a limit
    // keeps all 104, and payout or forfeit leaves only January's 8.
    double bank;
  } cases[] = {
      {"monthly", "accrual_method = 'per_month', hours_per_period = 8", "", "2025-06-15", 48},
      {"yearly weeks", "accrual_method = 'yearly_weeks', yearly_weeks = 3", "", "2025-04-30", 40},
      {"weekly", "accrual_method = 'per_pay_period', pay_period = 'weekly', hours_per_period = 2",
       "", "2025-01-31", 10},
      {"biweekly", "accrual_method = 'per_pay_period', pay_period = 'biweekly', "
                   "hours_per_period = 4", "", "2025-01-31", 12},
      {"biweekly from the fiscal start", "accrual_method = 'per_pay_period', "
       "pay_period = 'biweekly', hours_per_period = 4, fiscal_year_start_month = 2",
       "", "2025-02-05", 16},
      {"semimonthly", "accrual_method = 'per_pay_period', pay_period = 'semimonthly', "
                      "hours_per_period = 5", "", "2025-02-20", 20},
      {"front load", "accrual_method = 'front_load', yearly_allowance_hours = 40, "
                     "fiscal_year_start_month = 3, annual_on_day = 10", "", "2025-12-31", 40},
      {"front load not yet", "accrual_method = 'front_load', yearly_allowance_hours = 40, "
                             "fiscal_year_start_month = 3, annual_on_day = 10", "", "2025-03-09", 0},
      {"cap stops", "accrual_method = 'per_month', hours_per_period = 8, max_balance_hours = 20",
       "", "2025-06-15", 20},
      {"cap pays out", "accrual_method = 'per_month', hours_per_period = 8, "
                       "max_balance_hours = 20, excess_action = 'payout'", "", "2025-06-15", 20},
      {"year end keeps", "accrual_method = 'per_month', hours_per_period = 8", "", "2026-01-15", 104},
      {"year end rolls over", "accrual_method = 'per_month', hours_per_period = 8, "
       "year_end_action = 'rollover', carryover_hours = 10", "", "2026-01-15", 18},
      {"year end rolls over all", "accrual_method = 'per_month', hours_per_period = 8, "
       "year_end_action = 'rollover'", "", "2026-01-15", 104},
      {"year end pays out", "accrual_method = 'per_month', hours_per_period = 8, "
       "year_end_action = 'payout'", "", "2026-01-15", 8},
      {"year end forfeits", "accrual_method = 'per_month', hours_per_period = 8, "
       "year_end_action = 'forfeit'", "", "2026-01-15", 8},
      {"override rate", "accrual_method = 'per_month', hours_per_period = 8",
       "hours_per_period = 2", "2025-06-15", 12},
      {"override method and cap", "accrual_method = 'per_month', hours_per_period = 8",
       "accrual_method = 'front_load', yearly_allowance_hours = 30, max_balance_hours = 25",
       "2025-06-15", 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Called again by hand so that each case gets new users and a new organization. Otherwise the
    // hours and the last accrual date of one case would carry over into the next.
    SetUp();
    setPolicy("vacation", c.policy);
    if (*c.override)
    {
      // The override row is created with its defaults first and then filled by the same kind of
      // assignment string the policies use. It belongs to the owner, which is why the owner's bank
      // is the one checked.
      db_->exec("insert into public.pto_employee_policies (organization_id, user_id, leave_type) "
                "values ($1, $2, 'vacation')",
                {org_, owner_.id});
      db_->exec("update public.pto_employee_policies set " + std::string(c.override) +
                    " where organization_id = $1",
                {org_});
    }
    // Two loads at once, then a third: one accrual.
    HttpResult first, second;
    std::thread a([&] { first = accrue(c.asOf); });
    std::thread b([&] { second = accrue(c.asOf, &member_); });
    a.join();
    b.join();
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_EQ(second.status, 200) << second.body;
    // Either thread may win, so the test cannot name which answer is 0. The product is 0 when at
    // least one call accrued nothing, which also fits the case where nothing is due yet.
    EXPECT_EQ(first.json().get<int>() * second.json().get<int>(), 0);
    auto third = accrue(c.asOf);
    EXPECT_EQ(third.body, "0");
    EXPECT_DOUBLE_EQ(bank(owner_), c.bank);
    // These banks start empty, so the ledger must add up to the same hours. For a front load not
    // yet due the sum is null, which atof reads as 0.
    EXPECT_DOUBLE_EQ(std::atof(scalar("select sum(hours) from public.pto_ledger where "
                                      "organization_id = $1 and user_id = $2 and "
                                      "leave_type = 'vacation'",
                                      {org_, owner_.id}).c_str()),
                     c.bank);
  }
}

TEST_F(TimeOffSchemaTest, CapPayoutAndYearEndLeaveEntriesInTheLedger) {
  setPolicy("vacation", "accrual_method = 'per_month', hours_per_period = 8, "
                        "max_balance_hours = 20, excess_action = 'payout', "
                        "year_end_action = 'payout'");
  ASSERT_EQ(accrue("2026-01-15").status, 200);
  // Thirteen months bring 104 h. In 2025 the bank takes 20 of the 96 accrued and 76 are paid out;
  // the year end pays out those 20; January 2026 adds 8. So 104 - 76 - 20 = 8, the balance checked
  // next. No filter on the leave type is needed, because the other seeded kinds do not accrue.
  EXPECT_EQ(scalar("select string_agg(entry_kind || ':' || hours, ' ' order by entry_kind) from "
                   "(select entry_kind, sum(hours) as hours from public.pto_ledger where "
                   "organization_id = $1 and user_id = $2 group by entry_kind) e",
                   {org_, owner_.id}),
            "accrual:104 cap_payout:-76 year_end_payout:-20");
  EXPECT_DOUBLE_EQ(bank(owner_), 8);
  // The yearly total starts again with the new year, so it shows January's 8 and not 104. The last
  // accrual date is the date asked for, not the first day of the month that was credited.
  EXPECT_EQ(scalar("select accrued_ytd || '/' || last_accrued_on from public.pto_balances where "
                   "organization_id = $1 and user_id = $2 and leave_type = 'vacation'",
                   {org_, owner_.id}),
            "8/2026-01-15");
}

TEST_F(TimeOffSchemaTest, AccrualNeverRunsAheadNorBack) {
  setPolicy("vacation", "accrual_method = 'per_month', hours_per_period = 8");
  // A date ahead of today must fail as a whole; the empty ledger below shows that no part of it
  // was kept.
  EXPECT_NE(accrue(day(2)).status, 200);
  EXPECT_EQ(scalar("select count(*) from public.pto_ledger where organization_id = $1", {org_}),
            "0");
  ASSERT_EQ(accrue("2025-06-15").status, 200);
  // An earlier date after a later one is accepted but does nothing: it answers 0 and neither
  // credits March again nor takes hours back.
  EXPECT_EQ(accrue("2025-03-01").body, "0");
  EXPECT_DOUBLE_EQ(bank(owner_), 48);
  ASSERT_EQ(accrue("2025-07-01").body, "3");  // a month each for the three members
  EXPECT_DOUBLE_EQ(bank(owner_), 56);
}

TEST_F(TimeOffSchemaTest, HoursWorkedAccrueByRateAndByYearsOfService) {
  // 8 h on 6 January less a half-hour lunch, and 2 h on 7 January; an unpaired break end opens a
  // stretch the next clock-in drops.
  punch(owner_, "clock_in", "2025-01-06T08:00:00Z");
  punch(owner_, "lunch_start", "2025-01-06T12:00:00Z");
  punch(owner_, "lunch_end", "2025-01-06T12:30:00Z");
  punch(owner_, "clock_out", "2025-01-06T16:30:00Z");
  punch(owner_, "break_end", "2025-01-07T07:00:00Z");
  punch(owner_, "clock_in", "2025-01-07T08:00:00Z");
  punch(owner_, "clock_out", "2025-01-07T10:00:00Z");
  punch(owner_, "clock_in", "2025-02-03T08:00:00Z");
  punch(owner_, "clock_out", "2025-02-03T18:00:00Z");
  // The window ends on 1 February, so the ten hours of 3 February stay out of it. They serve the
  // second accrual below.
  auto worked = call(owner_, "pto_worked_minutes",
                     {{"p_org", org_}, {"p_user", owner_.id}, {"p_from", "2025-01-01T00:00:00Z"},
                      {"p_to", "2025-02-01T00:00:00Z"}, {"p_open_until", "2025-02-01T00:00:00Z"}});
  ASSERT_EQ(worked.status, 200) << worked.body;
  EXPECT_EQ(worked.body, "600");
  // Same question, other caller: a plain member may not read the owner's hours.
  EXPECT_NE(call(member_, "pto_worked_minutes",
                 {{"p_org", org_}, {"p_user", owner_.id}, {"p_from", "2025-01-01T00:00:00Z"},
                  {"p_to", "2025-02-01T00:00:00Z"}, {"p_open_until", "2025-02-01T00:00:00Z"}})
                .status,
            200);

  // Six years of service: 2 h per 40 worked (0.5 h in each month), up to the band's stop.
  db_->exec("insert into public.pto_service_bands (organization_id, leave_type, min_years, "
            "max_years, hours_earned, per_hours_worked, yearly_hours) values "
            "($1, 'personal', 0, 4, 1, 40, null), ($1, 'personal', 5, null, 2, 40, 0.75)",
            {org_});
  setPolicy("personal", "accrual_method = 'service_years'");
  db_->exec("update public.organization_members set hired_on = '2019-01-15' "
            "where organization_id = $1 and user_id = $2",
            {org_, owner_.id});
  setPolicy("vacation", "accrual_method = 'per_hour_worked', hours_per_hour_worked = 0.1");
  ASSERT_EQ(accrue("2025-01-31").status, 200);
  // Ten hours worked in January give 10 × 0.1 = 1 h of vacation and 10 / 40 × 2 = 0.5 h of
  // personal leave.
  EXPECT_DOUBLE_EQ(bank(owner_), 1.0);
  EXPECT_DOUBLE_EQ(bank(owner_, "personal"), 0.5);
  ASSERT_EQ(accrue("2025-02-28").status, 200);
  EXPECT_DOUBLE_EQ(bank(owner_), 2.0);

  // February's ten hours would add another 0.5 and make 1.0, but the band stops at 0.75. Vacation
  // has no such stop and doubled to 2.0.
  EXPECT_DOUBLE_EQ(bank(owner_, "personal"), 0.75);
}

TEST_F(TimeOffSchemaTest, HoursWorkedCountInTheSegmentWhereTheyStartAcrossRuns) {
  // A night shift into February counts in January; 30 s left over in each of two stretches make a
  // minute together; a clock-in still open counts to the end of its segment.
  punch(owner_, "clock_in", "2025-01-31T22:00:00Z");
  punch(owner_, "clock_out", "2025-02-01T02:00:00Z");
  punch(owner_, "clock_in", "2025-02-10T08:00:00Z");
  punch(owner_, "break_start", "2025-02-10T10:00:30Z");
  punch(owner_, "break_end", "2025-02-10T11:00:00Z");
  punch(owner_, "clock_out", "2025-02-10T12:00:30Z");
  punch(owner_, "clock_in", "2025-02-20T08:00:00Z");
  // At one hour earned per hour worked, the ledger shows the worked hours themselves.
  setPolicy("vacation", "accrual_method = 'per_hour_worked', hours_per_hour_worked = 1");
  // Each run takes up the day after the last one, which gives the three periods expected below.
  // The repeated last date must add no fourth entry.
  for (const char* asOf : {"2025-01-31", "2025-02-15", "2025-02-28", "2025-02-28"})
    ASSERT_EQ(accrue(asOf).status, 200) << asOf;
  // 10 February has 2 h 30 s and 1 h 30 s, together 181 minutes or 3.0167 h; dropping the seconds
  // of each stretch would give 3.0000. The open clock-in of 20 February at 8:00 runs to the end of
  // 28 February, which is 8 days and 16 hours, or 208 h.
  EXPECT_EQ(scalar("select string_agg(period || ':' || round(hours::numeric, 4), ' ' order by id) "
                   "from public.pto_ledger where organization_id = $1 and user_id = $2",
                   {org_, owner_.id}),
            "2025-01-01..2025-01-31:4.0000 2025-02-01..2025-02-15:3.0167 "
            "2025-02-16..2025-02-28:208.0000");
  // 181 / 60 has no exact binary value, so this sum is compared with a small tolerance.
  EXPECT_NEAR(bank(owner_), 4 + 181.0 / 60 + 208, 1e-9);
}

TEST_F(TimeOffSchemaTest, RequestsAreRefusedWithASentence) {
  setPolicy("vacation", "min_notice_days = 7");
  setBank(owner_, "vacation", 40);
  struct Case {
    const char* kind;
    int from, to;
    // Each row breaks one rule and keeps the others, so the message shows which check answered.
    // For instance, 48 h over six days stays under 24 a day but exceeds the bank of 40, while 25 h
    // on a single day breaks the daily limit although the bank would cover it.
    double hours;
    const char* message;
  } cases[] = {
      {"vacation", 3, 3, 8, "This kind of leave needs 7 days of notice"},
      {"jury", 1, 1, 8, "This kind of leave needs a photo of the proof"},
      {"vacation", 10, 15, 48, "Not enough hours in the bank"},
      {"vacation", 10, 10, -1, "Hours must be between 0 and 24 a day"},
      {"vacation", 10, 10, 25, "Hours must be between 0 and 24 a day"},
      {"vacation", 12, 10, 8, "The last day cannot be before the first day"},
      {"maternity", 10, 10, 8, "This kind of leave is not available"},
  };
  for (const auto& c : cases) {
    auto r = request(owner_, c.kind, day(c.from), day(c.to), c.hours);
    EXPECT_EQ(r.status / 100, 4) << c.message;
    // P0001 is the code of an exception raised on purpose in PL/pgSQL. Checking it tells a refusal
    // meant for the user from a constraint that happened to fail.
    EXPECT_EQ(r.json().value("code", ""), "P0001") << r.body;
    EXPECT_EQ(r.json().value("message", ""), c.message);
  }
  auto first = request(owner_, "vacation", day(10), day(11), 16);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["status"], "pending");
  // Only day 11 is shared, and one common day is enough. The hours cannot be the reason, since 16
  // + 8 is still within 40.
  auto overlap = request(owner_, "vacation", day(11), day(12), 8);
  EXPECT_EQ(overlap.json().value("message", ""), "You already have leave on these days");
  // The same kind was refused above for lack of proof. Jury leave keeps no bank, so nobody has to
  // be given hours first.
  auto proof = request(owner_, "jury", day(20), day(20), 8, "org/pto-1.jpg");
  ASSERT_EQ(proof.status, 200) << proof.body;
  EXPECT_EQ(proof.json()["status"], "pending");
  EXPECT_EQ(proof.json()["proof_url"], "org/pto-1.jpg");
  // Two requests went through, the vacation and the jury leave; the refused ones left no row
  // behind.
  EXPECT_EQ(scalar("select count(*) from public.pto_requests where organization_id = $1", {org_}),
            "2");
}

TEST_F(TimeOffSchemaTest, SickLeaveCoveredByTheBankIsApprovedAtOnce) {
  setBank(member_, "sick", 16);
  auto sick = request(member_, "sick", day(0), day(0), 8);
  ASSERT_EQ(sick.status, 200) << sick.body;
  // Approval and debit happen in the one call: 16 - 8 leaves 8, and the next request for 16 h
  // finds too little.
  EXPECT_EQ(sick.json()["status"], "auto_approved");
  EXPECT_DOUBLE_EQ(bank(member_, "sick"), 8);
  EXPECT_EQ(request(member_, "sick", day(1), day(2), 16).json().value("message", ""),
            "Not enough hours in the bank");
  // Small vacation requests pass without a person too.
  setPolicy("vacation", "auto_approve_hours = 4");
  setBank(member_, "vacation", 10);
  // The limit includes its own value: 4 h pass at once and 5 h wait for a person.
  EXPECT_EQ(request(member_, "vacation", day(5), day(5), 4).json()["status"], "auto_approved");
  EXPECT_EQ(request(member_, "vacation", day(6), day(6), 5).json()["status"], "pending");
  // Only the approved 4 h have left the bank of 10. The pending 5 h are not taken until someone
  // approves them.
  EXPECT_DOUBLE_EQ(bank(member_), 6);
}

TEST_F(TimeOffSchemaTest, ReviewsCancelsAndGrantsFollowTheRightsAndChargeOnce) {
  setBank(member_, "vacation", 40);
  setBank(admin_, "vacation", 40);
  setBank(owner_, "vacation", 40);
  auto filed = request(member_, "vacation", day(10), day(11), 16);
  ASSERT_EQ(filed.status, 200) << filed.body;
  const Json id = filed.json()["id"];
  // Hands back the raw result, because callers need either the refusal's message or the new
  // status. The parameter named request hides the fixture's method of that name inside the lambda.
  auto review = [&](const TestUser& who, const Json& request, bool approve) {
    return call(who, "review_pto", {{"p_request_id", request}, {"p_approve", approve},
                                    {"p_note", nullptr}});
  };
  EXPECT_EQ(review(member_, id, true).json().value("message", ""),
            "Only an owner or admin can review time off");
  EXPECT_EQ(call(member_, "grant_pto_hours", {{"p_user", member_.id}, {"p_leave_type", "vacation"},
                                              {"p_hours", 8}, {"p_note", ""}})
                .json()
                .value("message", ""),
            "Only an owner or admin can grant hours");
  auto own = request(admin_, "vacation", day(10), day(10), 8);
  // An admin may review others but not their own request, while the owner's own request below goes
  // through.
  EXPECT_EQ(review(admin_, own.json()["id"], true).json().value("message", ""),
            "You cannot review your own request");
  auto owners = request(owner_, "vacation", day(10), day(10), 8);
  EXPECT_EQ(review(owner_, owners.json()["id"], true).json()["status"], "approved");

  // Two approvals at once debit once.
  HttpResult a, b;
  // Admin and owner both have the right to approve, so only the request's state can stop the
  // second one. Which of them wins is open; exactly one may get 200.
  std::thread t1([&] { a = review(admin_, id, true); });
  std::thread t2([&] { b = review(owner_, id, true); });
  t1.join();
  t2.join();
  EXPECT_EQ((a.status == 200) + (b.status == 200), 1) << a.body << b.body;
  // One debit makes 40 - 16 = 24; a second would have left 8.
  EXPECT_DOUBLE_EQ(bank(member_), 24);
  auto cancelled = call(member_, "cancel_pto", {{"p_request_id", id}});
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json()["status"], "cancelled");
  EXPECT_NE(call(owner_, "cancel_pto", {{"p_request_id", id}}).status, 200);
  // Cancelling an approved request gives its 16 h back once. The repeated cancel just above must
  // fail, or the bank would rise to 56.
  EXPECT_DOUBLE_EQ(bank(member_), 40);
  // Nobody else cancels a member's request; a decline charges nothing.
  auto next = request(member_, "vacation", day(20), day(20), 8);
  EXPECT_NE(call(admin_, "cancel_pto", {{"p_request_id", id}}).status, 200);
  EXPECT_EQ(review(admin_, next.json()["id"], false).json()["status"], "rejected");
  EXPECT_DOUBLE_EQ(bank(member_), 40);

  auto granted = call(admin_, "grant_pto_hours", {{"p_user", member_.id},
                                                  {"p_leave_type", "vacation"}, {"p_hours", 2.5},
                                                  {"p_note", "thanks"}});
  ASSERT_EQ(granted.status, 200) << granted.body;
  // The procedure answers with the new balance, 40 + 2.5, not with the hours granted.
  EXPECT_EQ(granted.body, "42.5");
  EXPECT_EQ(call(admin_, "grant_pto_hours", {{"p_user", member_.id}, {"p_leave_type", "vacation"},
                                             {"p_hours", 0}, {"p_note", ""}})
                .json()
                .value("message", ""),
            "Hours to grant must be more than 0");
}

// An approval that arrives while an accrual is between reading a bank and writing it back waits
// for it (its ledger entry refers to the organization the accrual holds), so the debit is not
// written over: the bank always equals where it started plus its ledger.
TEST_F(TimeOffSchemaTest, AnApprovalDuringAnAccrualKeepsItsDebit) {
  setPolicy("vacation", "accrual_method = 'per_month', hours_per_period = 10");
  setBank(member_, "vacation", 40);
  auto filed = request(member_, "vacation", day(10), day(10), 8);
  ASSERT_EQ(filed.status, 200) << filed.body;
  const Json id = filed.json()["id"];

  // The accrual stops at its first ledger entry of this organization until the test lets it go.
  const std::string key = "771071";
  // Part of the organization's id goes into the name, so a trigger left by an earlier run does not
  // get in the way of this one.
  const std::string trigger = "test_hold_accrual_" + org_.substr(0, 8);
  db_->exec("create function public.\"" + trigger + "\"() returns trigger language plpgsql as $$ "
            "begin perform pg_advisory_xact_lock(" + key + "); return new; end $$");
  // The condition lets only this organization's accrual entries wait. Accruals of other
  // organizations pass, and so does the approval's own entry of kind request_debit.
  db_->exec("create trigger \"" + trigger + "\" before insert on public.pto_ledger for each row "
            "when (new.entry_kind = 'accrual' and new.organization_id = '" + org_ + "'::uuid) "
            "execute function public.\"" + trigger + "\"()");
  struct Cleanup {
    Db& db;
    std::string trigger;
    // The trigger goes first because it depends on the function. As a destructor this also runs
    // when an ASSERT leaves the test early, so the shared ledger table does not keep the trigger.
    ~Cleanup() {
      db.exec("drop trigger if exists \"" + trigger + "\" on public.pto_ledger");
      db.exec("drop function if exists public.\"" + trigger + "\"()");
    }
  } cleanup{*db_, trigger};
  // The lock belongs to the session that takes it, so it is kept on a connection of its own. While
  // it is held, the trigger's request for the same key has to wait.
  Db holder(env_.databaseUrl);
  holder.exec("select pg_advisory_lock(" + key + ")");

  // Polls about every 10 ms, up to 500 times, so roughly five seconds. It returns false on a
  // timeout instead of failing, and the caller decides what that means.
  const auto waitFor = [&](const std::string& sql, const std::function<bool()>& orElse) {
    for (int i = 0; i < 500; ++i) {
      if (scalar(sql) != "0" || orElse()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  HttpResult accrued, approved;
  std::atomic<bool> approvalDone = false;
  // Worked out before the threads start, because day uses db_ and waitFor polls on the same
  // connection from the test's thread.
  const std::string today = day(0);
  std::thread accrual([&] { accrued = accrue(today); });
  // A waiter on this key means the accrual has reached its first ledger entry. The result is only
  // stored here: an ASSERT now would leave the test with a running thread, and destroying an
  // unjoined std::thread ends the program.
  const bool accrualHeld = waitFor(
      "select count(*) from pg_locks where locktype = 'advisory' and objid = " + key +
          " and not granted",
      [] { return false; });
  std::thread approval([&] {
    approved = call(admin_, "review_pto",
                    {{"p_request_id", id}, {"p_approve", true}, {"p_note", nullptr}});
    // Set after the result has been written, so seeing true means the call is over.
    approvalDone = true;
  });
  // Either the approval is done, or it waits for the accrual's row locks.
  waitFor("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and "
          "query like '%review_pto%'",
          [&] { return approvalDone.load(); });
  // This must come before the joins: the accrual cannot finish while the key is held, so joining
  // first would wait forever.
  holder.exec("select pg_advisory_unlock(" + key + ")");
  accrual.join();
  approval.join();
  EXPECT_TRUE(accrualHeld);
  ASSERT_EQ(accrued.status, 200) << accrued.body;
  ASSERT_EQ(approved.status, 200) << approved.body;
  const double ledger = std::atof(
      scalar("select sum(hours) from public.pto_ledger where organization_id = $1 and "
             "user_id = $2 and leave_type = 'vacation'",
             {org_, member_.id})
          .c_str());
  // The sum is positive only if the accrual added more than the 8 h the approval took, so both
  // have left their mark.
  EXPECT_GT(ledger, 0);
  // The 40 came from setBank and are not in the ledger. Had the accrual written back a total read
  // before the debit, the bank would be 8 h higher than this.
  EXPECT_DOUBLE_EQ(bank(member_), 40 + ledger);
  EXPECT_EQ(scalar("select count(*) from public.pto_ledger where organization_id = $1 and "
                   "user_id = $2 and entry_kind = 'request_debit'",
                   {org_, member_.id}),
            "1");
}

TEST_F(TimeOffSchemaTest, MembersSeeTheirOwnBanksAndOnlyAdminsWritePolicies) {
  setBank(member_, "vacation", 8);
  setBank(owner_, "vacation", 16);
  HttpClient http(env_.url);
  auto get = [&](const TestUser& who, const std::string& path) {
    return http.send("GET", path, {{"apikey", env_.anonKey}, {"Authorization", "Bearer " + who.token}});
  };
  // The path names no user, so the row rules alone decide what comes back: the member gets one
  // bank, the admin both that were set.
  EXPECT_EQ(get(member_, "/rest/v1/pto_balances?select=hours").json().size(), 1u);
  EXPECT_EQ(get(admin_, "/rest/v1/pto_balances?select=hours").json().size(), 2u);
  auto patch = [&](const TestUser& who, const std::string& path, const Json& body) {
    return http.send("PATCH", path,
                     {{"apikey", env_.anonKey}, {"Authorization", "Bearer " + who.token},
                      {"Content-Type", "application/json"}, {"Prefer", "return=representation"}},
                     body.dump());
  };
  // The member's write is not an error; it matches no row and returns an empty array. The same
  // holds for the balances below.
  EXPECT_EQ(patch(member_, "/rest/v1/pto_policies?leave_type=eq.vacation", {{"name", "Mine"}})
                .json()
                .size(),
            0u);
  EXPECT_EQ(patch(member_, "/rest/v1/pto_balances?user_id=eq." + member_.id, {{"hours", 999}})
                .json()
                .size(),
            0u);
  // The filter names only the kind, yet exactly one row changes, so vacation policies of other
  // organizations stay out of the admin's reach.
  EXPECT_EQ(patch(admin_, "/rest/v1/pto_policies?leave_type=eq.vacation", {{"name", "Leave"}})
                .json()
                .size(),
            1u);
  // Admin rights stop at the policies. Even an admin cannot write a bank directly; hours change
  // through the procedures, which also keep the ledger.
  EXPECT_EQ(patch(admin_, "/rest/v1/pto_balances?user_id=eq." + member_.id, {{"hours", 999}})
                .json()
                .size(),
            0u);
  EXPECT_DOUBLE_EQ(bank(member_), 8);
}

}  // namespace
}  // namespace backend::testing
