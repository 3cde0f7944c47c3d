// Material planning on the local backend: net requirements from build materials, allocations,
// open orders and availability (with parts past the availability report's 500, more of them than
// one read returns), the what-if, the parts on order, and the purchase request made from the
// shortages.
#include "app/services/planning/mrp_planning_service.h"

#include <gtest/gtest.h>

#include "app/services/planning/shop_planning_fixture.h"

namespace app {
namespace {

using supabase::testing::wait;

// Tests write demand, stock and purchase orders as rows, run the service on them and compare its
// lines with totals worked out by hand. The helpers here fill the sales and purchasing tables; the
// inherited ones write builds and their materials.
class MrpPlanningTest : public testing::ShopPlanningFixture {
 protected:
  static MrpPlanningService& mrp() { return MrpPlanningService::instance(); }

  // Opens a new sales order on every call. It writes no allocation: that row appears when
  // regenerateMrp refreshes the allocations, so a test that reads them must run that first.
  void salesLine(std::int64_t part, const std::string& quantity) {
    const auto order = insertId(
        "insert into public.sales_orders (organization_id, status) values ($1, 'open')", {ours()});
    sql("insert into public.sales_order_items (organization_id, sales_order_id, part_id, quantity) "
        "values ($1, $2::bigint, $3::bigint, $4::float8)",
        {ours(), s(order), s(part), quantity});
  }
  // An empty number becomes a random one, so several unnamed orders can exist side by side.
  std::int64_t purchaseOrder(const std::string& status, const std::string& number = "",
                             const std::string& expected = "") {
    return insertId(
        "insert into public.purchase_orders (organization_id, po_number, status, expected_delivery) "
        "values ($1, coalesce(nullif($2, ''), gen_random_uuid()::text), $3, nullif($4, '')::date)",
        {ours(), number, status, expected});
  }
  // Empty received and factor are stored as null, not 0 or 1, which shows how the service reads a
  // missing value. Part 0 also becomes null, a free-text line. An empty quantity would fail its
  // cast.
  void item(std::int64_t order, std::int64_t part, const std::string& quantity,
            const std::string& received = "", const std::string& factor = "",
            const std::string& description = "Line") {
    sql("insert into public.purchase_order_items (organization_id, purchase_order_id, description, "
        "part_id, quantity, qty_received, uom_factor) values ($1, $2::bigint, $3, "
        "nullif($4, '0')::bigint, $5::float8, nullif($6, '')::numeric, nullif($7, '')::numeric)",
        {ours(), s(order), description, s(part), quantity, received, factor});
  }
  // Points into the caller's vector, so it holds while that vector lives unchanged. Null means the
  // part has no line; assert it before reading through it.
  static const MrpRequirementLine* lineOf(const std::vector<MrpRequirementLine>& lines,
                                          std::int64_t part) {
    for (const auto& l : lines)
      if (l.partId == part) return &l;
    return nullptr;
  }
  // Joins the items of all the organization's requests in id order, so one comparison covers
  // texts, quantities, sequence and the absence of extra items.
  std::string requestItems() {
    return one("select string_agg(i.description || '=' || i.quantity::text, ', ' order by i.id) "
               "as v from public.purchase_request_items i join public.purchase_requests r on "
               "r.id = i.purchase_request_id where r.organization_id = $1::uuid",
               {ours()});
  }
};

// LOW has 12 - 2 = 10 still to pick and 4 sold, so its gross is 10, not 14. HIGH has 10 to pick
// and 15 sold, so its gross is 15, not 25. Each source wins once.
TEST_F(MrpPlanningTest, GrossIsTheLargerOfUnpickedMaterialAndAllocationNeverTheirSum) {
  const auto low = catalogPart(ours(), "LOW", "0");
  const auto high = catalogPart(ours(), "HIGH", "0");
  const auto order = build(ours(), "planned", "BO-1", "2030-06-20");
  material(ours(), order, low, {.required = "12", .picked = "2", .orderBy = "2030-06-12"});
  // Nothing is left to pick here, so its date of 1 June must not count: the need-by expected below
  // is 12 June.
  material(ours(), order, low, {.required = "1", .picked = "1", .orderBy = "2030-06-01"});  // done
  material(ours(), order, high, {.required = "10"});
  // The status alone closes this line, as its picked quantity is null. Counted, it would raise
  // HIGH to 60.
  material(ours(), order, high, {.required = "50", .status = "picked"});
  salesLine(low, "4");
  salesLine(high, "15");
  // Another organization's demand stays out.
  build(theirs_, "planned");

  const auto lines = wait(mrp().regenerateMrp());
  ASSERT_EQ(lines.size(), 2u);
  const auto* l = lineOf(lines, low);
  const auto* h = lineOf(lines, high);
  ASSERT_TRUE(l && h);
  EXPECT_EQ(l->gross, 10);
  // Allocated is 10 although the sales order asks for 4: the figure takes in unpicked build
  // material as well, again without adding the two.
  EXPECT_EQ(l->allocated, 10);
  EXPECT_EQ(h->gross, 15);
  EXPECT_EQ(h->allocated, 15);
  EXPECT_EQ(h->needBy.value_or(base::DateTime::local(1970)), base::DateTime::local(2030, 6, 20))
      << "a line without an order-by date takes its build's required date";
  ASSERT_TRUE(l->needBy);
  EXPECT_EQ(*l->needBy, base::DateTime::local(2030, 6, 12));
  EXPECT_EQ(lines[0].partId, high) << "most short first";
  // The refresh wrote the sales allocations, once each; a second run replaces them and leaves
  // the same rows, all open.
  const std::string allocations =
      "select count(*) filter (where status = 'open') || ' of ' || count(*) || ': ' || "
      "string_agg(part_id || ' x' || quantity, ', ' order by part_id) as v from "
      "public.inventory_allocations where organization_id = $1::uuid";
  const std::string once = one(allocations, {ours()});
  // The stored rows hold the sales quantities, 4 and 15, so the 10 reported as allocated for LOW
  // does not come from this table alone.
  EXPECT_EQ(once, "2 of 2: " + s(low) + " x4, " + s(high) + " x15");
  wait(mrp().regenerateMrp());
  EXPECT_EQ(one(allocations, {ours()}), once);
}

// Gross adds up across builds: 20 + 20 + 10 = 50. On order is (3 - 1) × 12 + 4 = 28, so 50 - 1 -
// 28 = 21 are short. A draft build counts as demand, but a draft purchase order is not supply.
TEST_F(MrpPlanningTest, EarliestNeedByWinsAndOpenOrdersCountInStockUnits) {
  const auto part = catalogPart(ours(), "P", "1");
  const auto a = build(ours(), "in_progress", "BO-A", "2030-01-31");
  const auto b = build(ours(), "draft", "BO-B", "2030-02-01");
  material(ours(), a, part, {.required = "20", .orderBy = "2030-01-12"});
  material(ours(), a, part, {.required = "20", .orderBy = "2030-01-05"});
  material(ours(), b, part, {.required = "10"});  // its build's date, later
  const auto po = purchaseOrder("sent");
  item(po, part, "3", "1", "12");  // 2 open × 12
  // 5 - 7 is floored at 0 for this line. Carried as -2, it would reduce the supply of the other
  // lines from 28 to 26.
  item(po, part, "5", "7");        // over-received: nothing
  item(po, part, "4", "", "");     // factor 1
  item(purchaseOrder("draft"), part, "100");

  const auto lines = wait(mrp().regenerateMrp());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].gross, 50);
  EXPECT_EQ(lines[0].onHand, 1);
  EXPECT_EQ(lines[0].onOrder, 28);
  EXPECT_EQ(lines[0].netShort, 21);
  ASSERT_TRUE(lines[0].needBy);
  EXPECT_EQ(*lines[0].needBy, base::DateTime::local(2030, 1, 5));
}

