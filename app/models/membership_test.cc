// Membership records read from rows, their labels, due days and renewal-day arithmetic.
#include "app/models/membership.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace app {
namespace {

using base::DateTime;
using base::Json;

// The years differ on purpose: 2027 is a common year and 2028 a leap year. The 31st of February is
// three days past the 28th, giving 3 March, but two past the 29th, giving 2 March.
TEST(MembershipTest, NextRenewalDayRollsPastTheEndOfTheMonth) {
  const auto M = BillingInterval::monthly;
  const auto Y = BillingInterval::yearly;
  const struct {
    BillingInterval interval;
    DateTime from;
    const char* next;
  } cases[] = {
      {M, DateTime::local(2027, 1, 31, 15, 30), "2027-03-03"},
      {M, DateTime::local(2028, 1, 31), "2028-03-02"},
      {M, DateTime::local(2027, 1, 29), "2027-03-01"},
      {M, DateTime::local(2028, 1, 29), "2028-02-29"},
      {M, DateTime::local(2027, 3, 31), "2027-05-01"},
      {M, DateTime::local(2027, 12, 31, 23, 59), "2028-01-31"},
      {M, DateTime::local(2027, 3, 3), "2027-04-03"},
      {Y, DateTime::local(2028, 2, 29), "2029-03-01"},
      {Y, DateTime::local(2027, 6, 15), "2028-06-15"},
  };
  for (const auto& c : cases) {
    const DateTime next = BillingIntervalX::next(c.interval, c.from);
    EXPECT_EQ(membershipDate(next), c.next) << c.from.toIso8601String();
    // Neither part can be negative, so a zero sum means both are zero; starts such as 15:30 show
    // that the time of day is dropped.
    EXPECT_EQ(next.hour() + next.minute(), 0);
  }
}

// The id arrives once as the float 4.0, which is accepted, and once as the text "4", which makes
// fromRow throw.
TEST(MembershipTest, RowsReadWithTheirFallbacks) {
  const MembershipPlan bare = MembershipPlan::fromRow({{"id", 4.0}});
  EXPECT_EQ(bare.id, 4);
  EXPECT_EQ(bare.name, "Plan");
  EXPECT_EQ(bare.billingInterval, BillingInterval::monthly);
  EXPECT_TRUE(bare.isActive);
  EXPECT_FALSE(bare.description);
  // "Yearly" is here because the comparison is case-sensitive.
  for (const Json& interval : {Json("Yearly"), Json("weekly"), Json(nullptr)})
    EXPECT_EQ(BillingIntervalX::fromWire(interval), BillingInterval::monthly) << interval;
  EXPECT_EQ(BillingIntervalX::fromWire("yearly"), BillingInterval::yearly);
  EXPECT_THROW(MembershipPlan::fromRow({{"id", "4"}}), std::invalid_argument);

  // The row mixes a null plan, a start day with no numbers in it and no status at all. The first
  // two must stay empty, while the status falls back to "active".
  const ClientMembership m = ClientMembership::fromRow(
      {{"id", 9}, {"client_id", 3.0}, {"plan_id", nullptr}, {"renews_on", "2027-03-03"},
       {"started_on", "soon"}, {"price_cents", 2500}, {"billing_interval", "yearly"}});
  EXPECT_EQ(m.clientId, 3);
  EXPECT_FALSE(m.planId);
  EXPECT_EQ(m.status, "active");
  EXPECT_FALSE(m.startedOn);
  ASSERT_TRUE(m.renewsOn);
  EXPECT_EQ(*m.renewsOn, DateTime::local(2027, 3, 3));
  EXPECT_EQ(m.billingInterval, BillingInterval::yearly);
}

TEST(MembershipTest, PriceLabelsMoneyAndTypedDollars) {
  // The zero price must print as "$0", as it has no odd cents.
  const struct {
    std::int64_t cents;
    BillingInterval interval;
    const char* label;
  } labels[] = {{2500, BillingInterval::monthly, "$25/mo"},
                {2550, BillingInterval::yearly, "$25.50/yr"},
                {0, BillingInterval::monthly, "$0/mo"},
                {1999, BillingInterval::yearly, "$19.99/yr"}};
  for (const auto& c : labels) {
    MembershipPlan plan;
    plan.priceCents = c.cents;
    plan.billingInterval = c.interval;
    EXPECT_EQ(plan.priceLabel(), c.label);
  }
  // The third decimals pin the rounding: 19.995 goes up to 2000 cents and -0.005 down to -1, both
  // away from zero.
  const struct {
    const char* typed;
    std::int64_t cents;
  } typed[] = {{" 25.5 ", 2550}, {"19.995", 2000}, {"-0.005", -1}, {"abc", 0}, {"", 0},
               {"12", 1200}};
  for (const auto& c : typed) EXPECT_EQ(typedDollarsToCents(c.typed), c.cents) << c.typed;
}

TEST(MembershipTest, DueFromMidnightOfTheRenewalDay) {
  // A fixed moment is passed in place of the default argument, so the result doesn't depend on the
  // clock. Nine in the morning is past the midnight of the 10th but short of that of the 11th.
  const DateTime now = DateTime::local(2027, 5, 10, 9, 0);
  ClientMembership m;
  // A fresh membership has no renewal day.
  EXPECT_FALSE(m.isDueByDate(now));
  m.renewsOn = DateTime::local(2027, 5, 10);
  EXPECT_TRUE(m.isDueByDate(now));
  m.renewsOn = DateTime::local(2027, 5, 11);
  EXPECT_FALSE(m.isDueByDate(now));
  // A paused membership is still due by date; callers that want active ones must check isActive
  // too.
  m.status = "paused";
  m.renewsOn = DateTime::local(2027, 5, 1);
  EXPECT_TRUE(m.isDueByDate(now));
}

}  // namespace
}  // namespace app
