// Purchase orders against the local backend: reads, creating an order with its lines in one
// transaction under a free number, status changes and their accounting marks, receiving once.
#include "app/services/purchasing/purchase_order_service.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/services/accounting/qbo_auto_sync_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/clock.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using supabase::testing::wait;

// Works on two organizations: org_, whose owner the tests act as, and otherOrg_, whose rows must
// stay out of reach. Most tests prepare rows with direct SQL, call the service, then compare its
// answers with what the tables hold. The in-memory preferences receive the accounting marks, which
// pendingReason reads.
class PurchaseOrderServiceBackendTest : public testing::OwnerBackendTest {
 protected:
  PurchaseOrderServiceBackendTest() : OwnerBackendTest({.tag = "po", .organization = "Buyers"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base set-up returns only from that function, so it has to be
    // looked for here before any SQL runs.
    if (IsSkipped() || HasFatalFailure()) return;
    // Has to be in place before a test calls the service, or the accounting marks would land in
    // other preferences than the ones pendingReason reads.
    prefs::Preferences::setInstanceForTesting(prefs_);
    otherOrg_ =
        value("insert into public.organizations (name) values ('Other') returning id::text");
  }
  void TearDown() override {
    // The instance is global, so it is reset lest a later test work on the preferences of this
    // one.
    prefs::Preferences::setInstanceForTesting(nullptr);
    OwnerBackendTest::TearDown();
  }

  // Every supplier gets the same email and zip, which the first test reads back.
  std::int64_t newSupplier(const std::string& org, const std::string& name) {
    return std::stoll(
        value("insert into public.supplier (organization_id, supplier_name, supplier_email, "
              "supplier_zip) values ($1::uuid, $2, 'parts@supplier.test', '02134') "
              "returning id::text",
              {org, name}));
  }
  // The tracking mode decides what receiving does with the part: "none" is posted into stock,
  // "lot" and "serial" are answered as not posted.
  std::int64_t newPart(const std::string& org, const std::string& number,
                       const std::string& tracking = "none") {
    return std::stoll(
        value("insert into public.parts (organization_id, part_number, description, tracking_mode, "
              "is_active) values ($1::uuid, $2, 'part ' || $2, $3, true) returning id::text",
              {org, number, tracking}));
  }
  // An order written straight into the tables, as other systems and old versions did.
  std::int64_t rawOrder(const std::string& org, std::int64_t supplierId,
                        const std::vector<std::string>& lines) {
    // The random number keeps raw orders of one organization apart without asking the backend for
    // a free one. Status and total are not given, so the table decides them.
    const std::int64_t id = std::stoll(value(
        "insert into public.purchase_orders (organization_id, po_number, supplier_id) "
        "values ($1::uuid, 'PO-' || floor(random() * 1e9)::bigint, $2::bigint) returning id::text",
        {org, std::to_string(supplierId)}));
    // One insert for each line, in the order given, so that the ids rise with the vector; the
    // tests on line order count on this.
    for (const auto& description : lines)
      sql("insert into public.purchase_order_items (organization_id, purchase_order_id, "
          "description, quantity, unit_price) values ($1::uuid, $2::bigint, $3, 2, 7.5)",
          {org, std::to_string(id), description});
    return id;
  }
  // The placeholder tells a null status apart from a stored text.
  std::string status(std::int64_t id) {
    return value("select coalesce(status, '(none)') from public.purchase_orders where id = $1",
                 {std::to_string(id)});
  }
  // Counts org_'s orders only, so raw orders written for the other organization do not disturb a
  // comparison with "0".
  std::string orderCount() {
    return value("select count(*)::text from public.purchase_orders where organization_id = $1",
                 {org_});
  }
  // The accounting mark left by the last event, after the writes started without waiting land.
  std::optional<std::string> pendingReason() {
    // Gives the default main context up to twenty turns. FALSE makes each turn return at once when
    // nothing is ready, so an event that leaves no mark does not hang the test.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    const std::string key = std::string(QboAutoSyncService::kPendingPrefix) + "reason_" + org_;
    auto reason = prefs_->getString(key);
    // Reading also clears the mark. The next call then reports only what was raised since, and an
    // empty answer means that no event left a mark.
    wait(prefs_->remove(key));
    return reason;
  }

  static PurchaseOrderService& service() { return PurchaseOrderService::instance(); }

  std::string otherOrg_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  // The debounced push never runs: only the mark is looked at.
  base::FakeClock clock_{0};
};

TEST_F(PurchaseOrderServiceBackendTest, TheOrderItsLinesNewestFirstAndItsSupplier) {
  const std::int64_t supplierId = newSupplier(org_, "Harbor Parts");
  const std::int64_t id = rawOrder(org_, supplierId, {"filters", "belts", "hoses"});
  // A second order of the same supplier: its line would show up below if the lines were not
  // filtered by order.
  rawOrder(org_, supplierId, {"of another order"});

  const auto order = wait(service().getPurchaseOrder(id));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->supplierId(), supplierId);
  std::vector<std::string> lines;
  const std::vector<PurchaseOrderItemsRow> items = wait(service().getItemsForPurchaseOrder(id));
  for (const auto& item : items) {
    lines.push_back(item.description());
    EXPECT_EQ(item.purchaseOrderId(), id);
  }
  // Lines entered as filters, belts, hoses come back in reverse, by falling id.
  EXPECT_EQ(lines, (std::vector<std::string>{"hoses", "belts", "filters"}));