// Stock of 2 less a quote of 5 leaves -3 available, yet no build needs the part, so its line has
// gross 0 and shortage 0. By part number alone AAA-WATCH would come first; the short ZZZ must
// precede it.
TEST_F(MrpPlanningTest, NegativeAvailabilityIsWatchedAfterTheShortLines) {
  const auto watched = catalogPart(ours(), "AAA-WATCH", "2");
  quote(ours(), "sent", watched, "5");  // available -3, no build demand
  const auto needed = catalogPart(ours(), "ZZZ", "0");
  material(ours(), build(ours(), "planned"), needed, {.required = "1"});
  const auto lines = wait(mrp().regenerateMrp());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].partId, needed);
  EXPECT_EQ(lines[1].partId, watched);
  EXPECT_EQ(lines[1].gross, 0);
  EXPECT_EQ(lines[1].netShort, 0);
  EXPECT_EQ(lines[1].partNumber, "AAA-WATCH");
}

// If a part outside the report were taken to have no stock, A-STOCKED would be 25 short despite
// its 40 on hand. A-BARE is outside it too but has no quantity, so its 2 remain short.
TEST_F(MrpPlanningTest, APartBeyondTheAvailabilityReportKeepsItsStock) {
  // 501 parts whose numbers sort above it fill the availability report.
  sql("insert into public.parts (organization_id, part_number, quantity) select $1::uuid, "
      "'Z-' || lpad(n::text, 4, '0'), 0 from generate_series(1, 501) n",
      {ours()});
  const auto stocked = catalogPart(ours(), "A-STOCKED", "40");
  const auto bare = catalogPart(ours(), "A-BARE", "");
  const auto order = build(ours(), "planned");
  material(ours(), order, stocked, {.required = "25"});
  material(ours(), order, bare, {.required = "2", .partNumber = "A-BARE"});
  const auto lines = wait(mrp().regenerateMrp());
  const auto* s = lineOf(lines, stocked);
  const auto* b = lineOf(lines, bare);
  ASSERT_TRUE(s && b);
  EXPECT_EQ(s->onHand, 40);
  EXPECT_FALSE(s->isShort());
  EXPECT_EQ(b->netShort, 2);

  // And the request from the shortages does not buy it.
  ASSERT_TRUE(wait(mrp().generatePurchaseRequestFromShortages()));
  EXPECT_EQ(requestItems(), "A-BARE=2") << "no description: the part number";
}

