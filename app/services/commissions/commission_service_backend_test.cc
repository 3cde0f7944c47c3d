// Commission plans and entries on the local backend: plans saved, edited and deleted by an owner
// with entries keeping their amounts, the payout run from pending to approved to paid with its
// time, and what a member or another organization's plan id is refused.
#include "app/services/commissions/commission_service.h"

#include <gtest/gtest.h>

#include <string>

#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using supabase::testing::wait;

// The fixture signs in as the owner of org_ and asks the base for a second organization, which the
// tests reach as otherOrg_. Tests act through the service and then read the tables with value(),
// so a check does not rest on the service's own reading alone.
class CommissionBackendTest : public testing::OwnerBackendTest {
 protected:
  CommissionBackendTest() : OwnerBackendTest({.tag = "commission", .otherOrganization = true}) {}

  CommissionService& commissions() { return CommissionService::instance(); }
  // A day in mid-month on purpose: entries are filed under the first of the month, so the SQL
  // checks look for 2026-03-01 while the calls pass the 14th.
  const base::DateTime march_ = base::DateTime::local(2026, 3, 14);

  // Saves an active plan and rebuilds it locally from the arguments. The returned name is the text
  // as passed, not as stored, and the id is 0 when the save gave none. That failure is recorded
  // without stopping the test.
  CommissionPlan plan(const std::string& name, CommissionBasis basis, double rate) {
    const auto id = wait(commissions().upsertPlan(std::nullopt, name, basis, rate, true));
    EXPECT_TRUE(id);
    return {.id = id.value_or(0), .name = name, .basis = basis, .rate = rate};
  }
  // Turns a database refusal into "code message", or "none" when the call went through. The
  // callable has to wait for its future itself, because the exception must surface inside the try.
  // Exceptions of other types pass through and fail the test.
  template <typename F>
  std::string refusal(F&& f) {
    try {
      f();
    } catch (const supabase::PostgrestException& e) {
      return e.code() + " " + e.message();
    }
    return "none";
  }
};

TEST_F(CommissionBackendTest, PlansAreSavedEditedAndDeletedWhileEntriesKeepTheirAmounts) {
  const CommissionPlan standard = plan("  Standard ", CommissionBasis::percentRevenue, 8);
  const CommissionPlan spiff = plan("Spiff", CommissionBasis::flatPerJob, 40);
  auto plans = wait(commissions().listPlans());
  ASSERT_EQ(plans.size(), 2u);
  // Descending order puts "Standard" before "Spiff", since t comes after p. The later uses of
  // plans[0] depend on this order.
  EXPECT_EQ(plans[0].name, "Standard") << "trimmed, and names run Z to A";
  EXPECT_EQ(plans[1].name, "Spiff");
  EXPECT_EQ(plans[1].basis, CommissionBasis::flatPerJob);

  // Passing an id edits that plan and returns the same id. The list of two that follows shows that
  // no third plan was added.
  EXPECT_EQ(wait(commissions().upsertPlan(standard.id, "Standard",
                                          CommissionBasis::percentGrossProfit, 7.5, false)),
            standard.id);
  plans = wait(commissions().listPlans());
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[0].basis, CommissionBasis::percentGrossProfit);
  EXPECT_EQ(plans[0].rate, 7.5);
  EXPECT_FALSE(plans[0].isActive);

  // The basis of 123456 is passed to a flat plan to show that it is ignored: the amount is the
  // rate of 40 dollars, 4000 cents, and the basis is stored as 0.
  wait(commissions().addEntry(ownerId_, spiff, 123456, march_));
  // Uses the plan as read back, because standard still holds the old 8 %. At 7.5 %, 12345 cents
  // give 925.875, rounded to 926; the old rate would give 988.
  wait(commissions().addEntry(ownerId_, plans[0], 12345, march_));
  // Deleted only after its entry exists. The entry must survive with its amount while its plan id
  // becomes null.
  wait(commissions().deletePlan(spiff.id));
  ASSERT_EQ(wait(commissions().listPlans()).size(), 1u);
  const auto entries = wait(commissions().listEntries(march_));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].amountCents, 926) << "newest first: 7.5 % of $123.45";
  EXPECT_EQ(entries[0].basisCents, 12345);
  EXPECT_EQ(entries[1].amountCents, 4000) << "the deleted plan's entry keeps its amount";
  EXPECT_EQ(entries[1].basisCents, 0) << "a flat plan stores no basis";
  EXPECT_EQ(entries[1].planId, std::nullopt);
  EXPECT_EQ(entries[1].status, "pending");
  // The listed entry is not asked who created it; the column is read from the table and must name
  // the signed-in owner.
  EXPECT_EQ(value("select created_by::text from public.commission_entries where id = $1::bigint",
                  {std::to_string(entries[1].id)}),
            ownerId_);
}

