// Change savings priced from the local backend's BOMs and parts, and the change summary counted
// from its change orders and requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/engineering/engineering_change_report_service.h"
#include "app/services/testing/owner_backend_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Sends backend requests through a local proxy that records them, so a test can check how many
// reads a report costs as well as its figures.
class ChangeReportBackendTest : public testing::OwnerBackendTest {
 protected:
  ChangeReportBackendTest() : OwnerBackendTest({.tag = "ecrep", .organization = "Savings"}) {}

  std::string backendUrl() override {
    // The proxy owns the list of requests that partReads() counts, so a second call here would
    // drop that list with the old proxy.
    proxy_ = std::make_unique<testing::FaultProxy>(env_->url);
    return proxy_->url();
  }

  std::int64_t idOf(const std::string& statement, const std::vector<std::string>& params) {
    // The id comes back as text and is parsed here. A statement that returns no row throws at
    // at(0), before a test can go on with a wrong id.
    return std::stoll(sql(statement, params).at(0).at("id").get<std::string>());
  }
  std::int64_t newBom(const std::string& name) {
    return idOf(
        "insert into public.assembly_boms (organization_id, name) values ($1::uuid, $2) "
        "returning id",
        {org_, name});
  }
  // Costs are standard, cost, average, last purchase; "null" for none.
  std::int64_t newPart(const std::string& number, const std::string& standard = "null",
                       const std::string& cost = "null") {
    // The two costs are joined into the statement as SQL text, which is what lets "null" mean no
    // cost; pass plain literals such as "12.50". The organization and the number are bound.
    return idOf("insert into public.parts (organization_id, part_number, standard_cost, cost) "
                "values ($1::uuid, $2, " + standard + ", " + cost + ") returning id",
                {org_, number});
  }
  void subAssembly(std::int64_t parent, std::int64_t child, double quantity = 1) {
    wait(BuildOrderService::instance().addLine(parent, "Sub", std::nullopt, quantity,
                                               {.componentBomId = child}));
  }
  std::int64_t eco(std::optional<std::int64_t> bom) {
    return wait(EcoService::instance().createEco("Change", std::nullopt, bom)).id;
  }
  // Counts from the proxy's start, fixture traffic included, so a test takes the difference
  // between two calls.
  std::size_t partReads() const {
    return static_cast<std::size_t>(
        std::count_if(proxy_->seen().begin(), proxy_->seen().end(), [](const auto& r) {
          return r.method == "GET" && r.target.starts_with("/rest/v1/parts?");
        }));
  }

  std::unique_ptr<testing::FaultProxy> proxy_;
};