TEST_F(MrpPlanningTest, MorePartsBeyondTheReportThanOneReadReturnsKeepTheirStock) {
  // These parts just take up the report's places. With no demand and availability at 0 rather than
  // below it, they get no line, which keeps the count at 1100.
  sql("insert into public.parts (organization_id, part_number, quantity) select $1::uuid, "
      "'Z-' || lpad(n::text, 4, '0'), 0 from generate_series(1, 501) n",
      {ours()});
  // Each part holds 3 and needs 2, so one whose stock was lost in a cut-off read would show 0 on
  // hand and 2 short.
  sql("insert into public.parts (organization_id, part_number, quantity) select $1::uuid, "
      "'A-' || lpad(n::text, 4, '0'), 3 from generate_series(1, 1100) n",
      {ours()});
  sql("insert into public.build_order_materials (organization_id, build_order_id, part_id, "
      "required_qty) select $1::uuid, $2::bigint, id, 2 from public.parts where organization_id = "
      "$1::uuid and part_number like 'A-%'",
      {ours(), s(build(ours(), "planned"))});
  const auto lines = wait(mrp().regenerateMrp());
  ASSERT_EQ(lines.size(), 1100u);
  std::size_t stocked = 0;
  for (const auto& line : lines) stocked += line.onHand == 3 && !line.isShort();
  EXPECT_EQ(stocked, 1100u);
}