  const auto supplier = wait(service().getSupplier(supplierId));
  ASSERT_TRUE(supplier);
  EXPECT_EQ(supplier->supplierName(), "Harbor Parts");
  EXPECT_EQ(supplier->supplierEmail(), "parts@supplier.test");
  // The leading zero survives only if the zip is handled as text.
  EXPECT_EQ(supplier->supplierZip(), "02134");

  // An id a million above a real one stands for a missing row. The reads answer none or an empty
  // list instead of throwing.
  EXPECT_EQ(wait(service().getPurchaseOrder(id + 1000000)), std::nullopt);
  EXPECT_TRUE(wait(service().getItemsForPurchaseOrder(id + 1000000)).empty());
  EXPECT_EQ(wait(service().getSupplier(supplierId + 1000000)), std::nullopt);
}

TEST_F(PurchaseOrderServiceBackendTest, AnotherOrganizationsOrdersAndSuppliersAreNotSeen) {
  // The supplier and the order do exist, and their ids are known to the test, so an empty answer
  // shows that the organization boundary holds and not that a row is missing.
  const std::int64_t supplierId = newSupplier(otherOrg_, "Hidden Supply");
  const std::int64_t id = rawOrder(otherOrg_, supplierId, {"hidden"});
  EXPECT_EQ(wait(service().getPurchaseOrder(id)), std::nullopt);
  EXPECT_TRUE(wait(service().getItemsForPurchaseOrder(id)).empty());
  EXPECT_EQ(wait(service().getSupplier(supplierId)), std::nullopt);
  EXPECT_TRUE(wait(service().getPurchaseOrders()).empty());
  EXPECT_TRUE(wait(service().getSuppliers()).empty());

  // Nor may a new order name them.
  EXPECT_ANY_THROW(wait(service().createPurchaseOrder({}, std::nullopt, supplierId)));
  // The part is tried apart from the supplier, with no supplier given, so that each reference has
  // to be refused on its own.
  const std::int64_t hiddenPart = newPart(otherOrg_, "H-1");
  EXPECT_ANY_THROW(wait(service().createPurchaseOrder(
      {{.description = "hidden", .quantity = 1, .unitPrice = 1, .partId = hiddenPart}},
      std::nullopt, std::nullopt)));
  // Neither refused creation may leave an order behind, not even one without lines.
  EXPECT_EQ(orderCount(), "0");
}

TEST_F(PurchaseOrderServiceBackendTest, ListsAreEmptyWithoutAnOrganization) {
  const std::int64_t supplierId = newSupplier(org_, "Harbor Parts");
  rawOrder(org_, supplierId, {"filters"});
  // Proves that there is something to list, so the empty answers below come from the missing
  // organization.
  ASSERT_EQ(wait(service().getPurchaseOrders()).size(), 1u);
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_TRUE(wait(service().getPurchaseOrders()).empty());
  EXPECT_TRUE(wait(service().getSuppliers()).empty());
}

