// The time-off service against the local backend: loading with seeding and accrual, requests
// beyond the newest 80, the procedures' refusals as sentences, policy saves with their bands,
// people's names and proof photos.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/time_cards/time_card_service.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"

namespace app {
namespace {

using base::DateTime;
using supabase::testing::wait;

class PtoServiceTest : public testing::DeviceBackendTest {
 protected:
  // Asks the base fixture for a second organization as well, so that tests can check that nothing
  // spills over into it.
  PtoServiceTest()
      : DeviceBackendTest({.tag = "pto", .organization = "Leave Co", .otherOrganization = true}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // The base set-up can skip or fail without ending this function. Going on would ask for a
    // device and an owner that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice();
    me_ = ownerUserId();
  }
  SyncContext ctx() const { return device_->ctx(); }
  // The count is cast to text and compared as a string such as "0". The table name is pasted into
  // the statement, since a parameter cannot stand for an identifier; pass literals only.
  std::string count(const std::string& table, const std::string& org) {
    return sql("select count(*)::text as n from public." + table + " where organization_id = $1",
               {org})[0]["n"];
  }
  // Writes the row directly and so goes around request_pto: past days, any status and users
  // without hours in the bank are possible, which the procedure might refuse.
  void requestRow(const std::string& user, const std::string& from, const std::string& to,
                  const std::string& status) {
    sql("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
        "ends_on, hours, status) values ($1, $2::uuid, 'vacation', $3::date, $4::date, 8, $5)",
        {org_, user, from, to, status});
  }

  // The vacation policy a first load seeds.
  PtoPolicy seededVacation() {
    // The policy exists only after a load has seeded it, so the load must come before the read.
    wait(PtoService::load(ctx()));
    const auto seeded = wait(PtoService::policies(ctx()));
    for (const auto& p : seeded)
      if (p.leaveType == "vacation") return p;
    // Marks the test as failed but does not stop it; the caller goes on with an empty policy.
    ADD_FAILURE() << "no vacation policy was seeded";
    return {};
  }

