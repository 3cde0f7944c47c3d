// Commission arithmetic, the rate and month texts, rows read with their defaults, and a month's
// payout totals.
#include "app/services/commissions/commission_service.h"

#include <gtest/gtest.h>

#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

using Basis = CommissionBasis;

TEST(CommissionMath, AmountCentsByBasisRateAndHalvesAwayFromZero) {
  // The rate's unit depends on the basis: dollars for a flat plan, percent for the other two. The
  // result is in cents, so a flat 25.5 gives 2550, while 8 % of 12345 gives 987.6 and rounds to
  // 988. A zero or negative rate or percentage basis gives 0, never a negative commission.
  struct Case {
    Basis basis;
    std::int64_t basisCents;
    double rate;
    std::int64_t want;
  } cases[] = {
      {Basis::flatPerJob, 0, 25.5, 2550},
      {Basis::flatPerJob, 99999, 40, 4000},  // the basis does not count
      {Basis::flatPerJob, 0, 0.005, 1},
      {Basis::percentRevenue, 12345, 8, 988},  // 987.6
      {Basis::percentGrossProfit, 12345, 8, 988},
      {Basis::percentRevenue, 50, 1, 1},     // 0.5 rounds up
      {Basis::percentRevenue, 150, 1, 2},    // 1.5
      {Basis::percentRevenue, 125, 2, 3},    // 2.5
      {Basis::percentRevenue, 110, 1.1, 1},  // 1.21
      {Basis::percentRevenue, 0, 8, 0},
      {Basis::percentRevenue, -500, 8, 0},
      {Basis::percentRevenue, 12345, 0, 0},
      {Basis::flatPerJob, 0, -5, 0},
      {Basis::percentRevenue, 12345, -8, 0},
  };
  // The message names the basis, amount and rate, because a failure inside the loop would
  // otherwise not tell which case it was.
  for (const auto& c : cases)
    EXPECT_EQ(CommissionMath::amountCents(c.basis, c.basisCents, c.rate), c.want)
        << CommissionBasisX::wire(c.basis) << " " << c.basisCents << " at " << c.rate;
}

// Half a cent rounds up, so 0.005 becomes 1, while 12.344 is 1234.4 cents and becomes 1234. The
// whole text has to be a number: a leading "$" or a trailing "%" makes it 0, not 12 or 8.
TEST(CommissionMath, TypedDollarsAndRatesAreTrimmedAndUnreadableTextIsZero) {
  EXPECT_EQ(centsFromDollarText(" 123.45 "), 12345);
  EXPECT_EQ(centsFromDollarText("0.005"), 1);
  EXPECT_EQ(centsFromDollarText("12.344"), 1234);
  EXPECT_EQ(centsFromDollarText(""), 0);
  EXPECT_EQ(centsFromDollarText("twelve"), 0);
  EXPECT_EQ(centsFromDollarText("$12"), 0);
  EXPECT_DOUBLE_EQ(numberFromText(" 7.5"), 7.5);
  EXPECT_DOUBLE_EQ(numberFromText("8%"), 0);
}

// Whole rates are shown without decimals and others with exactly two, so 7.5 becomes "7.50" and
// 0.333 becomes "0.33". The basis decides whether a percent sign or a dollar amount per job is put
// around the number.
TEST(CommissionPlan, RateTextsAndBasisLabels) {
  EXPECT_EQ(CommissionPlan::_trim(8), "8");
  EXPECT_EQ(CommissionPlan::_trim(7.5), "7.50");
  EXPECT_EQ(CommissionPlan::_trim(0.333), "0.33");
  EXPECT_EQ(CommissionPlan::_trim(0), "0");
  EXPECT_EQ((CommissionPlan{.basis = Basis::percentRevenue, .rate = 8}).rateText(), "8%");
  EXPECT_EQ((CommissionPlan{.basis = Basis::flatPerJob, .rate = 50}).rateText(), "$50 / job");
  EXPECT_STREQ(CommissionBasisX::label(Basis::percentRevenue), "% of revenue");
  EXPECT_STREQ(CommissionBasisX::label(Basis::percentGrossProfit), "% of gross profit");
  EXPECT_STREQ(CommissionBasisX::label(Basis::flatPerJob), "Flat per job");
}

TEST(CommissionPlan, RowsReadWithTheirDefaults) {
  // Only the id is required. The other fields fall back to values that can be shown, with the plan
  // active and its rate 0.
  const CommissionPlan bare = CommissionPlan::fromRow({{"id", 3}});
  EXPECT_EQ(bare.name, "Plan");
  EXPECT_EQ(bare.basis, Basis::percentRevenue);
  EXPECT_EQ(bare.rate, 0);
  EXPECT_TRUE(bare.isActive);
  // The stored basis is matched exactly, including case. Anything else, such as an unknown word,
  // null or a number, reads as a percentage of revenue and does not throw.
  struct Case {
    base::Json basis;
    Basis want;
  } cases[] = {{"percent_gross_profit", Basis::percentGrossProfit},
               {"flat_per_job", Basis::flatPerJob},
               {"percent_revenue", Basis::percentRevenue},
               {"FLAT_PER_JOB", Basis::percentRevenue},
               {"spiff", Basis::percentRevenue},
               {nullptr, Basis::percentRevenue},
               {4, Basis::percentRevenue}};
  for (const auto& c : cases)
    EXPECT_EQ(CommissionPlan::fromRow({{"id", 1}, {"basis", c.basis}}).basis, c.want) << c.basis;
  // An id that arrives as 9.0 is accepted as 9, since JSON does not tell whole numbers from
  // decimals.
  const CommissionPlan full = CommissionPlan::fromRow({{"id", 9.0},
                                                       {"name", "Spiff"},
                                                       {"rate", 40},
                                                       {"is_active", false},
                                                       {"basis", "flat_per_job"}});
  EXPECT_EQ(full.id, 9);
  EXPECT_EQ(full.name, "Spiff");
  EXPECT_EQ(full.rate, 40);
  EXPECT_FALSE(full.isActive);
  // A row without a numeric id is the one thing that throws: an edit or delete could not name its
  // plan. The text "7" is not converted.
  EXPECT_THROW(CommissionPlan::fromRow({{"name", "no id"}}), std::invalid_argument);
  EXPECT_THROW(CommissionPlan::fromRow({{"id", "7"}}), std::invalid_argument);
}