// A line whose price is not known yet is stored without one, not at $0.
TEST_F(PurchaseOrderServiceBackendTest, ALineWithoutAPriceIsStoredWithoutOne) {
  // One line has no price and one has, which shows that the missing price neither fails the order
  // nor spoils its total.
  const auto order = wait(service().createPurchaseOrder(
      {{.description = "price to come", .quantity = 2}, {.description = "bolts", .quantity = 4,
                                                         .unitPrice = 0.5}},
      std::nullopt, newSupplier(org_, "Harbor Parts")));
  // Only the bolts count: 4 x 0.5 = 2.0. The line without a price adds nothing.
  EXPECT_DOUBLE_EQ(order.totalAmount(), 2.0);
  // The coalesce gives the text "null" for a missing price, where a stored zero would read as a
  // number.
  EXPECT_EQ(value("select coalesce(unit_price::text, 'null') from public.purchase_order_items "
                  "where purchase_order_id = $1 and description = 'price to come'",
                  {std::to_string(order.id())}),
            "null");
}

TEST_F(PurchaseOrderServiceBackendTest, CreatesADraftWithItsLinesTotalAndDay) {
  const std::int64_t supplierId = newSupplier(org_, "Harbor Parts");
  const std::int64_t part = newPart(org_, "ABC-1");
  // The descriptions carry double quotes, an apostrophe and an emoji to show that text passes
  // through JSON and SQL unchanged. The last line has a price but quantity 0, which is allowed.
  const auto order = wait(service().createPurchaseOrder(
      {{.description = "ABC-1 \"bracket\" 🔩", .quantity = 2, .unitPrice = 10.50, .partId = part},
       {.description = "O'Brien freight", .quantity = 3, .unitPrice = 1.25},
       {.description = "none yet", .quantity = 0, .unitPrice = 4}},
      "call before delivery", supplierId, base::DateTime::local(2027, 1, 15, 23, 30)));
  EXPECT_TRUE(std::regex_match(order.poNumber(), std::regex("PO-[0-9]{8}"))) << order.poNumber();
  EXPECT_EQ(order.status(), "draft");
  // 2 x 10.50 + 3 x 1.25 + 0 x 4 = 21 + 3.75 + 0 = 24.75.
  EXPECT_DOUBLE_EQ(order.totalAmount(), 24.75);
  EXPECT_EQ(order.supplierId(), supplierId);
  const auto stored =
      sql("select expected_delivery::text as day, user_id::text as uid, notes from "
          "public.purchase_orders where id = $1",
          {std::to_string(order.id())});
  // The delivery was given as 23:30 local time. Converted to UTC it would fall on the 16th in
  // zones west of Greenwich, so this holds only when the local day is sent.
  EXPECT_EQ(stored[0]["day"], "2027-01-15");
  // The service sends no user with the order; the backend fills in the signed-in one.
  EXPECT_EQ(stored[0]["uid"], ownerId_);
  EXPECT_EQ(stored[0]["notes"], "call before delivery");

  const auto items = wait(service().getItemsForPurchaseOrder(order.id()));
  ASSERT_EQ(items.size(), 3u);
  // The line entered last comes first, so the indexes run against the order of the input above.
  EXPECT_EQ(items[0].description(), "none yet");
  EXPECT_EQ(items[1].description(), "O'Brien freight");
  // A free-form line keeps no part, since its JSON has no part_id at all.
  EXPECT_EQ(items[1].partId(), std::nullopt);
  EXPECT_EQ(items[2].description(), "ABC-1 \"bracket\" 🔩");
  EXPECT_EQ(items[2].partId(), part);
  EXPECT_DOUBLE_EQ(items[2].lineTotal(), 21.0);

  // An order without lines, notes, supplier or day is valid: its total is 0 and its delivery day
  // stays null.
  const auto empty = wait(service().createPurchaseOrder({}, std::nullopt, std::nullopt));
  EXPECT_DOUBLE_EQ(empty.totalAmount(), 0.0);
  EXPECT_TRUE(wait(service().getItemsForPurchaseOrder(empty.id())).empty());
  EXPECT_EQ(value("select coalesce(expected_delivery::text, 'null') from public.purchase_orders "
                  "where id = $1",
                  {std::to_string(empty.id())}),
            "null");
  EXPECT_NE(empty.poNumber(), order.poNumber());
}