TEST_F(ChangeReportBackendTest, PricesEachLineFromTheBomAndTheCatalog) {
  auto& boms = BuildOrderService::instance();
  auto& ecos = EcoService::instance();
  const std::int64_t bom = newBom("Loader");
  const std::int64_t bolt = newPart("P-1", "12.50");
  // A standard cost of 0 is passed over for the cost of 4; P-3 below has neither and stays
  // unpriced.
  newPart("P-2", "0", "4");
  newPart("P-3");
  wait(boms.addLine(bom, "Bolt", "P-1", 3, {.partId = bolt}));
  wait(boms.addLine(bom, "Plate", "P-2", 2));
  const std::int64_t sub = newBom("Hydraulics");
  newPart("H-1", "10");
  newPart("H-2");
  wait(boms.addLine(sub, "Pump", "H-1", 2));
  // Hose has no cost, so Hydraulics is worth its pumps alone: 2 × 10 = 20.
  wait(boms.addLine(sub, "Hose", "H-2", 5));
  const std::int64_t cab = newBom("Cab");
  wait(boms.addLine(cab, "Trim", "P-3", 1));
  wait(boms.addLine(bom, "Hydraulics", "HYD", 1, {.componentBomId = sub}));
  wait(boms.addLine(bom, "Cab", "CAB", 1, {.componentBomId = cab}));

  const std::int64_t first = eco(bom);
  // Sequences fall from 60 to 10 as the lines are added, while the expected list keeps the order
  // of adding.
  wait(ecos.addLine("remove", first, std::nullopt, std::nullopt, {.partId = bolt, .sequence = 60}));
  wait(ecos.addLine("change_qty", first, "P-2", 5, {.sequence = 50}));
  wait(ecos.addLine("add", first, "P-3", std::nullopt, {.sequence = 40}));
  wait(ecos.addLine("remove", first, "HYD", std::nullopt, {.sequence = 30}));
  wait(ecos.addLine("add", first, "CAB", std::nullopt, {.sequence = 20}));
  wait(ecos.addLine("add", first, std::nullopt, 2, {.description = "Sticker", .sequence = 10}));
  // Without a BOM the line is priced from its own part number, read once for both orders.
  const std::int64_t second = eco(std::nullopt);
  wait(ecos.addLine("add", second, "P-2", 1));

  auto& reports = EngineeringChangeReportService::instance();
  const std::size_t before = partReads();
  // The ids go in newest first, yet the first order's lines lead, because the query sorts by id.
  const ChangeSavings savings = wait(reports.savingsFor({second, first}));
  const std::vector<SavingsLine> expected{
      {"remove", "P-1", "Bolt", -3, 12.5, true, false},
      {"change_qty", "P-2", "Plate", 3, 4, true, false},
      {"add", "P-3", "", 1, 0, false, false},
      {"remove", "HYD", "Hydraulics", -1, 20, true, true},
      {"add", "CAB", "Cab", 1, 0, false, true},
      {"add", "—", "Sticker", 2, 0, false, false},
      {"add", "P-2", "", 1, 4, true, false},
  };
  EXPECT_EQ(savings.lines, expected);
  // 3 × 12.5 + 20 = 57.5 comes out, and 3 × 4 for the change from 2 to 5 plus 1 × 4 from the
  // second order makes 16 going in.
  EXPECT_DOUBLE_EQ(savings.removedPerMachine(), 57.5);
  EXPECT_DOUBLE_EQ(savings.addedPerMachine(), 16);
  EXPECT_DOUBLE_EQ(savings.savedPerMachine(), 41.5);
  EXPECT_EQ(savings.unpriced().size(), 3u);
  // P-1, P-2, P-3, H-1, H-2: each read once, a part without cost too.
  EXPECT_EQ(partReads() - before, 5u);
  ASSERT_EQ(savings.ecoNumbers.size(), 2u);
  EXPECT_LT(savings.ecoNumbers[0], savings.ecoNumbers[1]);

  // An empty id list must return before any request, so the proxy's count stands still.
  const std::size_t seen = proxy_->seen().size();
  EXPECT_TRUE(wait(reports.savingsFor({})).lines.empty());
  EXPECT_EQ(proxy_->seen().size(), seen);
}

// The first BOM is read at depth 0, so a chain of nine ends at depth 8 and is priced, while the
// tenth BOM lies at depth 9 and yields no cost.
TEST_F(ChangeReportBackendTest, NestingIsFollowedToDepthEightAndABomInsideItselfStops) {
  auto& boms = BuildOrderService::instance();
  newPart("LEAF", "3");
  // chain[0] holds chain[1] ... and the part hangs off the last of `levels` BOMs.
  const auto chainOf = [&](const std::string& name, int levels) {
    std::vector<std::int64_t> chain;
    for (int i = 0; i < levels; ++i) chain.push_back(newBom(name + std::to_string(i)));
    for (int i = 0; i + 1 < levels; ++i) subAssembly(chain[i], chain[i + 1]);
    wait(boms.addLine(chain.back(), "Leaf", "LEAF", 2));
    return chain.front();
  };
  const std::int64_t top = newBom("Machine");
  wait(boms.addLine(top, "Nine deep", "NINE", 1, {.componentBomId = chainOf("n", 9)}));
  wait(boms.addLine(top, "Ten deep", "TEN", 1, {.componentBomId = chainOf("t", 10)}));
  const std::int64_t loop = newBom("Loop");
  wait(boms.addLine(loop, "Leaf", "LEAF", 2));
  // The inner visit finds the entry made for this BOM before its lines were read, which holds no
  // cost, so the leaves count once: 2 × 3 = 6.
  subAssembly(loop, loop);
  wait(boms.addLine(top, "Loop", "LOOP", 1, {.componentBomId = loop}));

  const std::int64_t change = eco(top);
  auto& ecos = EcoService::instance();
  for (const char* number : {"NINE", "TEN", "LOOP"})
    wait(ecos.addLine("remove", change, number, std::nullopt));
  const ChangeSavings savings =
      wait(EngineeringChangeReportService::instance().savingsFor({change}));
  ASSERT_EQ(savings.lines.size(), 3u);
  for (const auto& line : savings.lines) {
    SCOPED_TRACE(line.partNumber);
    EXPECT_TRUE(line.rolledUp);
    // rolledUp stays set on a sub-assembly without a cost; priced is what tells it apart. The 6 is
    // 2 × 3, passed up through quantities of 1.
    EXPECT_EQ(line.priced, line.partNumber != "TEN");
    EXPECT_DOUBLE_EQ(line.unitCost, line.partNumber == "TEN" ? 0 : 6);
  }
}