TEST_F(MrpPlanningTest, TheRequestTakesTheLargerOfAgingAndRequirementPerPart) {
  // Runs before any data is written: without a shortage there is no id and, as the count below
  // shows, no empty request left behind.
  EXPECT_EQ(wait(mrp().generatePurchaseRequestFromShortages()), std::nullopt) << "nothing short";
  EXPECT_EQ(one("select count(*)::text as v from public.purchase_requests where organization_id "
                "= $1::uuid",
                {ours()}),
            "0");

  const auto three = catalogPart(ours(), "THREE", "0");
  const auto eight = catalogPart(ours(), "EIGHT", "0");
  const auto order = build(ours(), "planned");
  // The aging report has 5 to purchase and the requirements 3, so 5 are bought; for EIGHT it is 5
  // against 8, so 8. Adding them would order 8 and 13. The item is named by the material's
  // description, or by the part number when there is none.
  material(ours(), order, three, {.required = "3", .toPurchase = "5", .description = "Three"});
  material(ours(), order, eight, {.required = "8", .toPurchase = "5", .partNumber = "EIGHT"});
  const auto id = wait(mrp().generatePurchaseRequestFromShortages());
  ASSERT_TRUE(id);
  EXPECT_EQ(requestItems(), "Three=5, EIGHT=8") << "aging parts first, in its order";
  const auto notes = one("select notes as v from public.purchase_requests where id = $1::bigint",
                         {s(*id)});
  EXPECT_TRUE(notes.starts_with("Auto-generated from MRP / build shortages \u00b7 20")) << notes;
  EXPECT_EQ(one("select status as v from public.purchase_requests where id = $1::bigint", {s(*id)}),
            "pending_approval");
  // A pending request is not supply, so the same shortages still stand and a second call returns
  // an id again.
  EXPECT_TRUE(wait(mrp().generatePurchaseRequestFromShortages("Mine")));
}

TEST_F(MrpPlanningTest, WhatIfAddsTheBuildOnTopOfAllocations) {
  EXPECT_TRUE(wait(mrp().whatIfBuild(999999, 0)).empty()) << "nothing read, not even the BOM";
  EXPECT_TRUE(wait(mrp().whatIfBuild(999999, -1)).empty());

  const auto part = catalogPart(ours(), "W", "5");
  const auto bom = assembly(ours(), "Frame");
  sql("insert into public.assembly_bom_lines (organization_id, bom_id, part_id, part_number, "
      "description, quantity) values ($1, $2::bigint, $3::bigint, 'W', 'Widget', 2), ($1, "
      "$2::bigint, null, 'FREE', 'Free text', 1)",
      {ours(), s(bom), s(part)});
  salesLine(part, "4");
  wait(mrp().regenerateMrp());  // makes the allocation the what-if reads
  // Three builds at 2 each give a gross of 6. Here allocations come on top: 6 + 4 - 5 = 5 short,
  // where taking the larger of the two would give 1. Without the refresh above there would be no
  // allocation to read, and the result would also be 1.
  const auto lines = wait(mrp().whatIfBuild(bom, 3));
  ASSERT_EQ(lines.size(), 1u) << "a line without a part gives nothing";
  EXPECT_EQ(lines[0].gross, 6);
  EXPECT_EQ(lines[0].allocated, 4);
  EXPECT_EQ(lines[0].onHand, 5);
  EXPECT_EQ(lines[0].netShort, 5);
  EXPECT_FALSE(lines[0].needBy);
}