TEST(CommissionEntry, RowsReadWithTheirDefaultsAndTheirMonth) {
  // A zone behind UTC is chosen on purpose. If "2026-03-01" were read as midnight UTC, it would be
  // 28 February here and the entry would land in the wrong month.
  base::testing::ScopedTimeZone zone("America/Los_Angeles");
  // The current time is passed in, so the fallback month does not depend on the day the test runs.
  const base::DateTime now = base::DateTime::local(2026, 5, 20, 15);
  const CommissionEntry bare = CommissionEntry::fromRow({{"id", 1}}, now);
  EXPECT_EQ(bare.userId, "");
  EXPECT_EQ(bare.amountCents, 0);
  EXPECT_EQ(bare.status, "pending");
  EXPECT_TRUE(bare.isPending());
  EXPECT_FALSE(bare.basisCents);
  EXPECT_FALSE(bare.rate);
  EXPECT_EQ(bare.periodMonth, base::DateTime::local(2026, 5, 1)) << "a missing month is this one";
  // A month that cannot be read is treated like a missing one and becomes the month of now.
  EXPECT_EQ(CommissionEntry::fromRow({{"id", 1}, {"period_month", "soon"}}, now).periodMonth,
            base::DateTime::local(2026, 5, 1));
  // Fractions are chosen so that rounding would show: 2.9 must give 2 and 988.7 must give 988,
  // where rounding would give 3 and 989.
  const CommissionEntry e = CommissionEntry::fromRow({{"id", 2.9},
                                                      {"user_id", "u-1"},
                                                      {"amount_cents", 988.7},
                                                      {"basis_cents", 12345},
                                                      {"rate", 8},
                                                      {"status", "approved"},
                                                      {"period_month", "2026-03-01"},
                                                      {"plan_id", 4}},
                                                     now);
  EXPECT_EQ(e.id, 2);
  EXPECT_EQ(e.amountCents, 988) << "integers by truncation";
  EXPECT_EQ(e.basisCents, 12345);
  EXPECT_FALSE(e.isPending());
  EXPECT_EQ(e.planId, 4);
  EXPECT_EQ(e.periodMonth, base::DateTime::local(2026, 3, 1)) << "the calendar day, in any zone";
}

TEST(CommissionService, MonthKeysAndTheirWireForm) {
  // A zone ahead of UTC, the opposite of the one used for entries, so that an instant early on the
  // first of a month still has last month's date in UTC.
  base::testing::ScopedTimeZone zone("Pacific/Auckland");
  // The last minute of the year must stay in December; the day and the time are dropped, and
  // nothing is rounded up.
  EXPECT_EQ(CommissionService::monthKey(base::DateTime::local(2026, 12, 31, 23, 59)),
            base::DateTime::local(2026, 12, 1));
  EXPECT_EQ(CommissionService::monthKey(base::DateTime::local(2026, 12, 1)),
            base::DateTime::local(2026, 12, 1));
  EXPECT_EQ(CommissionService::_monthWire(base::DateTime::local(2026, 3, 17)), "2026-03-01");
  // The year is written without leading zeros, so 987 has three digits, while month and day have
  // two.
  EXPECT_EQ(CommissionService::_monthWire(base::DateTime::local(987, 11, 2)), "987-11-01");
  // A UTC instant counts in the local month it falls in: 1 March 00:30 here is February in UTC.
  EXPECT_EQ(CommissionService::_monthWire(base::DateTime::local(2026, 3, 1, 0, 30).toUtc()),
            "2026-03-01");
}

TEST(CommissionService, PayoutsTotalEachTechnicianInFirstSeenOrderHighestOwedFirst) {
  // Sets only the three fields that payouts are totalled from; the rest keep their defaults.
  auto entry = [](const char* user, std::int64_t cents, const char* status) {
    return CommissionEntry{.userId = user, .amountCents = cents, .status = status};
  };
  // Ann is owed 1000 pending plus 250 approved, 1250 in all, and Bo 700. Bo's 5000 are already
  // paid and do not lift him. Di comes last in the input but leads with 1950. Cy's "void" and
  // "Pending" count in no column, as statuses match exactly, yet Cy still gets a row of zeros.
  const std::vector<CommissionEntry> entries{
      entry("ann", 1000, "pending"), entry("bo", 5000, "paid"),   entry("ann", 250, "approved"),
      entry("cy", 300, "void"),      entry("bo", 700, "pending"), entry("ann", 100, "paid"),
      entry("di", 1950, "approved"), entry("cy", 1, "Pending")};
  EXPECT_EQ(
      CommissionService::payouts(entries),
      (std::vector<CommissionPayout>{
          {"di", 0, 1950, 0}, {"ann", 1000, 250, 100}, {"bo", 700, 0, 5000}, {"cy", 0, 0, 0}}));
  EXPECT_TRUE(CommissionService::payouts({}).empty());
}

}  // namespace
}  // namespace app