  // Set in SetUp and still null when that returns early, so ctx() must not be called before it has
  // finished.
  std::unique_ptr<testing::Device> device_;
  std::string me_;
};

TEST_F(PtoServiceTest, WithoutAnOrganizationNothingIsCalled) {
  SyncContext none = ctx();
  // ctx() answers a copy, so the fixture's own context keeps its organization.
  none.organizationId.reset();
  const PtoSnapshot snapshot = wait(PtoService::load(none));
  EXPECT_TRUE(snapshot.policies.empty());
  EXPECT_TRUE(snapshot.pendingRequests.empty());
  // Shows that load returned before the seeding procedure ran, not merely that it answered an
  // empty snapshot.
  EXPECT_EQ(count("pto_policies", org_), "0");
  EXPECT_TRUE(wait(PtoService::listPeople(none)).empty());
  // Writes must complain where reads answer empty: an upload that returned quietly would look
  // stored.
  EXPECT_THROW(wait(PtoService::uploadProof(none, "x", "a.png")), std::runtime_error);
  try {
    wait(PtoService::addPolicy(none, "training", "Training", false, true));
    // Reached only if addPolicy did not throw; without it the test would pass when no exception
    // comes.
    ADD_FAILURE();
  } catch (...) {
    EXPECT_EQ(ptoErrorMessage(std::current_exception()), "Not in an organization");
  }
}

TEST_F(PtoServiceTest, LoadSeedsAccruesAndSeesEveryPendingRequest) {
  // 81 requests: the oldest one is the pending one an approver must still see.
  requestRow(me_, "2020-01-06", "2020-01-06", "pending");
  // Eighty rejected requests on successive days from 2030-01-01 to 2030-03-21. They all start
  // later than the pending one of 2020, which puts it last in the latest-first order, where a read
  // limited to the newest 80 would miss it.
  for (int i = 0; i < 80; ++i) {
    const std::string d = sql("select (date '2030-01-01' + $1::int)::text as d",
                              {std::to_string(i)})[0]["d"];
    requestRow(me_, d, d, "rejected");
  }
  const std::string today = PtoService::_isoDate(DateTime::now());
  // Durations count microseconds: 86400 seconds times 1,000,000 is one day.
  const std::string yesterday = PtoService::_isoDate(DateTime::now().subtract(base::Duration(86400'000'000)));
  // The pair brackets the border of upcoming leave: both began long ago, but one ends today and
  // must be seen, the other ended yesterday and must not.
  requestRow(me_, "2021-01-01", today, "approved");
  requestRow(me_, "2021-01-01", yesterday, "auto_approved");
  const PtoSnapshot snapshot = wait(PtoService::load(ctx()));
  EXPECT_EQ(snapshot.policies.size(), 7u);
  // The second load must find the seeded policies and not seed them again, or there would be 14.
  EXPECT_EQ(wait(PtoService::load(ctx())).policies.size(), 7u);
  ASSERT_EQ(snapshot.pendingRequests.size(), 1u);
  EXPECT_EQ(PtoService::_isoDate(snapshot.pendingRequests[0].startsOn), "2020-01-06");
  ASSERT_EQ(snapshot.upcomingLeave.size(), 1u);
  EXPECT_EQ(PtoService::_isoDate(snapshot.upcomingLeave[0].endsOn), today);
  // 1 pending, 80 rejected and 2 approved make 83: the user's own requests are read whatever their
  // status.
  EXPECT_EQ(snapshot.myRequests.size(), 83u);
  EXPECT_FALSE(snapshot.myBalances.empty());
  // Nothing of the other organization reaches this one.
  EXPECT_EQ(count("pto_policies", otherOrg_), "0");
}

// The hub's one call answers the policies with their bands and the balances just as the separate
// reads do after it: bands of two leave types, a fractional balance, a teammate's balance.
TEST_F(PtoServiceTest, TheLoadsOneCallAnswersWhatTheTablesHold) {
  PtoPolicy vacation = seededVacation();
  vacation.accrualMethod = "service_years";
  vacation.hoursPerDay = 7.5;
  // Two bands saved lowest last, one open at the top and one without a yearly amount, so both
  // optional fields are compared in their empty and their filled state.
  vacation.serviceBands = {{"vacation", 5, std::nullopt, 1.5, 30, 104},
                           {"vacation", 0, 4, 1, 40, std::nullopt}};
  wait(PtoService::savePolicy(ctx(), vacation));
  // An account id that belongs to nobody in the organization's list; its balance must show up in
  // the table read but not in myBalances.
  const std::string mate = sql("select gen_random_uuid()::text as u")[0]["u"];
  // Loading may already have created a balance for the same person and leave type, so the insert
  // overwrites on conflict. The fractions 0.1 and 12.345 would reveal rounding on one of the two
  // paths.
  sql("insert into public.pto_balances (organization_id, user_id, leave_type, hours) values "
      "($1, $2::uuid, 'sick', 0.1), ($1, $3::uuid, 'vacation', 12.345) "
      "on conflict (organization_id, user_id, leave_type) do update set hours = excluded.hours",
      {org_, me_, mate});

  const PtoSnapshot snapshot = wait(PtoService::load(ctx()));
  const auto policies = wait(PtoService::policies(ctx()));
  // Folds a policy and its bands into one string, so a difference in any of these fields or in the
  // order of the bands shows up in a single comparison. An absent limit or yearly amount is
  // written as -1, which keeps it apart from 0.
  const auto text = [](const PtoPolicy& p) {
    base::Json columns = p.toUpdate();
    columns.erase("updated_at");  // the moment of the save, not the row's
    std::string out = columns.dump() + std::to_string(p.id);
    for (const auto& b : p.serviceBands)
      out += "|" + b.leaveType + std::to_string(b.minYears) +
             std::to_string(b.maxYears.value_or(-1)) + std::to_string(b.hoursEarned) +
             std::to_string(b.perHoursWorked) + std::to_string(b.yearlyHours.value_or(-1));
    return out;
  };
  // Asserted, not just expected, because the loop below indexes both lists by the size of one.
  ASSERT_EQ(snapshot.policies.size(), policies.size());
  for (std::size_t i = 0; i < policies.size(); ++i)
    EXPECT_EQ(text(snapshot.policies[i]), text(policies[i])) << i;
  std::vector<std::string> mine, read;
  for (const auto& b : snapshot.myBalances)
    mine.push_back(b.userId + b.leaveType + std::to_string(b.hours));
  const auto balances = wait(PtoService::allBalances(ctx()));
  for (const auto& b : balances)
    if (b.userId == me_) read.push_back(b.userId + b.leaveType + std::to_string(b.hours));
  // Compares the order too: the hub's answer must list the balances in the order of allBalances,
  // by ascending id.
  EXPECT_EQ(mine, read);
  // Two empty lists would be equal as well, so this makes sure that something was compared.
  EXPECT_FALSE(mine.empty());
}

TEST_F(PtoServiceTest, RequestsReviewsAndGrantsThroughTheProcedures) {
  wait(PtoService::load(ctx()));
  // Thirty days from now, whatever weekday that is. The LL keeps the product, 2,592,000,000,000
  // microseconds, in 64 bits, as it does not fit in 32.
  const DateTime monday = DateTime::now().add(base::Duration(30LL * 86400'000'000));
  try {
    wait(PtoService::request(ctx(), "vacation", monday, monday, 8, "", std::nullopt));
    ADD_FAILURE();
  } catch (...) {
    // Nothing has been granted yet, so 8 hours exceed the bank and the refusal must arrive as a
    // readable sentence.
    EXPECT_EQ(ptoErrorMessage(std::current_exception()), "Not enough hours in the bank");
  }
  // The answer is the bank after the grant; 12.5 leaves room for the 8 hours requested next.
  EXPECT_DOUBLE_EQ(wait(PtoService::grantHours(ctx(), me_, "vacation", 12.5, "")), 12.5);
  const PtoRequest filed =
      wait(PtoService::request(ctx(), "vacation", monday, monday, 8, "trip", std::nullopt));
  EXPECT_TRUE(filed.isPending());
  EXPECT_EQ(filed.reason, "trip");
  // The owner reviews their own request.
  EXPECT_TRUE(wait(PtoService::review(ctx(), filed.id, true)).isApproved());
  EXPECT_EQ(wait(PtoService::cancel(ctx(), filed.id)).status, "cancelled");
  const auto balances = wait(PtoService::allBalances(ctx()));
  const auto vacation = std::find_if(balances.begin(), balances.end(), [](const PtoBalance& b) {
    return b.leaveType == "vacation";
  });
  // Guards the dereference below, which would be undefined on the end iterator.
  ASSERT_NE(vacation, balances.end());
  // After filing, approving and cancelling, the bank is back at the granted 12.5: whatever the 8
  // hours took from it on the way has been returned.
  EXPECT_DOUBLE_EQ(vacation->hours, 12.5);
}

TEST_F(PtoServiceTest, SavingAPolicyReplacesItsBandsOrKeepsThemWhenItFails) {
  PtoPolicy vacation = seededVacation();
  vacation.accrualMethod = "service_years";
  vacation.serviceBands = {{"vacation", 0, 4, 1, 40, std::nullopt},
                           {"vacation", 5, std::nullopt, 1.5, 30, 104}};
  wait(PtoService::savePolicy(ctx(), vacation));
  auto saved = wait(PtoService::policies(ctx()));
  // Answers a copy of the vacation policy and dereferences the search result unchecked, so it
  // relies on the policy having been seeded.
  auto find = [](const std::vector<PtoPolicy>& all) {
    return *std::find_if(all.begin(), all.end(),
                         [](const PtoPolicy& p) { return p.leaveType == "vacation"; });
  };
  ASSERT_EQ(find(saved).serviceBands.size(), 2u);
  // The band saved second is read first, because bands come back with the highest min_years on
  // top.
  EXPECT_EQ(find(saved).serviceBands[0].minYears, 5);
  // A band the table refuses (no rate travels as null) fails the save as a whole: the stored
  // bands and the policy stay.
  vacation.name = "Changed";
  vacation.serviceBands = {{"vacation", 0, std::nullopt, 1, 40, std::nullopt}};
  // A copy, so that vacation keeps its valid single band and new name for the save further down.
  PtoPolicy broken = vacation;
  // JSON has no NaN; it is written as null, which is how the missing rate reaches the table.
  broken.serviceBands[0].perHoursWorked = std::numeric_limits<double>::quiet_NaN();
  EXPECT_ANY_THROW(wait(PtoService::savePolicy(ctx(), broken)));
  saved = wait(PtoService::policies(ctx()));
  // Had the old bands been deleted before the refusal and not restored, this would be 0; had the
  // name been saved on its own, the next check would fail.
  EXPECT_EQ(find(saved).serviceBands.size(), 2u);
  EXPECT_NE(find(saved).name, "Changed");
  // Another method leaves the bands stored and still attached.
  vacation.accrualMethod = "per_month";
  wait(PtoService::savePolicy(ctx(), vacation));
  saved = wait(PtoService::policies(ctx()));
  EXPECT_EQ(find(saved).name, "Changed");
  EXPECT_EQ(find(saved).serviceBands.size(), 2u);
}

TEST_F(PtoServiceTest, ProofPhotosAndHireDates) {
  // One case for each path of proofKind: an upper-case png, an extension that is not png, and no
  // dot at all.
  const std::pair<const char*, const char*> kinds[] = {
      {"Scan.PNG", "image/png"}, {"photo.heic", "image/jpeg"}, {"noextension", "image/jpeg"}};
  for (const auto& [name, type] : kinds) EXPECT_EQ(PtoService::proofKind(name).second, type);
  const std::string png = wait(PtoService::uploadProof(ctx(), "\x89PNG....", "Scan.PNG"));
  // The 5 is the length of "/pto-"; the clock value after it changes from run to run and is not
  // compared.
  EXPECT_EQ(png.substr(0, org_.size() + 5), org_ + "/pto-");
  EXPECT_EQ(png.substr(png.size() - 4), ".png");
  const std::string jpg = wait(PtoService::uploadProof(ctx(), "jpegdata", "photo.heic"));
  EXPECT_EQ(jpg.substr(jpg.size() - 4), ".jpg");
  // A stored path must come back as a signed link, recognised by its token, whereas the full
  // address on the next line must pass unchanged.
  EXPECT_NE(wait(PtoService::proofViewUrl(ctx(), png)).find("token="), std::string::npos);
  EXPECT_EQ(wait(PtoService::proofViewUrl(ctx(), "https://x.test/a.jpg")), "https://x.test/a.jpg");

  // Built as a local day because the service formats in local time; midnight UTC would become 3
  // March in zones west of Greenwich.
  wait(PtoService::saveHiredOn(ctx(), me_, DateTime::local(2019, 3, 4)));
  auto people = wait(PtoService::listPeople(ctx()));
  // The owner is the single member here; asserted since the next lines index the list.
  ASSERT_EQ(people.size(), 1u);
  ASSERT_TRUE(people[0].hiredOn.has_value());
  EXPECT_EQ(PtoService::_isoDate(*people[0].hiredOn), "2019-03-04");
  // An empty date is sent as null and must clear the stored one, not leave it standing.
  wait(PtoService::saveHiredOn(ctx(), me_, std::nullopt));
  EXPECT_FALSE(wait(PtoService::listPeople(ctx()))[0].hiredOn.has_value());
  // Someone outside the organization is refused, not passed over unseen.
  try {
    // A fresh random id cannot belong to a member, so the procedure must refuse it with a
    // sentence.
    wait(PtoService::saveHiredOn(ctx(), sql("select gen_random_uuid()::text as u")[0]["u"],
                                 DateTime::local(2020, 1, 1)));
    ADD_FAILURE();
  } catch (...) {
    EXPECT_EQ(ptoErrorMessage(std::current_exception()), "This person is not in the organization");
  }
}

TEST_F(PtoServiceTest, TheBackendPairsPunchesAsTheTimeCardDoes) {
  // Punches of 2 March 2026 (UTC), each case under its own person; the day is read at 18:00.
  const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>>
      cases = {
          {"a day with lunch", {{"clock_in", "08:00:00"}, {"lunch_start", "12:00:00"},
                                {"lunch_end", "12:30:00"}, {"clock_out", "16:45:30"}}},
          {"clocked in twice", {{"clock_in", "08:00:00"}, {"clock_in", "09:00:00"},
                                {"clock_out", "10:00:00"}}},
          {"a break never ended", {{"clock_in", "08:00:00"}, {"break_start", "10:00:00"}}},
          {"still at work", {{"clock_in", "13:15:20"}, {"break_start", "14:00:00"},
                             {"break_end", "14:10:00"}}},
          {"stray punches", {{"break_start", "07:00:00"}, {"odd", "07:30:00"},
                             {"clock_out", "08:00:00"}, {"clock_in", "09:00:00"},
                             {"odd", "09:30:00"}, {"clock_out", "11:00:59"}}},
      };
  // A fixed moment, so shifts and breaks still open are measured to 18:00 in each run and not to
  // the time of the test.
  const DateTime now = DateTime::utc(2026, 3, 2, 18);
  for (const auto& [name, punches] : cases) {
    SCOPED_TRACE(name);
    // A new id for each case keeps its punches apart from those of the cases before it.
    const std::string user = sql("select gen_random_uuid()::text as u")[0]["u"];
    for (const auto& [type, at] : punches)
      sql("insert into public.time_card_punches (organization_id, user_id, punch_type, "
          "punched_at) values ($1, $2::uuid, $3, $4::timestamptz)",
          {org_, user, type, std::string("2026-03-02T") + at + "Z"});
    std::vector<TimeCardPunchesRow> rows;
    // Reads the punches back in time order, with id deciding between equal times, and formats them
    // in UTC with a "Z", so the session's time zone cannot shift them.
    for (const auto& row :
         sql("select id::int as id, punch_type, to_char(punched_at at time zone 'UTC', "
             "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') as punched_at from public.time_card_punches "
             "where user_id = $1::uuid order by punched_at, id",
             {user}))
      rows.emplace_back(base::Json{{"id", std::stoll(row["id"].get<std::string>())},
                                   {"punch_type", row["punch_type"]},
                                   {"punched_at", row["punched_at"]}});
    const std::int64_t app = TimeCardService::workedMinutesFromPunches(rows, now);
    // The window is the whole UTC day, and p_open_until passes the same moment that the app's
    // calculation was given; with two different moments the open cases would disagree.
    const base::Json backend = wait(ctx().client->rpc(
        "pto_worked_minutes", {{"p_org", org_},
                               {"p_user", user},
                               {"p_from", "2026-03-02T00:00:00Z"},
                               {"p_to", "2026-03-03T00:00:00Z"},
                               {"p_open_until", now.toIso8601String()}}));
    // No expected minutes are written down: the test demands that both calculations agree. The odd
    // seconds in the punches, such as 16:45:30 and 11:00:59, bring out a difference in how they
    // round to whole minutes.
    EXPECT_EQ(backend.get<std::int64_t>(), app);
  }
}

}  // namespace
}  // namespace app