TEST_F(PurchaseOrderServiceBackendTest, FiguresThatAreNotNumbersAreRefusedBeforeWriting) {
  // The text is beyond the range of a double, so strtod answers infinity.
  const double inf = std::strtod("1e400", nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double quantity, unitPrice;
  };
  // The cases cover both infinities and NaN as quantity, infinity as price, and last two finite
  // figures whose product overflows.
  for (const Case c :
       {Case{inf, 1}, Case{-inf, 1}, Case{nan, 1}, Case{1, inf}, Case{1e300, 1e300}}) {
    try {
      wait(service().createPurchaseOrder(
          {{.description = "x", .quantity = c.quantity, .unitPrice = c.unitPrice}}, std::nullopt,
          std::nullopt));
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << c.quantity << " x " << c.unitPrice << " was written";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), PurchaseOrderService::kBadFigure);
    }
  }
  // All the cases together must leave no order, as the figures are checked before the first
  // backend call.
  EXPECT_EQ(orderCount(), "0");
  // A negative quantity is a figure; receiving skips it.
  const auto order = wait(service().createPurchaseOrder(
      {{.description = "credit", .quantity = -1, .unitPrice = 5}}, std::nullopt, std::nullopt));
  // The sign is kept in the total: -1 x 5 = -5.
  EXPECT_DOUBLE_EQ(order.totalAmount(), -5.0);
}

TEST_F(PurchaseOrderServiceBackendTest, ATakenNumberGivesTheNextFreeOneAndOrdersAtOnceDiffer) {
  // Numbers for the next 20 seconds of the clock are taken: the order gets the first after them.
  const std::string first = value(
      "with now_ms as (select (floor(extract(epoch from clock_timestamp()) * 1000)::bigint) "
      "% 100000000 as n) "
      "insert into public.purchase_orders (organization_id, po_number) "
      "select $1::uuid, 'PO-' || lpad(((n + g) % 100000000)::text, 8, '0') "
      "from now_ms, generate_series(0, 19999) g returning po_number",
      {org_});
  // The row with the highest id is the end of the block of 20000 numbers, one for each millisecond
  // of those 20 seconds.
  const std::string last = value(
      "select po_number from public.purchase_orders where organization_id = $1 "
      "order by id desc limit 1",
      {org_});
  // Drops the "PO-" and adds one, wrapping at eight digits: PO-00001234 gives 1235, and
  // PO-99999999 gives 0.
  const std::int64_t expected = (std::stoll(last.substr(3)) + 1) % 100000000;
  const auto order = wait(service().createPurchaseOrder({}, std::nullopt, std::nullopt));
  char want[16];
  // Pads back to eight digits, so 1235 is written PO-00001235. With the prefix that is 11
  // characters and the terminator, which fits the buffer.
  std::snprintf(want, sizeof want, "PO-%08lld", static_cast<long long>(expected));
  EXPECT_EQ(order.poNumber(), want) << "block began at " << first;

  // All three orders are asked for before the first wait, so their creations can overlap and
  // compete for the same number.
  auto a = service().createPurchaseOrder({}, std::nullopt, std::nullopt);
  auto b = service().createPurchaseOrder({}, std::nullopt, std::nullopt);
  auto c = service().createPurchaseOrder({}, std::nullopt, std::nullopt);
  // A set drops duplicates, so four entries mean that the three numbers differ from each other and
  // from the earlier order's.
  const std::set<std::string> numbers = {wait(a).poNumber(), wait(b).poNumber(), wait(c).poNumber(),
                                         order.poNumber()};
  EXPECT_EQ(numbers.size(), 4u);
}

TEST_F(PurchaseOrderServiceBackendTest, AFailingLineLeavesNoOrder) {
  const std::int64_t part = newPart(org_, "P-1");
  const std::string before = orderCount();
  // The good line stands first on purpose: if the order and its lines were not written together,
  // it would already be stored when the second one fails on its unknown part.
  EXPECT_ANY_THROW(wait(service().createPurchaseOrder(
      {{.description = "fine", .quantity = 1, .unitPrice = 2, .partId = part},
       {.description = "no such part", .quantity = 1, .unitPrice = 2, .partId = part + 1000000}},
      std::nullopt, std::nullopt)));
  EXPECT_EQ(orderCount(), before);
  // Counted over the whole organization and not by order, so a line left without its order would
  // be found too.
  EXPECT_EQ(value("select count(*)::text from public.purchase_order_items where "
                  "organization_id = $1",
                  {org_}),
            "0");
}

