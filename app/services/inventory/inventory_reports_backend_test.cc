// The valuation and the availability report against the local backend: what each source adds,
// what is left out, and that only the current organization's rows count for a member of two.
#include <gtest/gtest.h>

#include <sstream>

#include "app/services/inventory/inventory_availability_service.h"
#include "app/services/inventory/inventory_costing_service.h"
#include "app/services/inventory/stock_reports_fixture.h"

namespace app {
namespace {

using supabase::testing::wait;
using StockReportsTest = testing::StockReportsFixture;

std::string describe(const InventoryValuationLine& l) {
  std::ostringstream out;
  out << l.partNumber << " | " << l.description << " | on hand " << l.onHand << " | layers "
      << l.layerQuantity << " @ " << l.averageLayerCost << " = " << l.layerValue << " | catalog "
      << l.catalogCost;
  return out.str();
}

std::string describe(const InventoryAvailabilityLine& l) {
  std::ostringstream out;
  out << l.partNumber << ": " << l.onHand << " + " << l.onOrder << " - (" << l.buildDemand << " + "
      << l.serviceDemand << " + " << l.quotedDemand << ") - " << l.safetyStock << " = "
      << l.available() << (l.isShort() ? " short" : "");
  return out.str();
}

template <typename Line>
std::vector<std::string> described(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(describe(line));
  return out;
}

TEST_F(StockReportsTest, ValuationListsStockAndOpenLayersOfTheCurrentOrganizationOnly) {
  catalogPart(ours(), "A-STOCK", "4", "7.25");
  const auto layered = catalogPart(ours(), "B-LAYERS", "0", "11");
  catalogPart(ours(), "C-NEGATIVE", "-2", "3");
  catalogPart(ours(), "D-NOTHING", "0");
  const auto tenths = catalogPart(ours(), "", "5", "", "", "MFG-9");
  const auto unnamed = catalogPart(ours(), "", "1");
  layer(ours(), layered, "3", "10");
  layer(ours(), layered, "2", "12.5");
  layer(ours(), tenths, "0", "99");  // a closed layer is history, not value
  layer(ours(), tenths, "1", "0.1");
  layer(ours(), tenths, "2", "0.2");
  // Their part has stock and layers of its own, and a layer that names ours is refused anyway.
  const auto theirPart = catalogPart(theirs_, "Z-THEIRS", "9", "1");
  layer(theirs_, theirPart, "9", "100");

  EXPECT_EQ(described(wait(InventoryCostingService::instance().computeValuation())),
            (std::vector<std::string>{
                "B-LAYERS | Desc B-LAYERS | on hand 0 | layers 5 @ 11 = 55 | catalog 11",
                "MFG-9 | Desc  | on hand 5 | layers 3 @ 0.166666667 = 0.5 | catalog 0",
                "A-STOCK | Desc A-STOCK | on hand 4 | layers 0 @ 0 = 0 | catalog 7.25",
                "#" + s(unnamed) + " | Desc  | on hand 1 | layers 0 @ 0 = 0 | catalog 0",
            }));

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(InventoryCostingService::instance().computeValuation()).empty());
}

TEST_F(StockReportsTest, ValuationTakesTheThousandHighestPartNumbersAndEveryLayer) {
  sql("insert into public.parts (organization_id, part_number, quantity) select $1, "
      "'P-' || lpad(n::text, 4, '0'), 1 from generate_series(1, 1001) n",
      {ours()});
  // Every part has a layer of 2 at 0.5, so more parts have layers than the server answers in one
  // page; the highest part has 2,500 more of 1 at 0.01.
  sql("insert into public.inventory_cost_layers (organization_id, part_id, unit_cost, "
      "qty_received, qty_remaining, source_type) select $1, p.id, 0.5, 2, 2, 'manual_receive' "
      "from public.parts p where p.organization_id = $1::uuid",
      {ours()});
  sql("insert into public.inventory_cost_layers (organization_id, part_id, unit_cost, "
      "qty_received, qty_remaining, source_type) select $1, p.id, 0.01, 1, 1, 'manual_receive' "
      "from public.parts p, generate_series(1, 2500) where p.organization_id = $1::uuid and "
      "p.part_number = 'P-1001'",
      {ours()});

  const auto lines = wait(InventoryCostingService::instance().computeValuation());
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front().partNumber, "P-1001");
  EXPECT_EQ(lines.front().layerQuantity, 2502);
  EXPECT_EQ(lines.front().layerValue, Money::fromInt(26));
  for (const auto& line : lines) {
    EXPECT_NE(line.partNumber, "P-0001");
    if (line.partNumber == "P-1001") continue;
    EXPECT_EQ(line.layerValue, Money::fromInt(1)) << line.partNumber;
  }
}

