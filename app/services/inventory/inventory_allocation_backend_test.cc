// Allocations against the local backend: which jobs and sales-order lines are reserved and for
// how much, a rebuild replacing the reservations of its own kind only and leaving no row behind
// for those it replaced, and two rebuilds at once reserving each line once.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/services/inventory/inventory_allocation_service.h"
#include "app/services/inventory/stock_reports_fixture.h"

namespace app {
namespace {

using supabase::testing::wait;

class AllocationTest : public testing::StockReportsFixture {
 protected:
  static InventoryAllocationService& allocations() {
    return InventoryAllocationService::instance();
  }
  // An empty `required` is stored as a null date, which open() then shows as "-".
  std::int64_t salesOrder(const std::string& org, const std::string& status,
                          const std::string& required = "") {
    return insertId(
        "insert into public.sales_orders (organization_id, status, required_date) values ($1, $2, "
        "nullif($3, '')::date)",
        {org, status, required});
  }
  // A `part` of 0 stores null, giving a line without a part; the text is compared with '0' before
  // the cast to bigint.
  std::int64_t salesLine(const std::string& org, std::int64_t order, std::int64_t part,
                         const std::string& quantity, const std::string& shipped) {
    return insertId(
        "insert into public.sales_order_items (organization_id, sales_order_id, part_id, "
        "quantity, shipped_qty) values ($1, $2::bigint, nullif($3, '0')::bigint, $4::float8, "
        "$5::float8)",
        {org, s(order), s(part), quantity, shipped});
  }
  // "part quantity source need-by notes" of the open allocations as listOpen gives them.
  std::vector<std::string> open() {
    std::vector<std::string> out;
    const auto listed = wait(allocations().listOpen());
    for (const auto& a : listed) {
      std::string needBy = "-";
      // The first ten characters of the ISO text are the date, so the time of day plays no part in
      // the comparisons.
      if (a.needBy) needBy = a.needBy->toIso8601String().substr(0, 10);
      std::ostringstream line;
      // Default stream formatting drops trailing zeros, so a quantity of 2.0 reads "x2" and 1.5
      // reads "x1.5".
      line << a.partId << " x" << a.quantity << " " << a.sourceType.value_or("?") << ":"
           << a.sourceId.value_or(0) << " " << needBy << " " << a.notes.value_or("-");
      out.push_back(line.str());
    }
    return out;
  }
  // Covers rows of every status, unlike open(), so leftovers that are no longer open show up too.
  // With no rows string_agg yields null, which the sales-order test expects to read as "-".
  std::string statuses(const std::string& source) {
    return one(
        "select string_agg(status, ',' order by id) as v from public.inventory_allocations where "
        "organization_id = $1::uuid and source_type = $2",
        {ours(), source});
  }
};

TEST_F(AllocationTest, JobRebuildReservesTheLinesOfOpenJobsAndReplacesTheOldOnes) {
  const auto p = catalogPart(ours(), "P", "0");
  // Half an hour before midnight UTC: the expected need-by of 2026-12-20 would become the 21st if
  // the time were shifted to a zone ahead of UTC.
  const auto dated = job(ours(), "scheduled", "", "2026-12-20T23:30:00Z");
  jobLine(ours(), dated, p, "2");
  // Neither a zero nor a blank quantity may produce a reservation, so of this job's three lines
  // only the one for 2 counts.
  jobLine(ours(), dated, p, "0");
  jobLine(ours(), dated, p, "");
  const auto undated = job(ours(), "in_progress");
  jobLine(ours(), undated, p, "1.5");
  // Status is matched exactly, capitals included: "Scheduled" isn't "scheduled". The quantity of 9
  // would stand out in the list if one of these jobs got through.
  for (const char* notOpen : {"Scheduled", "In Progress", "done", ""})
    jobLine(ours(), job(ours(), notOpen), p, "9");
  jobLine(theirs_, job(theirs_, "scheduled"), catalogPart(theirs_, "T", "0"), "9");
  // Left by earlier rebuilds, open and cancelled, and a sales-order reservation that a job
  // rebuild leaves alone.
  wait(allocations().allocate(p, 4, "job", dated));
  sql("insert into public.inventory_allocations (organization_id, part_id, quantity, source_type, "
      "source_id, status) values ($1, $2::bigint, 4, 'job', $3::bigint, 'cancelled')",
      {ours(), s(p), s(dated)});
  wait(allocations().allocate(p, 3, "sales_order", 77, base::DateTime::utc(2026, 12, 1)));

  EXPECT_EQ(wait(allocations().syncFromOpenJobs()), 2);
  const std::string d = s(dated), u = s(undated), ps = s(p);
  // Order matters in this comparison: the later need-by date comes first, 12-20 before 12-01, and
  // the undated reservation comes last.
  EXPECT_EQ(open(), (std::vector<std::string>{
                        ps + " x2 job:" + d + " 2026-12-20 Job #" + d + " material",
                        ps + " x3 sales_order:77 2026-12-01 -",
                        ps + " x1.5 job:" + u + " - Job #" + u + " material",
                    }));
  // Exactly two job rows remain, so the rebuild deleted both the open reservation for 4 and the
  // cancelled one; a row merely marked cancelled would appear here.
  EXPECT_EQ(statuses("job"), "open,open");
  // Totals run across both kinds of source: 2 + 1.5 from the jobs and 3 from the sales order make
  // 6.5.
  EXPECT_EQ(wait(allocations().openQtyByPart()), (std::map<std::int64_t, double>{{p, 6.5}}));

  // Again: the same reservations, made afresh, and no more rows than one rebuild leaves.
  const auto once = open();
  EXPECT_EQ(wait(allocations().syncFromOpenJobs()), 2);
  EXPECT_EQ(statuses("job"), "open,open");
  EXPECT_EQ(open(), once);
}

// A line reserves its quantity less what has shipped: 10 - 4 = 6 for the first and 3 - 0 = 3 for
// the one in production.
TEST_F(AllocationTest, SalesOrderRebuildReservesTheUnshippedRest) {
  const auto p = catalogPart(ours(), "P", "0"), q = catalogPart(ours(), "Q", "0");
  const auto open1 = salesOrder(ours(), "open", "2026-12-24");
  const auto partly = salesLine(ours(), open1, p, "10", "4");
  // Nothing is left to reserve when 10 of 10 have shipped, and 12 of 10 must not turn into a
  // reservation of -2.
  salesLine(ours(), open1, p, "10", "10");
  salesLine(ours(), open1, p, "10", "12");
  salesLine(ours(), open1, 0, "10", "0");
  const auto building = salesOrder(ours(), "in_production");
  const auto whole = salesLine(ours(), building, q, "3", "0");
  // These two orders differ from the open ones only in status: one has shipped, the other is
  // spelled with a capital.
  salesLine(ours(), salesOrder(ours(), "shipped"), p, "5", "0");
  salesLine(ours(), salesOrder(ours(), "Open"), p, "5", "0");
  salesLine(theirs_, salesOrder(theirs_, "open"), catalogPart(theirs_, "T", "0"), "5", "0");

  EXPECT_EQ(wait(allocations().syncFromOpenSalesOrders()), 2);
  const std::string o1 = s(open1), b = s(building);
  EXPECT_EQ(open(),
            (std::vector<std::string>{
                s(p) + " x6 sales_order:" + o1 + " 2026-12-24 SO #" + o1 + " line " + s(partly),
                s(q) + " x3 sales_order:" + b + " - SO #" + b + " line " + s(whole),
            }));

  // Once no order is open, a rebuild removes them all and makes none; job reservations stay.
  wait(allocations().allocate(p, 1, "job", 5));
  sql("update public.sales_orders set status = 'shipped' where organization_id = $1::uuid",
      {ours()});
  EXPECT_EQ(wait(allocations().syncFromOpenSalesOrders()), 0);
  EXPECT_EQ(statuses("sales_order"), "-");
  // The one reservation left is the job's, made just before the orders were closed.
  EXPECT_EQ(open().size(), 1u);
}

TEST_F(AllocationTest, TwoRebuildsAtOnceReserveEachLineOnce) {
  const auto p = catalogPart(ours(), "P", "0");
  for (int i = 0; i < 20; ++i) jobLine(ours(), job(ours(), "open"), p, "1");
  // Both rebuilds are started before either is waited for, so they can overlap. Waiting for the
  // first before starting the second would run them in turn and prove nothing about concurrency.
  auto first = allocations().syncFromOpenJobs();
  auto second = allocations().syncFromOpenJobs();
  EXPECT_EQ(wait(std::move(first)), 20);
  EXPECT_EQ(wait(std::move(second)), 20);
  // Each rebuild reports its own 20 reservations, yet the total is 20 and not 40, so whichever ran
  // later replaced the other's rows instead of adding to them.
  EXPECT_EQ(wait(allocations().openQtyByPart()), (std::map<std::int64_t, double>{{p, 20}}));
}

TEST_F(AllocationTest, WithoutAnOrganizationNothingIsReservedOrRead) {
  const auto p = catalogPart(ours(), "P", "0");
  // An open job with a line to reserve exists, so the zero from the job rebuild comes from the
  // missing organization and not from a lack of work.
  jobLine(ours(), job(ours(), "open"), p, "1");
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(allocations().syncFromOpenJobs()), 0);
  EXPECT_EQ(wait(allocations().syncFromOpenSalesOrders()), 0);
  EXPECT_TRUE(wait(allocations().listOpen()).empty());
  // Unlike the rebuilds and the listing, which return 0 or an empty list, allocate must fail with
  // an exception. ADD_FAILURE records the miss without leaving the test, so the row count below is
  // still checked.
  try {
    wait(allocations().allocate(p, 1, "job", 1));
    ADD_FAILURE() << "allocated without an organization";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Organization required");
  }
  // Read straight from the table, because listOpen is empty without an organization whatever the
  // table holds.
  EXPECT_EQ(one("select count(*)::text as v from public.inventory_allocations where "
                "organization_id = $1::uuid",
                {ours()}),
            "0");
}

}  // namespace
}  // namespace app