TEST_F(PurchaseOrderServiceBackendTest, SentOnlyFromADraftAndEachMoveLeavesItsMark) {
  const auto order = wait(service().createPurchaseOrder(
      {{.description = "freight", .quantity = 1, .unitPrice = 3}}, std::nullopt, std::nullopt));
  // The only line is free-form, so receiving has no catalog line to report and each step below
  // answers an empty list.
  const std::int64_t id = order.id();
  // `status` is what is asked for, `after` is what the table must hold then, and `mark` is the
  // accounting reason expected, none when the step must raise no event.
  struct Step {
    std::string status, after;
    std::optional<std::string> mark;
  };
  // The steps build on each other, so their order matters. "sent" is tried over a draft, a sent, a
  // received and a paid order, and takes effect only the first time. "received" and "paid" leave
  // the same mark, and "confirmed" is stored without one.
  const Step steps[] = {
      {"sent", "sent", "purchaseOrderSent"},
      {"sent", "sent", std::nullopt},  // already sent: nothing changes
      {"confirmed", "confirmed", std::nullopt},
      {"received", "received", "purchaseOrderPaid"},
      {"sent", "received", std::nullopt},
      {"paid", "paid", "purchaseOrderPaid"},
      {"sent", "paid", std::nullopt},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(wait(service().updatePurchaseOrderStatus(id, step.status)).empty());
    EXPECT_EQ(status(id), step.after) << step.status;
    // pendingReason has cleared the mark of the step before, so a mark found here belongs to this
    // step.
    EXPECT_EQ(pendingReason(), step.mark) << step.status << " to " << step.after;
  }
  // An order written without a status counts as a draft.
  const std::int64_t raw = rawOrder(org_, newSupplier(org_, "S"), {});
  // Null has to be set by hand, as the service itself is never asked to write an order without a
  // status.
  sql("update public.purchase_orders set status = null where id = $1", {std::to_string(raw)});
  wait(service().updatePurchaseOrderStatus(raw, "sent"));
  EXPECT_EQ(status(raw), "sent");
}