TEST_F(StockReportsTest, AvailabilityAddsEachSourceForTheCurrentOrganizationOnly) {
  // 10 on hand, 5 on order, safety 3, builds 4, service 6, quotes 2: exactly 0 is not short.
  const auto even = catalogPart(ours(), "EVEN", "10", "", "3");
  orderLine(ours(), "sent", even, "5");
  buildLine(ours(), "planned", even, "4", "");
  jobLine(ours(), job(ours(), "Scheduled"), even, "6");
  quote(ours(), "draft", even, "2");
  // The same with one more quoted: -1, short, and listed first.
  const auto shortOne = catalogPart(ours(), "SHORT", "10", "", "3");
  orderLine(ours(), "sent", shortOne, "5");
  buildLine(ours(), "planned", shortOne, "4", "");
  jobLine(ours(), job(ours(), "Scheduled"), shortOne, "6");
  quote(ours(), "draft", shortOne, "3");

  // Ordered in boxes of 12: 10 boxes with 4 received is 72 units; an over-received line, a
  // draft and a received order add nothing; a missing factor is 1.
  const auto boxes = catalogPart(ours(), "BOXES", "0");
  orderLine(ours(), "confirmed", boxes, "10", "4", "12");
  orderLine(ours(), "sent", boxes, "5", "7", "");
  orderLine(ours(), "draft", boxes, "100");
  orderLine(ours(), "received", boxes, "100");
  orderLine(ours(), "partially_received", boxes, "3", "1", "");

  // A "picked" line adds nothing even below its requirement; the rest of a pending line counts;
  // an over-picked line and a finished build add nothing.
  const auto built = catalogPart(ours(), "BUILT", "20");
  buildLine(ours(), "in_progress", built, "5", "1", "picked");
  buildLine(ours(), "draft", built, "3", "1");
  buildLine(ours(), "planned", built, "2", "4");
  buildLine(ours(), "complete", built, "50", "");
  // Every manufacturing bill counts once, built or not; other bills do not.
  bomLine(ours(), "manufacturing", built, "2");
  bomLine(ours(), "manufacturing", built, "1.5");
  bomLine(ours(), "engineering", built, "40");

  // Service jobs by status, planned jobs by planning status; a job matching both is service
  // demand, once. Jobs matching neither and closed quotes add nothing.
  const auto worked = catalogPart(ours(), "WORKED", "30");
  jobLine(ours(), job(ours(), "Scheduled", "at_risk"), worked, "5");
  jobLine(ours(), job(ours(), "In Progress"), worked, "1");
  jobLine(ours(), job(ours(), "Planned", "unknown"), worked, "2");
  jobLine(ours(), job(ours(), "Done", "waiting_parts"), worked, "4");
  jobLine(ours(), job(ours(), "", "at_risk"), worked, "0.5");
  jobLine(ours(), job(ours(), "Completed", "ready"), worked, "100");
  jobLine(ours(), job(ours(), "scheduled"), worked, "100");
  quote(ours(), "sent", worked, "1");
  quote(ours(), "accepted", worked, "100");

  // The other organization's parts are not listed and its demand is not ours, even on a part
  // of ours named by its rows.
  const auto theirPart = catalogPart(theirs_, "THEIRS", "1");
  jobLine(theirs_, job(theirs_, "Scheduled", "at_risk"), theirPart, "50");
  orderLine(theirs_, "sent", theirPart, "50");
  quote(theirs_, "draft", theirPart, "50");
  bomLine(theirs_, "manufacturing", theirPart, "50");
  buildLine(theirs_, "planned", theirPart, "50", "");

  const auto lines = wait(InventoryAvailabilityService::instance().computeAvailability());
  EXPECT_EQ(described(lines), (std::vector<std::string>{
                                  "SHORT: 10 + 5 - (4 + 6 + 3) - 3 = -1 short",
                                  "EVEN: 10 + 5 - (4 + 6 + 2) - 3 = 0",
                                  "BUILT: 20 + 0 - (5.5 + 0 + 0) - 0 = 14.5",
                                  "WORKED: 30 + 0 - (4.5 + 8 + 1) - 0 = 16.5",
                                  "BOXES: 0 + 74 - (0 + 0 + 0) - 0 = 74",
                              }));

  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(InventoryAvailabilityService::instance().computeAvailability()).empty());
}

TEST_F(StockReportsTest, AvailabilityReportsTheFiveHundredHighestPartNumbersWithAllTheirDemand) {
  sql("insert into public.parts (organization_id, part_number, quantity) select $1, "
      "'P-' || lpad(n::text, 3, '0'), n from generate_series(1, 501) n",
      {ours()});
  // More demand lines of one source than the server answers in one page.
  const auto busy = job(ours(), "In Progress");
  sql("insert into public.job_parts (organization_id, job_id, part_id, quantity) select $1, "
      "$2::bigint, p.id, 1 from public.parts p, generate_series(1, 1200) where "
      "p.organization_id = $1::uuid and p.part_number = 'P-501'",
      {ours(), s(busy)});
  const auto lines = wait(InventoryAvailabilityService::instance().computeAvailability());
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(describe(lines.front()), "P-501: 501 + 0 - (0 + 1200 + 0) - 0 = -699 short");
  EXPECT_EQ(lines[1].partNumber, "P-002");
  EXPECT_EQ(lines.back().partNumber, "P-500");
}

}  // namespace
}  // namespace app