TEST_F(CommissionBackendTest, ThePayoutRunMovesTheMonthFromPendingToApprovedToPaid) {
  const CommissionPlan standard = plan("Standard", CommissionBasis::percentRevenue, 10);
  // At 10 % the two March entries come to 1000 and 500 cents, which is the 1500 that moves from
  // one payout column to the next below.
  wait(commissions().addEntry(ownerId_, standard, 10000, march_));
  wait(commissions().addEntry(ownerId_, standard, 5000, march_));
  // An April entry as a control: a status change that ignored the month would move it too.
  wait(commissions().addEntry(ownerId_, standard, 7000, base::DateTime::local(2026, 4, 2)));
  // One text per month, with status, reviewed and paid flags for each entry in id order.
  // "approved:true:false" therefore means reviewed but with no paid time yet, and a single
  // comparison covers all three columns for both entries.
  const std::string row =
      "select string_agg(status || ':' || (reviewed_by is not null)::text || ':' || "
      "(paid_at is not null)::text, ',' order by id) from public.commission_entries "
      "where organization_id = $1::uuid and period_month = $2::date";

  wait(commissions().setStatusForPeriod(march_, "pending", "approved"));
  EXPECT_EQ(value(row, {org_, "2026-03-01"}), "approved:true:false,approved:true:false");
  EXPECT_EQ(value(row, {org_, "2026-04-01"}), "pending:false:false") << "other months stay";
  auto payouts = CommissionService::payouts(wait(commissions().listEntries(march_)));
  ASSERT_EQ(payouts.size(), 1u);
  // The numbers after the user are the pending, approved and paid cents. Both entries belong to
  // one technician, so they fold into one payout.
  EXPECT_EQ(payouts[0], (CommissionPayout{ownerId_, 0, 1500, 0}));

  wait(commissions().setStatusForPeriod(march_, "approved", "paid"));
  EXPECT_EQ(value(row, {org_, "2026-03-01"}), "paid:true:true,paid:true:true");
  payouts = CommissionService::payouts(wait(commissions().listEntries(march_)));
  EXPECT_EQ(payouts[0], (CommissionPayout{ownerId_, 0, 0, 1500}));
  // Paid cents are not owed, so nothing is left once the whole month is paid.
  EXPECT_EQ(payouts[0].owedCents(), 0);

  // P0001 is the code PostgreSQL gives to an exception raised by a database function, so this rule
  // is kept by the database and not just by the service.
  EXPECT_EQ(refusal([&] { wait(commissions().setStatusForPeriod(march_, "paid", "pending")); }),
            "P0001 Paid commission stays paid.");
}

using CommissionRowCapTest = testing::RowCapped<CommissionBackendTest>;

TEST_F(CommissionRowCapTest, PayoutsCountEveryEntryOfTheMonthPastTheRowCap) {
  // The count comes from the row-cap fixture. It has to exceed the number of rows one answer may
  // hold, or the test would pass without any paging.
  const int count = pastCap();
  // A flat 10 dollars makes each entry 1000 cents, so the expected total is simply 1000 times the
  // count and a lost row shows as a missing 1000.
  const CommissionPlan spiff = plan("Spiff", CommissionBasis::flatPerJob, 10);
  for (int i = 0; i < count; ++i) wait(commissions().addEntry(ownerId_, spiff, 0, march_));
  EXPECT_EQ(wait(commissions().listEntries(march_)).size(), static_cast<std::size_t>(count));
  auto payouts = CommissionService::payouts(wait(commissions().listEntries(march_)));
  ASSERT_EQ(payouts.size(), 1u);
  EXPECT_EQ(payouts[0], (CommissionPayout{ownerId_, 1000 * count, 0, 0}));
  // The bulk change moves all of them; the payout shows all of them moved.
  wait(commissions().setStatusForPeriod(march_, "pending", "approved"));
  // Had the change reached only some of the rows, the total would now be split between the pending
  // and approved columns.
  payouts = CommissionService::payouts(wait(commissions().listEntries(march_)));
  ASSERT_EQ(payouts.size(), 1u);
  EXPECT_EQ(payouts[0], (CommissionPayout{ownerId_, 0, 1000 * count, 0}));
}

