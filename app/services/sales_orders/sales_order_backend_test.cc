// Sales orders against the local backend: numbering, lines taking the order's organization,
// launching a line's build once with its cost estimates, shipments with their stock issues and shipped quantities, the
// margin report and other organizations' orders.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/services/inventory/inventory_service.h"
#include "app/services/sales_orders/sales_order_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/row_capped_test.h"

namespace app {
namespace {

using supabase::testing::wait;

// Runs the real service against the backend as a member of one organization, with a second
// organization present for the visibility checks. The tests change rows through the service and
// then read them back with plain SQL, so a wrong answer by the service cannot hide a wrong row.
class SalesOrderBackendTest : public testing::OwnerBackendTest {
 protected:
  SalesOrderBackendTest()
      : OwnerBackendTest({.tag = "sales-orders", .organization = "Bodyworks Ltd",
                          .otherOrganization = true}) {}

  // Gives each test a BOM with one operation of 1.5 hours, the routing behind the labor estimates
  // below. A skip in the base SetUp only returns from that function, so it has to be checked here
  // before any SQL runs.
  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped()) return;
    bom_ = std::stoll(value(
        "insert into public.assembly_boms (organization_id, name, assembly_number) "
        "values ($1::uuid, 'Dump body', 'ASM-1') returning id::text",
        {org_}));
    sql("insert into public.assembly_bom_operations (organization_id, bom_id, name, "
        "estimated_hours) values ($1::uuid, $2::bigint, 'Weld', 1.5)",
        {org_, std::to_string(bom_)});
  }

  // Creates a part and returns its id. With a stock above 0 that quantity is received at each
  // warehouse location; without it the part has nothing on hand, which is how the shipment test
  // provokes failed issues.
  std::int64_t part(const std::string& number, double stock = 0) {
    const std::int64_t id = std::stoll(
        value("insert into public.parts (organization_id, part_number) values ($1::uuid, $2) "
              "returning id::text",
              {org_, number}));
    if (stock > 0) {
      // The default locations must exist before they are listed, or there may be no warehouse to
      // receive into.
      auto& inventory = InventoryService::instance();
      wait(inventory.ensureDefaultLocations());
      const auto locations = wait(inventory.listLocations());
      for (const auto& l : locations)
        if (l.locationType() == "warehouse")
          EXPECT_EQ(wait(inventory.receiveInventory(l.id(), id, stock)), std::nullopt);
    }
    return id;
  }
  // Reads one value of a row as text. Table and column are pasted into the statement, since names
  // cannot be bound as parameters; this also lets a test pass an expression. An expression with an
  // operator needs its own parentheses for the cast to cover all of it, as in "(required_date -
  // current_date)".
  std::string col(const std::string& table, std::int64_t id, const std::string& column) {
    return value("select " + column + "::text from public." + table + " where id = $1::bigint",
                 {std::to_string(id)});
  }
  std::vector<SalesOrderItem> items(std::int64_t order) { return wait(service.getItems(order)); }
  // The line of the order with that description.
  SalesOrderItem item(std::int64_t order, const std::string& description) {
    // getItems lists the newest line first, so of two lines with the same description the newer
    // one is returned.
    for (const auto& i : items(order))
      if (i.description == description) return i;
    // ADD_FAILURE marks the test failed but does not stop it; the caller goes on with an empty
    // item whose id is 0.
    ADD_FAILURE() << "no line " << description;
    return {};
  }

  SalesOrderService& service = SalesOrderService::instance();
  std::int64_t bom_ = 0;
};

