// Membership plans and memberships on the local backend: a saved plan keeps its description,
// plans are written by owners and admins of their own organization only, an enrolment copies the
// plan, and a renewal keeps the interval it was sold with after the plan is gone.
#include <gtest/gtest.h>

#include <string>

#include "app/services/memberships/membership_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// Drives the membership service as a signed-in user and checks each step twice over where it
// matters: through what the service lists and through the stored row, read by SQL. Plans come from
// one template that a test alters before saving; an input without an id creates a plan, one with
// an id changes that plan. Tests start as the organization's owner, and one switches to a
// technician midway, after which its service calls run under that role.
class MembershipBackendTest : public testing::OwnerBackendTest {
 protected:
  MembershipBackendTest()
      : OwnerBackendTest({.tag = "members", .organization = "Members Co", .client = "Dana",
                          .otherOrganization = true}) {}

  MembershipService& service() { return MembershipService::instance(); }
  // The padded name and blank benefits are deliberate input: a save is expected to trim the name
  // to "Gold" and to store the benefits as null.
  MembershipPlanInput gold(BillingInterval interval = BillingInterval::monthly) {
    return {.name = " Gold ", .priceCents = 2500, .billingInterval = interval,
            .memberDiscountPercent = 10, .includedVisits = 2, .benefits = "  ",
            .isActive = true};
  }
  // Returns the whole row as JSON, so a test can compare a column by name and a SQL null appears
  // as a JSON null. The table name is joined into the text because an identifier cannot be a bound
  // parameter; the id is bound.
  Json row(const char* table, std::int64_t id) {
    return Json::parse(value(std::string("select to_jsonb(t)::text from public.") + table +
                                 " t where id = $1::bigint",
                             {std::to_string(id)}));
  }
  // Turns the outcome into text: the exception's message, or a marker when the future succeeds.
  // Tests that expect a refusal compare against the marker, so they do not depend on the wording
  // of the error.
  std::string failureOf(base::Future<void> f) {
    try {
      wait(std::move(f));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no failure>";
  }
};

TEST_F(MembershipBackendTest, ASavedPlanKeepsItsDescription) {
  const auto id = wait(service().upsertPlan(gold()));
  ASSERT_TRUE(id);
  Json stored = row("membership_plans", *id);
  EXPECT_EQ(stored["name"], "Gold");
  EXPECT_EQ(stored["benefits"], nullptr);
  // The template carries no description, so it is set directly in the table; a save that wrote
  // every column would blank it.
  sql("update public.membership_plans set description = 'Sold at the counter' where id = "
      "$1::bigint",
      {std::to_string(*id)});
  auto edit = gold(BillingInterval::yearly);
  edit.id = id;
  edit.priceCents = 3000;
  // Getting the same id back, with a single plan listed below, shows that the save changed the row
  // and did not add a second one.
  EXPECT_EQ(wait(service().upsertPlan(edit)), id);
  stored = row("membership_plans", *id);
  EXPECT_EQ(stored["description"], "Sold at the counter");
  EXPECT_EQ(stored["price_cents"], 3000);
  EXPECT_EQ(stored["billing_interval"], "yearly");
  const auto plans = wait(service().listPlans());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].description, "Sold at the counter");
}

TEST_F(MembershipBackendTest, PlansAreWrittenByAdminsOfTheirOwnOrganizationOnly) {
  const std::string foreign = value(
      "insert into public.membership_plans (organization_id, name, price_cents) values "
      "($1::uuid, 'Theirs', 100) returning id::text",
      {otherOrg_});
  auto stolen = gold();
  stolen.id = std::stoll(foreign);
  // The wrapping coroutine drops the returned id, as failureOf takes a future without a value. Its
  // captures stay valid because the lambda lives until the end of the full expression, and
  // failureOf waits within it.
  EXPECT_NE(failureOf([&]() -> base::Future<void> {
              co_await service().upsertPlan(stolen);
            }()),
            "<no failure>");
  EXPECT_EQ(row("membership_plans", *stolen.id)["name"], "Theirs");
  EXPECT_EQ(value("select organization_id::text from public.membership_plans where id = "
                  "$1::bigint",
                  {foreign}),
            otherOrg_);

  const auto own = wait(service().upsertPlan(gold()));
  ASSERT_TRUE(own);
  signInMember("plan-tech", "technician");
  // The table holds two plans by now; the technician sees the one of their own organization.
  EXPECT_EQ(wait(service().listPlans()).size(), 1u);
  auto edit = gold();
  edit.id = own;
  edit.priceCents = 1;
  EXPECT_NE(failureOf([&]() -> base::Future<void> {
              co_await service().upsertPlan(edit);
            }()),
            "<no failure>");
  EXPECT_EQ(row("membership_plans", *own)["price_cents"], 2500);
  // A technician still enrols customers and marks renewals.
  wait(service().enroll(client_, wait(service().listPlans())[0]));
  EXPECT_EQ(wait(service().listMemberships()).size(), 1u);
}

TEST_F(MembershipBackendTest, AnEnrolmentKeepsWhatItWasSoldWith) {
  // Sold as yearly, so that a renewal after the plan turns monthly shows which interval was used.
  const auto id = wait(service().upsertPlan(gold(BillingInterval::yearly)));
  ASSERT_TRUE(id);
  const auto plan = wait(service().listPlans())[0];
  wait(service().enroll(client_, plan));
  auto memberships = wait(service().listMemberships());
  ASSERT_EQ(memberships.size(), 1u);
  const auto today = base::DateTime::now();
  const auto& m = memberships[0];
  EXPECT_EQ(m.status, "active");
  EXPECT_EQ(m.planId, id);
  EXPECT_EQ(m.priceCents, 2500);
  EXPECT_EQ(m.memberDiscountPercent, 10);
  // Checked before the dereference below, since a membership may have no renewal day.
  ASSERT_TRUE(m.renewsOn);
  EXPECT_EQ(membershipDate(*m.renewsOn),
            membershipDate(BillingIntervalX::next(BillingInterval::yearly, today)));
  EXPECT_EQ(row("client_memberships", m.id)["created_by"], ownerId_);

  // The plan's new price and its deletion leave the membership as sold: a yearly renewal.
  auto cheaper = gold(BillingInterval::monthly);
  cheaper.id = id;
  cheaper.priceCents = 900;
  wait(service().upsertPlan(cheaper));
  wait(service().deletePlan(*id));
  EXPECT_TRUE(wait(service().listPlans()).empty());
  memberships = wait(service().listMemberships());
  ASSERT_EQ(memberships.size(), 1u);
  EXPECT_EQ(memberships[0].priceCents, 2500);
  EXPECT_FALSE(memberships[0].planId);
  wait(service().setStatus(m.id, "paused"));
  wait(service().renew(memberships[0]));
  const Json renewed = row("client_memberships", m.id);
  EXPECT_EQ(renewed["status"], "active");
  EXPECT_EQ(renewed["renews_on"],
            membershipDate(BillingIntervalX::next(BillingInterval::yearly, *m.renewsOn)));

  // Without a renewal day, one interval after today.
  sql("update public.client_memberships set renews_on = null where id = $1::bigint",
      {std::to_string(m.id)});
  // Listed afresh so that the membership handed to renew carries the cleared day; an older copy
  // would still hold the previous date.
  wait(service().renew(wait(service().listMemberships())[0]));
  EXPECT_EQ(row("client_memberships", m.id)["renews_on"],
            membershipDate(BillingIntervalX::next(BillingInterval::yearly, today)));
}

}  // namespace
}  // namespace app