TEST_F(PurchaseOrderServiceBackendTest, ReceivingMakesTheDefaultLocationsAndHappensOnce) {
  // The organization has no location: the defaults are made and the warehouse takes the stock.
  const std::int64_t part = newPart(org_, "PL-1");
  // The freight has no part, so only the bolts can reach the stock.
  const auto order = wait(service().createPurchaseOrder(
      {{.description = "freight", .quantity = 1, .unitPrice = 3},
       {.description = "bolts", .quantity = 6, .unitPrice = 0.25, .partId = part}},
      std::nullopt, std::nullopt));
  const std::string id = std::to_string(order.id());
  wait(service().updatePurchaseOrderStatus(order.id(), "sent"));
  // Called for its side effect: the writes of the send land and its mark is dropped before the
  // receipt.
  pendingReason();
  // Open screens that show stock hear of the receipt; a refused one tells them nothing.
  int stockNotices = 0;
  const auto stock = TableChanges::of("parts");
  // The listener counts into a local variable by reference, so it has to be removed before the
  // test ends.
  const auto listener = stock->addListener([&] { ++stockNotices; });
  const auto receipt = wait(service().receivePurchaseOrderIntoInventory(order.id()));
  EXPECT_EQ(receipt.error, std::nullopt);
  EXPECT_TRUE(receipt.notPosted.empty());
  EXPECT_EQ(status(order.id()), "received");
  // One receipt gives one notice for "parts", however many lines it posted.
  EXPECT_EQ(stockNotices, 1);
  // Sorted by name descending, the warehouse comes before the truck; these two are all that the
  // receipt made.
  EXPECT_EQ(value("select string_agg(name, ',' order by name desc) from public.storage_locations "
                  "where organization_id = $1",
                  {org_}),
            "Warehouse,Service Truck");
  // A single entry shows that all 6 bolts went to the warehouse and none to the truck.
  EXPECT_EQ(value("select string_agg(location_name || '=' || quantity::text, ',') from "
                  "public.part_locations where part_id = $1",
                  {std::to_string(part)}),
            "Warehouse=6");
  // Kept to compare after the repeated receipts, which must not move the time of the first one.
  const std::string receivedAt =
      value("select received_at::text from public.purchase_orders where id = $1", {id});
  EXPECT_FALSE(receivedAt.empty());
  const std::string layers =
      "select count(*)::text from public.inventory_cost_layers where purchase_order_id = $1";
  // The bolts give one cost layer; the freight line gives none.
  EXPECT_EQ(value(layers, {id}), "1");

  // A second receipt, straight or through the status, posts nothing.
  EXPECT_TRUE(wait(service().receivePurchaseOrderIntoInventory(order.id())).notPosted.empty());
  // The order is already received, yet this neither throws nor reports lines: a repeated receipt
  // is not a refusal.
  EXPECT_TRUE(wait(service().updatePurchaseOrderStatus(order.id(), "received")).empty());
  EXPECT_EQ(value("select received_at::text from public.purchase_orders where id = $1", {id}),
            receivedAt);
  EXPECT_EQ(value(layers, {id}), "1");
  EXPECT_EQ(value("select quantity::text from public.part_locations where part_id = $1",
                  {std::to_string(part)}),
            "6");

  // Read afresh because the repeated receipt through the status carried no error and so raised a
  // notice as well, although it posted nothing.
  const int noticesBefore = stockNotices;
  const auto missing = wait(service().receivePurchaseOrderIntoInventory(order.id() + 1000000));
  // Called directly, the receipt answers the refusal as text and throws nothing; the status change
  // further down throws for the same missing order.
  EXPECT_EQ(missing.error, "Purchase order not found.");
  EXPECT_EQ(stockNotices, noticesBefore);
  stock->removeListener(listener);
  EXPECT_THROW(wait(service().updatePurchaseOrderStatus(order.id() + 1000000, "received")),
               std::runtime_error);
}

TEST_F(PurchaseOrderServiceBackendTest, ReceivingPostsCatalogLinesOnceIntoTheWarehouse) {
  const std::int64_t supplierId = newSupplier(org_, "Harbor Parts");
  // A truck sorts after the warehouse by name descending only if named so; the type decides.
  sql("insert into public.storage_locations (organization_id, name, location_type) values "
      "($1::uuid, 'Zulu Truck', 'truck'), ($1::uuid, 'Main Warehouse', 'warehouse')",
      {org_});
  // One part of each tracking mode, so that a single receipt shows which lines are posted and
  // which are answered back.
  const std::int64_t plain = newPart(org_, "PL-1");
  const std::int64_t lot = newPart(org_, "LT-1", "lot");
  const std::int64_t serial = newPart(org_, "SN-1", "serial");
  // Each line has its part to play: the first is posted, the lot and serial lines are refused, the
  // one with quantity 0 is skipped without a report, and the freight has no part to post.
  const auto order = wait(service().createPurchaseOrder(
      {{.description = "plain", .quantity = 3, .unitPrice = 4.5, .partId = plain},
       {.description = "lot part", .quantity = 2, .unitPrice = 1, .partId = lot},
       {.description = "serial part", .quantity = 1, .unitPrice = 9, .partId = serial},
       {.description = "nothing", .quantity = 0, .unitPrice = 9, .partId = plain},
       {.description = "freight", .quantity = 1, .unitPrice = 20}},
      std::nullopt, supplierId));
  // A line stored without its quantity is received as 1.
  sql("insert into public.purchase_order_items (organization_id, purchase_order_id, description, "
      "part_id) values ($1::uuid, $2, 'no quantity or price', $3)",
      {org_, std::to_string(order.id()), std::to_string(plain)});
  wait(service().updatePurchaseOrderStatus(order.id(), "sent"));

  const auto notPosted = wait(service().updatePurchaseOrderStatus(order.id(), "received"));
  // The refused lines come back with the last entered first, like the lines of the order. The zero
  // and freight lines are not among them.
  EXPECT_EQ(notPosted, (std::vector<std::string>{"serial part", "lot part"}));
  // 3 from the first line and 1 from the line stored without a quantity make 4.
  EXPECT_EQ(value("select quantity::text from public.part_locations where part_id = $1 and "
                  "location_name = 'Main Warehouse'",
                  {std::to_string(plain)}),
            "4");
  // Two lines were posted, so there are two moves, each with the order's id in its note.
  EXPECT_EQ(value("select count(*)::text from public.inventory_moves where purchase_order_id = $1 "
                  "and notes = $2",
                  {std::to_string(order.id()), "PO #" + std::to_string(order.id()) + " received"}),
            "2");

  // Received again, set back by a send, received again: nothing more is posted.
  wait(service().updatePurchaseOrderStatus(order.id(), "sent"));
  // The send before this changed nothing, since "sent" is written only over a draft, so the order
  // is still received when it is received again.
  wait(service().updatePurchaseOrderStatus(order.id(), "received"));
  EXPECT_EQ(value("select count(*)::text from public.inventory_moves where purchase_order_id = $1",
                  {std::to_string(order.id())}),
            "2");
  // Sorted by line id, which is the order of entry. The line without a price enters the stock at
  // cost 0.
  EXPECT_EQ(value("select string_agg(qty_received::text || ' @ ' || unit_cost::text, ', ' "
                  "order by purchase_order_item_id) from public.inventory_cost_layers where "
                  "purchase_order_id = $1",
                  {std::to_string(order.id())}),
            "3 @ 4.5, 1 @ 0");
  // The lot and serial parts took nothing.
  EXPECT_EQ(value("select count(*)::text from public.part_locations where part_id in ($1, $2)",
                  {std::to_string(lot), std::to_string(serial)}),
            "0");
}