// Follows one order from creation to production: the number and status it starts with, the
// refusals, the launch with its link, due date and estimates, and a second launch that must change
// nothing.
TEST_F(SalesOrderBackendTest, AnOrderLaunchesEachLinesBuildOnce) {
  // Two units of three 12.50 parts and the fixture's hour and a half of routing each.
  const std::int64_t steel = part("STEEL-1");
  // The material estimate follows from this cost: 3 parts for each of 2 units at 12.50 makes the
  // 75 expected below.
  sql("update public.parts set cost = 12.5 where id = $1::bigint", {std::to_string(steel)});
  sql("insert into public.assembly_bom_lines (bom_id, part_id, part_number, quantity) "
      "values ($1::bigint, $2::bigint, 'STEEL-1', 3)",
      {std::to_string(bom_), std::to_string(steel)});
  const SalesOrder order = wait(service.createOrder(
      {{.bomId = bom_, .description = "Dump body", .qty = 2, .unitPrice = 500},
       {.description = "Delivery", .qty = 1, .unitPrice = 80}}));
  EXPECT_TRUE(std::regex_match(order.orderNumber, std::regex("SO-[0-9]{8}"))) << order.orderNumber;
  EXPECT_EQ(order.status, "open");
  const SalesOrderItem body = item(order.id, "Dump body");
  EXPECT_EQ(col("sales_order_items", body.id, "organization_id"), org_)
      << "a line takes its order's organization";

  // Refusals the user can act on come back as text and are not thrown. Neither of these two may
  // create a build, which the count of 1 at the end confirms.
  EXPECT_EQ(wait(service.launchBuildForLine(item(order.id, "Delivery").id)),
            "Line has no BOM — assign a BOM first.");
  EXPECT_EQ(wait(service.launchBuildForLine(-1)), "Line not found.");

  EXPECT_EQ(wait(service.launchBuildForLine(body.id)), std::nullopt);
  const auto build = item(order.id, "Dump body").buildOrderId;
  ASSERT_TRUE(build);
  EXPECT_EQ(col("build_orders", *build, "notes"), "MTO from " + order.orderNumber);
  EXPECT_EQ(col("build_orders", *build, "sales_order_id"), std::to_string(order.id));
  // The order was created without a required date, so the launch falls back to 14 days from now.
  EXPECT_EQ(col("build_orders", *build, "(required_date - current_date)"), "14");
  EXPECT_EQ(col("build_orders", *build, "estimated_labor_cost"), "135")
      << "1.5 hours for each of 2 at 45 an hour";
  EXPECT_EQ(col("sales_orders", order.id, "status"), "in_production");
  EXPECT_EQ(col("build_orders", *build, "estimated_material_cost || ' ' || estimated_labor_cost"),
            "75 135");

  // The line already carries a build id, so the launch stops before it releases another build.
  EXPECT_EQ(wait(service.launchBuildForLine(body.id)), "Build already linked.");
  EXPECT_EQ(value("select count(*)::text from public.build_orders where organization_id = $1::uuid",
                  {org_}),
            "1");
}

// Estimates are written last but one, after the build is linked to the line and to the order.
// Refusing just that write shows that its error is swallowed, that the earlier links stay and that
// the order status still moves on.
TEST_F(SalesOrderBackendTest, AFailedEstimateSnapshotStillLaunchesTheOrder) {
  // The backend refuses the estimate write, after the build was linked. Only this organization's
  // builds: other test processes launch builds on the same table meanwhile.
  sql("create or replace function public.test_refuse_estimate() returns trigger language plpgsql "
      "as $$ begin raise exception 'refused for the test'; end $$");
  // A trigger left behind by an interrupted run would make the create below fail.
  sql("drop trigger if exists test_refuse_estimate on public.build_orders");
  // The condition lets the update that sets the build's order pass, because that one leaves the
  // labor estimate alone. The organization id is pasted into the text since a create trigger
  // statement takes no bound parameters.
  sql("create trigger test_refuse_estimate before update on public.build_orders for each row "
      "when (new.estimated_labor_cost is distinct from old.estimated_labor_cost "
      "and new.organization_id = '" + org_ + "'::uuid) "
      "execute function public.test_refuse_estimate()");
  const SalesOrder order =
      wait(service.createOrder({{.bomId = bom_, .description = "Body", .qty = 1, .unitPrice = 9}}));
  const std::int64_t line = item(order.id, "Body").id;
  // Starts with a text so that the check for no refusal can only pass if the launch really
  // returned and was assigned.
  std::optional<std::string> refusal = "not launched";
  EXPECT_NO_THROW(refusal = wait(service.launchBuildForLine(line)));
  EXPECT_EQ(refusal, std::nullopt);
  // The trigger has to go first: Postgres refuses to drop a function that a trigger still uses.
  sql("drop trigger test_refuse_estimate on public.build_orders");
  sql("drop function public.test_refuse_estimate()");

  const auto build = item(order.id, "Body").buildOrderId;
  ASSERT_TRUE(build);
  EXPECT_EQ(col("build_orders", *build, "sales_order_id"), std::to_string(order.id));
  // Accepts a labor estimate of null or 0, as both mean that nothing was written.
  EXPECT_EQ(col("build_orders", *build, "coalesce(estimated_labor_cost, 0)"), "0");
  EXPECT_EQ(col("sales_orders", order.id, "status"), "in_production");
}