TEST_F(ChangeReportBackendTest, SummaryCountsEveryRowOfTheWindowPastTheRowCap) {
  // 1,500 orders this month, a third applied and a tenth cancelled; one long before the window.
  sql("insert into public.engineering_change_orders (organization_id, eco_number, status) "
      "select $1::uuid, '', case when g % 3 = 0 then 'applied' when g % 10 = 1 then 'cancelled' "
      "else 'approved' end from generate_series(1, 1500) g",
      {org_});
  sql("insert into public.engineering_change_orders (organization_id, eco_number, created_at) "
      "values ($1::uuid, '', now() - interval '3 years')",
      {org_});
  // Which order this is does not matter: the summary checks that eco_id is set and does not follow
  // it.
  const std::string anEco = value(
      "select id::text from public.engineering_change_orders where organization_id = $1::uuid "
      "limit 1",
      {org_});
  sql("insert into public.engineering_change_requests (organization_id, ecr_number, status, eco_id) "
      "values ($1::uuid, '', 'approved', null), ($1::uuid, '', 'rejected', $2::bigint), "
      "($1::uuid, '', 'open', $2::bigint), ($1::uuid, '', 'converted', $2::bigint)",
      {org_, anEco});

  const EngineeringChangeSummary summary =
      wait(EngineeringChangeReportService::instance().summary(3));
  EXPECT_EQ(summary.orders.raised, 1500);
  EXPECT_EQ(summary.orders.completed, 500);
  // The status cases are tested in order. Of the 150 numbers ending in 1, 50 divide by 3 and are
  // already applied, which leaves 100 cancelled and 1500 − 500 − 100 = 900 open.
  EXPECT_EQ(summary.orders.rejected, 100);
  EXPECT_EQ(summary.orders.stillOpen, 900);
  ASSERT_EQ(summary.orders.months.size(), 3u);
  EXPECT_EQ(summary.orders.months.back().raised, 1500);
  EXPECT_EQ(summary.requests.raised, 4);
  EXPECT_EQ(summary.requests.completed, 2);
  EXPECT_EQ(summary.requests.rejected, 1);
  EXPECT_EQ(summary.requests.stillOpen, 1);
  // Counts linked requests whatever their status: the rejected, open and converted ones here, but
  // not the approved one, whose eco_id is null.
  EXPECT_EQ(summary.convertedRequests, 3);

  // Without an organization the summary comes back at its defaults, before any read. This stands
  // last because the context stays cleared for whatever follows.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(wait(EngineeringChangeReportService::instance().summary(3)).orders.raised, 0);
}

TEST_F(ChangeReportBackendTest, NumbersGrowPastFourDigits) {
  const std::int64_t first = eco(std::nullopt);
  // An update cannot create a counter row, so an order is made first; 9998 then puts the next
  // three numbers on both sides of the four-digit edge.
  sql("update app_private.engineering_change_counters set last_number = 9998 "
      "where organization_id = $1::uuid and kind = 'ECO'",
      {org_});
  std::vector<std::string> numbers;
  for (int i = 0; i < 3; ++i)
    numbers.push_back(wait(EcoService::instance().createEco("Next", std::nullopt, std::nullopt)).ecoNumber);
  EXPECT_EQ(numbers, (std::vector<std::string>{"ECO-9999", "ECO-10000", "ECO-10001"}));
  EXPECT_EQ(wait(EcoService::instance().getEco(first))->ecoNumber, "ECO-0001");
}

}  // namespace
}  // namespace app