TEST_F(MrpPlanningTest, PartsOnOrderListOverdueFirstThenByNumber) {
  const auto part = catalogPart(ours(), "ON-ORDER", "0");
  const auto unnumbered = catalogPart(ours(), "", "0");
  sql("insert into public.supplier (organization_id, supplier_name) values ($1, 'Acme')", {ours()});
  const auto late = purchaseOrder("confirmed", "PO-9", daysFromToday(-1));
  sql("update public.purchase_orders set supplier_id = (select id from public.supplier where "
      "organization_id = $1::uuid) where id = $2::bigint",
      {ours(), s(late)});
  item(late, part, "5", "3");
  const auto today = purchaseOrder("sent", "PO-1", daysFromToday(0));
  item(today, unnumbered, "2");
  item(today, 0, "1", "", "", "Free text");
  const auto done = purchaseOrder("partially_received", "PO-0", daysFromToday(-9));
  item(done, part, "4", "4");
  // The factor of 12 matters to the on-order sum per part but not to this list, which would
  // otherwise show 36. The line before it is fully received and drops out, so five items give four
  // lines.
  item(done, part, "5", "2", "12");  // the order's own units: 3 remain

  const auto lines = wait(mrp().partsOnOrder());
  ASSERT_EQ(lines.size(), 4u);
  // PO-0 and PO-9 are both late and sort by number between themselves. PO-1 follows PO-9 despite
  // its lower number because it is not late.
  EXPECT_EQ(lines[0].poNumber, "PO-0");
  EXPECT_TRUE(lines[0].overdue());
  EXPECT_EQ(lines[0].remaining(), 3);
  EXPECT_EQ(lines[1].poNumber, "PO-9");
  EXPECT_TRUE(lines[1].overdue());
  EXPECT_EQ(lines[1].supplierName, "Acme");
  EXPECT_EQ(lines[1].partLabel, "ON-ORDER");
  EXPECT_EQ(lines[2].poNumber, "PO-1");
  EXPECT_FALSE(lines[2].overdue()) << "due today is not late";
  EXPECT_EQ(lines[2].partLabel, "#" + std::to_string(unnumbered));
  EXPECT_EQ(lines[3].partLabel, "\u2014");
  EXPECT_EQ(lines[3].description, "Free text");

  // The date is long past, so it is the remaining quantity of 0 that keeps this line from being
  // overdue.
  PartsOnOrderLine received{.ordered = 2, .received = 2, .expectedDelivery = base::DateTime::local(2020, 1, 1)};
  EXPECT_FALSE(received.overdue()) << "fully received is never overdue";
}

TEST_F(MrpPlanningTest, MoreSuppliersAndPartsOnOrderThanOneReadReturnsAreAllNamed) {
  sql("insert into public.supplier (organization_id, supplier_name) select $1::uuid, "
      "'S-' || lpad(n::text, 4, '0') from generate_series(1, 1100) n",
      {ours()});
  sql("insert into public.parts (organization_id, part_number, quantity) select $1::uuid, "
      "'N-' || lpad(n::text, 4, '0'), 0 from generate_series(1, 1100) n",
      {ours()});
  // Shared digits tie the rows together: S-0042 supplies PO-0042, whose one item is part N-0042.
  // SQL substr counts from 1, so 3 skips the two characters of the prefix.
  sql("insert into public.purchase_orders (organization_id, po_number, status, supplier_id) "
      "select $1::uuid, 'PO-' || substr(supplier_name, 3), 'sent', id from public.supplier where "
      "organization_id = $1::uuid",
      {ours()});
  sql("insert into public.purchase_order_items (organization_id, purchase_order_id, description, "
      "part_id, quantity) select $1::uuid, o.id, 'Line', p.id, 1 from public.purchase_orders o "
      "join public.parts p on p.organization_id = o.organization_id and p.part_number = 'N-' || "
      "substr(o.po_number, 4) where o.organization_id = $1::uuid",
      {ours()});
  const auto lines = wait(mrp().partsOnOrder());
  ASSERT_EQ(lines.size(), 1100u);
  std::size_t named = 0;
  for (const auto& line : lines) {
    const std::string n = line.poNumber.substr(3);
    // A lookup cut off partway, or a name attached to the wrong order, lowers the count. A missing
    // supplier compares unequal to any text and adds 0.
    named += line.supplierName == "S-" + n && line.partLabel == "N-" + n;
  }
  EXPECT_EQ(named, 1100u);
}

TEST_F(MrpPlanningTest, WithoutAnOrganizationNothingIsRead) {
  // The calls below must come back empty rather than fail, as a failure would leave wait as an
  // exception.
  AuthService::instance().clearSignedInState();
  EXPECT_TRUE(wait(mrp().regenerateMrp()).empty());
  EXPECT_TRUE(wait(mrp().partsOnOrder()).empty());
  EXPECT_TRUE(wait(mrp()._qtyOnOrderByPart()).empty());
  EXPECT_EQ(wait(mrp().generatePurchaseRequestFromShortages()), std::nullopt);
}

}  // namespace
}  // namespace app