// One statement writes 1100 orders, row g being g minutes old, so SO-BULK-1 is the newest and
// SO-BULK-1100 the oldest.
TEST_F(SalesOrderBackendTest, EveryOrderIsListedPastTheServersRowCap) {
  sql("insert into public.sales_orders (organization_id, order_number, created_at) "
      "select $1::uuid, 'SO-BULK-' || g, now() - g * interval '1 minute' "
      "from generate_series(1, 1100) g",
      {org_});
  const auto orders = wait(service.listOrders());
  ASSERT_EQ(orders.size(), 1100u);
  EXPECT_EQ(orders.front().orderNumber, "SO-BULK-1") << "newest first";
  EXPECT_EQ(orders.back().orderNumber, "SO-BULK-1100");
  // The size alone would not notice a page boundary that repeats one order and drops another;
  // distinct ids do.
  std::set<std::int64_t> ids;
  for (const auto& o : orders) ids.insert(o.id);
  EXPECT_EQ(ids.size(), 1100u) << "no order twice";
}

// Both launches are started before either is waited for, so both can read the line while it has no
// build. The conditional update in launchBuildForLine then decides which build stays.
TEST_F(SalesOrderBackendTest, TwoLaunchesAtOnceLeaveOneLiveBuild) {
  const SalesOrder order =
      wait(service.createOrder({{.bomId = bom_, .description = "Trailer", .qty = 1}}));
  const std::int64_t line = item(order.id, "Trailer").id;
  auto first = service.launchBuildForLine(line);
  auto second = service.launchBuildForLine(line);
  const auto a = wait(first);
  const auto b = wait(second);
  // One launch returns no text and the other a refusal; which is which depends on timing.
  EXPECT_EQ((a ? 1 : 0) + (b ? 1 : 0), 1) << a.value_or("") << b.value_or("");
  if (a) EXPECT_EQ(*a, "Build already linked.");
  if (b) EXPECT_EQ(*b, "Build already linked.");
  // The losing launch may have released a build and cancelled it, so cancelled builds are left
  // out. "is distinct from" still counts a build whose status is null, which a plain <> would
  // drop.
  EXPECT_EQ(value("select count(*)::text from public.build_orders where organization_id = $1::uuid "
                  "and status is distinct from 'cancelled'",
                  {org_}),
            "1");
}