TEST_F(CommissionBackendTest, MembersRecordPendingCommissionButChangeNoPlanOrStatus) {
  // The plan must be saved before signInMember, while the owner is still signed in; a member's
  // upsert is refused, as checked below.
  const CommissionPlan standard = plan("Standard", CommissionBasis::percentRevenue, 10);
  signInMember("commission-member");
  EXPECT_EQ(wait(commissions().listPlans()).size(), 1u) << "members read the plans";
  // The entry is for the member's own user id. Recording it is allowed, and it starts as pending.
  wait(commissions().addEntry(AuthService::instance().currentUser()->id, standard, 2000, march_));
  ASSERT_EQ(wait(commissions().listEntries(march_)).size(), 1u);

  // 42501 is PostgreSQL's code for insufficient privilege. The text is compared as a prefix:
  // rfind(refused, 0) gives 0 only when the refusal starts with it, so "none" or another message
  // fails and a longer message passes.
  const std::string refused = "42501 Only owners and admins can change commission";
  EXPECT_EQ(refusal([&] {
              wait(commissions().upsertPlan(std::nullopt, "Mine", CommissionBasis::flatPerJob, 500,
                                            true));
            }).rfind(refused, 0),
            0u);
  // Editing an existing plan is tried apart from creating one, since an insert and an update can
  // be governed by different database rules.
  EXPECT_EQ(refusal([&] {
              wait(commissions().upsertPlan(standard.id, "Standard", CommissionBasis::flatPerJob,
                                            500, true));
            }).rfind(refused, 0),
            0u);
  EXPECT_EQ(refusal([&] { wait(commissions().deletePlan(standard.id)); }).rfind(refused, 0), 0u);
  EXPECT_EQ(refusal([&] {
              wait(commissions().setStatusForPeriod(march_, "pending", "approved"));
            }).rfind(refused, 0),
            0u);
  // This insert skips the service and writes to the table through the client, so the refusal has
  // to come from the database. The member may add an entry, but not one that starts as approved.
  EXPECT_EQ(refusal([&] {
              wait(SupaLoom::client()
                       ->from("commission_entries")
                       .insert({{"organization_id", org_},
                                {"user_id", AuthService::instance().currentUser()->id},
                                {"amount_cents", 100000},
                                {"status", "approved"},
                                {"period_month", "2026-03-01"}})
                       .execute());
            }).rfind(refused, 0),
            0u)
      << "a forged approved entry";
  // A single "pending" shows two things at once: the direct insert left no second row, and the
  // bulk approval did not touch the first.
  EXPECT_EQ(value("select string_agg(status, ',') from public.commission_entries "
                  "where organization_id = $1::uuid",
                  {org_}),
            "pending");
  // The rate is still 10, so neither the edit to 500 nor the delete took effect.
  EXPECT_EQ(value("select rate::text from public.commission_plans where id = $1::bigint",
                  {std::to_string(standard.id)}),
            "10");
}

TEST_F(CommissionBackendTest, AnUpsertCarryingAnotherOrganizationsPlanIdIsRefused) {
  // Seeded with SQL, because the signed-in owner could not create a plan in the other organization
  // through the service.
  const std::string theirs = value(
      "insert into public.commission_plans (organization_id, name, rate) "
      "values ($1::uuid, 'Theirs', 5) returning id::text",
      {otherOrg_});
  // Only some database refusal is required here; its code and message are left open. The checks
  // that follow show that the row kept its values.
  EXPECT_NE(refusal([&] {
              wait(commissions().upsertPlan(std::stoll(theirs), "Taken",
                                            CommissionBasis::flatPerJob, 900, true));
            }),
            "none");
  EXPECT_EQ(value("select organization_id::text || ' ' || name || ' ' || rate::text "
                  "from public.commission_plans where id = $1::bigint",
                  {theirs}),
            otherOrg_ + " Theirs 5");
  // The owner's list stays empty as well, so the upsert did not fall back to creating a copy in
  // the owner's organization.
  EXPECT_TRUE(wait(commissions().listPlans()).empty());
  // Nor is commission recorded for someone of another organization.
  const std::string stranger = value(
      "select user_id::text from public.organization_members where organization_id = "
      "$1::uuid limit 1",
      {otherOrg_});
  const CommissionPlan mine = plan("Mine", CommissionBasis::flatPerJob, 10);
  EXPECT_EQ(refusal([&] { wait(commissions().addEntry(stranger, mine, 0, march_)); }),
            "42501 The technician is not in this organization.");
  // Nor does an entry name their plan.
  EXPECT_NE(
      refusal([&] {
        // A hand-made plan value carrying the other organization's id. The user and the
        // organization are the owner's own, so the plan id is what is left to refuse.
        wait(commissions().addEntry(ownerId_, {.id = std::stoll(theirs), .rate = 5}, 100, march_));
      }),
      "none");
}

TEST_F(CommissionBackendTest, WithoutAnOrganizationNothingIsReadOrWritten) {
  // With no current organization the service answers with empty lists and no id instead of
  // throwing, so callers need no special case for this state.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(commissions().listPlans()).empty());
  EXPECT_TRUE(wait(commissions().listEntries(march_)).empty());
  EXPECT_EQ(wait(commissions().upsertPlan(std::nullopt, "X", CommissionBasis::flatPerJob, 1, true)),
            std::nullopt);
  // No check is needed on the call itself: it must simply finish without an exception.
  wait(commissions().setStatusForPeriod(march_, "pending", "approved"));
  // Reads the organization that was current before, to show that the plan "X" was not saved there
  // after all.
  EXPECT_EQ(value("select count(*)::text from public.commission_plans where organization_id = "
                  "$1::uuid",
                  {org_}),
            "0");
}

}  // namespace
}  // namespace app