TEST_F(PurchaseOrderServiceBackendTest, CatalogSearchMatchesAnyFieldIgnoringCase) {
  // C-300 matches "bracket" but is inactive, so it must not appear in any result. The manufacturer
  // number is derived from the part number, A-100 giving MFG-A-100.
  for (const auto& [number, description, active] :
       {std::tuple{"A-100", "Hex bolt", true}, std::tuple{"B-200", "Bracket, steel", true},
        std::tuple{"C-300", "Retired bracket", false}}) {
    sql("insert into public.parts (organization_id, part_number, description, is_active, "
        "mfg_part_number) values ($1::uuid, $2, $3, $4, 'MFG-' || $2)",
        {org_, number, description, active ? "true" : "false"});
  }
  // Matches the search word and is active, but belongs to the other organization, so only the
  // organization filter keeps it out.
  sql("insert into public.parts (organization_id, part_number, description, is_active) values "
      "($1::uuid, 'Z-900', 'hidden bracket', true)",
      {otherOrg_});
  auto numbers = [](const std::vector<PartsRow>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.push_back(p.partNumber().value_or(""));
    return out;
  };
  auto& builds = BuildOrderService::instance();
  // The spaces around the word are ignored as well as its case. Of the three parts with "bracket"
  // in the description, only B-200 is both active and in this organization.
  EXPECT_EQ(numbers(wait(builds.searchCatalogParts("  BRACKET "))),
            (std::vector<std::string>{"B-200"}));
  // Found by the manufacturer number alone: "mfg-a" is within MFG-A-100 but not within MFG-B-200.
  EXPECT_EQ(numbers(wait(builds.searchCatalogParts("mfg-a"))), (std::vector<std::string>{"A-100"}));
  // An empty search lists all the active parts of the organization, here from B to A.
  EXPECT_EQ(numbers(wait(builds.searchCatalogParts(""))),
            (std::vector<std::string>{"B-200", "A-100"}));
  // The limit applies after the sorting, so one row means the first of the list above.
  EXPECT_EQ(numbers(wait(builds.searchCatalogParts("", 1))), (std::vector<std::string>{"B-200"}));
  // Quotes and semicolons are taken as plain search text, which matches no part.
  EXPECT_TRUE(wait(builds.searchCatalogParts("'; drop table parts; --")).empty());
  AuthService::instance().setOrganizationContext(std::nullopt);
  // The same empty search found two parts before, so the missing organization is what empties it.
  EXPECT_TRUE(wait(builds.searchCatalogParts("")).empty());
}

}  // namespace
}  // namespace app