// Ships one order in two parts, then an order whose parts have no stock. Together they cover the
// status after a partial and a complete shipment, the shipped quantities and the notes left by
// failed issues.
TEST_F(SalesOrderBackendTest, ShipmentsMoveTheOrderAndRecordFailedStockIssues) {
  const std::int64_t stocked = part("BODY-1", 5);
  const SalesOrder order = wait(service.createOrder(
      {{.description = "Body", .partId = stocked, .qty = 5, .unitPrice = 100},
       {.description = "Manual", .qty = 1}}));
  const std::int64_t body = item(order.id, "Body").id;
  const std::int64_t manual = item(order.id, "Manual").id;

  // 2 of the 5 bodies go out, next to a line id that does not exist. The unknown id is passed over
  // without failing the shipment.
  const Shipment first = wait(service.createShipment(order.id, {{.qty = 2, .salesOrderItemId = body},
                                                                {.qty = 1, .salesOrderItemId = -7}},
                                                     "1Z99"));
  EXPECT_TRUE(std::regex_match(first.shipmentNumber, std::regex("SH-[0-9]{8}")));
  // 5 were in stock and 2 were issued, so there is no stock problem to note.
  EXPECT_FALSE(first.notes) << first.notes.value_or("");
  // The ship date is the day in UTC, which near midnight can differ from the local day.
  EXPECT_EQ(col("shipments", first.id, "ship_date"), col("shipments", first.id, "(now() at time zone 'utc')::date"));
  EXPECT_EQ(col("sales_orders", order.id, "status"), "in_production");
  EXPECT_EQ(value("select count(*)::text from public.shipment_items where shipment_id = $1::bigint",
                  {std::to_string(first.id)}),
            "1") << "a line that does not exist adds nothing";

  // The bodies are complete with 2 + 3 = 5. The manual line keeps 1 - 0.99995 = 0.00005 open,
  // which is under the tolerance of 0.0001, so the order counts as shipped.
  wait(service.createShipment(order.id, {{.qty = 3, .salesOrderItemId = body},
                                         {.qty = 0.99995, .salesOrderItemId = manual}},
                              std::nullopt));
  EXPECT_EQ(col("sales_orders", order.id, "status"), "shipped");
  EXPECT_EQ(item(order.id, "Body").shippedQty, 5);

  // No stock of either part: the shipment still goes, with one line per failed issue.
  const SalesOrder bare = wait(service.createOrder(
      {{.description = "A", .partId = part("EMPTY-A"), .qty = 1},
       {.description = "B", .partId = part("EMPTY-B"), .qty = 1}}));
  const Shipment empty = wait(service.createShipment(
      bare.id, {{.qty = 1, .salesOrderItemId = item(bare.id, "A").id},
                {.qty = 1, .salesOrderItemId = item(bare.id, "B").id}},
      std::nullopt));
  ASSERT_TRUE(empty.notes);
  // regex_match has to cover the whole text, so this also proves that there are exactly two lines
  // and no leading line break.
  EXPECT_TRUE(std::regex_match(*empty.notes, std::regex("Stock issue: [^\n]+\nStock issue: [^\n]+")))
      << *empty.notes;
  // The shipment handed back carries the same notes as the stored row.
  EXPECT_EQ(col("shipments", empty.id, "notes"), *empty.notes);
  EXPECT_EQ(col("sales_orders", bare.id, "status"), "shipped");
}

using SalesOrderRowCapTest = testing::RowCapped<SalesOrderBackendTest>;

// An order with more lines than one answer of the server holds: every line is listed, and one
// left to ship past the cap keeps the order from counting as shipped.
TEST_F(SalesOrderRowCapTest, LinesPastTheRowCapAreListedAndKeepTheOrderOpen) {
  std::vector<NewSalesOrderLine> lines;
  for (int i = 0; i < pastCap(); ++i)
    lines.push_back({.description = "Line " + std::to_string(i), .qty = 1});
  const SalesOrder order = wait(service.createOrder(lines));
  EXPECT_EQ(items(order.id).size(), lines.size());

  std::vector<ShipmentLine> shipped;
  // The ids are read with SQL and not through getItems, so the shipment covers the intended lines
  // even if the service's listing were cut short.
  for (const auto& row : sql("select id::text as id from public.sales_order_items "
                             "where sales_order_id = $1::bigint order by id",
                             {std::to_string(order.id)}))
    shipped.push_back({.qty = 1, .salesOrderItemId = std::stoll(row.at("id").get<std::string>())});
  // Each line has quantity 1 and ships whole, so this single line alone decides the order's
  // status.
  shipped.erase(shipped.begin());  // the oldest line stays to ship
  wait(service.createShipment(order.id, shipped, std::nullopt));
  EXPECT_EQ(col("sales_orders", order.id, "status"), "in_production");
}

// Both shipments are under way at once. If each read the shipped quantity and wrote back its own
// sum, one would overwrite the other and leave 1 or 2; adding in the backend gives 1 + 2 = 3.
TEST_F(SalesOrderBackendTest, TwoShipmentsOfOneLineAtOnceAddUp) {
  const SalesOrder order = wait(service.createOrder({{.description = "Box", .qty = 4}}));
  const std::int64_t line = item(order.id, "Box").id;
  auto first = service.createShipment(order.id, {{.qty = 1, .salesOrderItemId = line}}, "a");
  auto second = service.createShipment(order.id, {{.qty = 2, .salesOrderItemId = line}}, "b");
  const Shipment a = wait(first);
  const Shipment b = wait(second);
  // Both may draw their number in the same millisecond, in which case the second insert is refused
  // and draws again.
  EXPECT_NE(a.shipmentNumber, b.shipmentNumber);
  EXPECT_EQ(item(order.id, "Box").shippedQty, 3);
}

TEST_F(SalesOrderBackendTest, MarginReportAndOtherOrganizations) {
  // Revenue is 2 x 400 + 1 x 200 = 1000; only the body line has a BOM and so a build with costs.
  const SalesOrder sold = wait(service.createOrder(
      {{.bomId = bom_, .description = "Body", .qty = 2, .unitPrice = 400},
       {.description = "Paint", .qty = 1, .unitPrice = 200}}));
  wait(service.launchBuildForLine(item(sold.id, "Body").id));
  sql("update public.build_orders set material_cost = 400, labor_cost = 250 "
      "where sales_order_id = $1::bigint",
      {std::to_string(sold.id)});
  // A shipment without lines is enough to carry the freight amount, which createShipment starts at
  // 0.
  const Shipment s = wait(service.createShipment(sold.id, {}, std::nullopt));
  sql("update public.shipments set freight_amount = 50 where id = $1::bigint",
      {std::to_string(s.id)});
  const SalesOrder cancelled = wait(service.createOrder({{.description = "X", .qty = 1}}));
  sql("update public.sales_orders set status = 'cancelled' where id = $1::bigint",
      {std::to_string(cancelled.id)});
  // A line without a price gives a revenue of 0, the case in which the percentage must be 0 and
  // not a division by zero.
  const SalesOrder free = wait(service.createOrder({{.description = "Free", .qty = 1}}));

  const auto report = wait(service.marginReport());
  // Three orders exist, but the cancelled one is left out of the report.
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0].orderNumber, free.orderNumber) << "newest first";
  EXPECT_EQ(report[0].marginPct(), 0);
  EXPECT_EQ(report[1].revenue, 1000);
  // 1000 less 400 material, 250 labor and 50 freight leaves 300, which is 30 percent of the
  // revenue.
  EXPECT_EQ(report[1].margin(), 300);
  EXPECT_EQ(report[1].marginPct(), 30);
  // A line's build that does not name the order still counts.
  sql("update public.build_orders set sales_order_id = null where sales_order_id = $1::bigint",
      {std::to_string(sold.id)});
  // The build is no longer found by its order, so its costs must come from the second read, by the
  // build id on the line.
  EXPECT_EQ(wait(service.marginReport())[1].margin(), 300);

  const std::string theirs = value(
      "insert into public.sales_orders (organization_id, order_number) values ($1::uuid, 'SO-9') "
      "returning id::text",
      {otherOrg_});
  // getOrder filters by id alone, so it is the backend's row access that makes the other
  // organization's order look absent.
  EXPECT_FALSE(wait(service.getOrder(std::stoll(theirs))));
  // The list still holds the cancelled order; only the margin report drops it.
  EXPECT_EQ(wait(service.listOrders()).size(), 3u);

  // Comes last, because it clears the organization for everything that follows. Without one,
  // listing gives an empty result while creating throws.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service.listOrders()).empty());
  EXPECT_THROW(wait(service.createOrder({})), SalesOrderStateError);
}

}  // namespace
}  // namespace app
