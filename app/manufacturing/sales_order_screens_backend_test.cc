// The sales order screens headless against the local backend: the list's empty text, margin
// view and new-order dialog with its refusals, the detail's lines with their Build button and the shipment of what
// is open, with its stock issues told; an id that is no number; and failed reads, launches and
// shipments that say why and leave the screen usable.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/manufacturing/sales_order_screens.h"
#include "app/services/sales_orders/sales_order_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;
using Step = app::testing::FaultProxy::Step;
using app::testing::RouterHarness;

// Wraps a plain string as the ValueKey finder, for the widget keys listed in the screens' header.
Finder keyNamed(const std::string& key) { return find::byKey(ValueKey(key)); }

// Puts a FaultProxy between the app and the backend and gives the tests one BOM named "Dump body"
// to pick from.
class SalesOrderScreensTest : public app::testing::OwnerBackendTest {
 protected:
  SalesOrderScreensTest() : OwnerBackendTest({.tag = "so-screens", .organization = "Bodies Ltd"}) {}

  // Answers with the proxy's address in place of the backend's own, so requests the screens make
  // pass through proxy_, where they can be counted with seen() or refused by a policy.
  std::string backendUrl() override {
    proxy_ = std::make_unique<app::testing::FaultProxy>(env_->url);
    return proxy_->url();
  }
  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the insert
    // below would still run with nothing set up for it.
    if (IsSkipped()) return;
    bom_ = std::stoll(value(
        "insert into public.assembly_boms (organization_id, name, assembly_number) "
        "values ($1::uuid, 'Dump body', 'ASM-1') returning id::text",
        {org_}));
  }

  // Pumps frames until the finder matches. The finder's description is passed along to name what
  // was awaited.
  void until(RouterHarness& h, const Finder& f) {
    h.t.pumpUntil([&] { return h.t.exists(f); }, f.description);
  }
  // Requests to that path refused from now on.
  void refuse(const std::string& method, const std::string& path) {
    // Replaces the whole policy, so a second call drops the first refusal, and a null policy
    // forwards everything again. The prefix match also covers query strings, yet
    // "/rest/v1/sales_orders" does not catch "/rest/v1/sales_order_items". The strings are
    // captured by value because the policy outlives this call.
    proxy_->policy = [method, path](const app::testing::ProxyRequest& r) {
      return r.method == method && r.target.starts_with(path) ? Step::kRefuse : Step::kForward;
    };
  }
  // One line reads as description|quantity|price|has a BOM|part, such as "Dump body|1|0|t|none".
  // concat_ws leaves out nulls, so a missing part is spelled "none" to keep its place in the text.
  std::string lines(std::int64_t order) {
    return value(
        "select string_agg(concat_ws('|', description, quantity, unit_price, bom_id is not null, "
        "coalesce(part_id::text, 'none')), ', ' order by id) from public.sales_order_items "
        "where sales_order_id = $1::bigint",
        {std::to_string(order)});
  }
  // Inserts a part with a number and nothing else, and returns its id for use in an order line.
  std::int64_t part(const std::string& number) {
    return std::stoll(
        value("insert into public.parts (organization_id, part_number) values ($1::uuid, $2) "
              "returning id::text",
              {org_, number}));
  }

  // Filled by backendUrl(), so it must not be used before the fixture has asked for the address.
  std::unique_ptr<app::testing::FaultProxy> proxy_;
  std::int64_t bom_ = 0;
};

TEST_F(SalesOrderScreensTest, TheDialogCreatesOneLineAndItsBuildLaunchesOnce) {
  RouterHarness h;
  h.go("/sales-orders");
  until(h, find::text("No sales orders. Create an MTO order to launch builds."));

  // A blank description is refused with the dialog kept open, the rest of what was typed kept.
  h.tapKey("so-new");
  until(h, keyNamed("so-new-description"));
  // Spaces rather than an empty text, which shows that the description is trimmed before it is
  // checked.
  h.type("so-new-description", "   ");
  h.tapKey("so-new-create");
  h.settle();
  EXPECT_TRUE(h.shows("Enter a line description."));
  EXPECT_TRUE(h.t.exists(keyNamed("so-new-create"))) << "the dialog stays open";
  // Counted in the database as well, since an open dialog alone would not prove that nothing was
  // written.
  EXPECT_EQ(value("select count(*)::text from public.sales_orders where organization_id = $1::uuid",
                  {org_}),
            "0");

  // The untouched defaults are still in their fields after the refused attempt.
  EXPECT_EQ(h.field("so-new-qty"), "1");
  EXPECT_EQ(h.field("so-new-price"), "0");
  // The spaces around the name are gone from the stored line, as the check of lines() below shows.
  h.type("so-new-description", " Dump body ");
  h.tapKey("so-new-bom");
  // The BOM's name may be found more than once while the menu is open, so the last match is the
  // one tapped.
  h.t.tap(find::text("Dump body").last());
  h.settle();
  // Letters in "Qty" used to be taken as one and a blank price as 0: each is refused now.
  h.type("so-new-qty", "two");
  h.type("so-new-price", "");
  h.tapKey("so-new-create");
  h.settle();
  EXPECT_TRUE(h.shows("Enter a quantity like 2000."));
  EXPECT_TRUE(h.shows("Enter a price like 1250.50."));
  EXPECT_EQ(h.field("so-new-qty"), "two");
  h.type("so-new-qty", "1");
  h.type("so-new-price", "0");
  h.tapKey("so-new-create");
  h.t.pumpUntil([&] { return h.stack().back().starts_with("/sales-orders/"); }, "the order");
  // Creating an order opens it, so the id is read from the route: "/sales-orders/42" without its
  // prefix leaves 42.
  const std::int64_t order = std::stoll(h.stack().back().substr(strlen("/sales-orders/")));
  EXPECT_EQ(lines(order), "Dump body|1|0|t|none");
  const std::string line = value(
      "select id::text from public.sales_order_items where sales_order_id = $1::bigint",
      {std::to_string(order)});
  until(h, keyNamed("so-build-" + line));
  EXPECT_TRUE(h.shows("Status: open"));
  EXPECT_TRUE(h.shows("Qty 1.0 · shipped 0.0 · $0.00"));

  h.tapKey("so-build-" + line);
  until(h, find::text("Build launched."));
  until(h, find::textContaining(" · BO #"));
  // The build's number takes the place of the button, which is what keeps a line from being
  // launched twice.
  EXPECT_FALSE(h.t.exists(keyNamed("so-build-" + line)));
  EXPECT_TRUE(h.shows("Status: in_production"));
}

TEST_F(SalesOrderScreensTest, TheDialogRefusesANonPositiveQtyAndAnUnreadablePrice) {
  RouterHarness h;
  h.go("/sales-orders");
  until(h, find::text("No sales orders. Create an MTO order to launch builds."));
  h.tapKey("so-new");
  until(h, keyNamed("so-new-description"));
  h.type("so-new-description", "Tipper");
  // Each row has one bad field, so the expected refusal can come from that field alone. The comma
  // in "2,000" is refused for a quantity although a price may have one, and "1e999" is too large
  // for a double.
  const struct {
    const char *qty, *price, *refusal;
  } refused[] = {{"-2", "10", "Enter a quantity above 0."},
                 {"0", "10", "Enter a quantity above 0."},
                 {"1,25", "10", "Enter a quantity like 2000."},
                 {"$2", "10", "Enter a quantity like 2000."},
                 {"2,000", "10", "Enter a quantity like 2000."},
                 {"", "10", "Enter a quantity like 2000."},
                 {"2", "ten", "Enter a price like 1250.50."},
                 {"2", "-5", "Enter a price like 1250.50."},
                 {"2", "1e999", "Enter a price like 1250.50."}};
  // Both fields are typed again for each row, so a bad value from the row before cannot cause the
  // refusal.
  for (const auto& c : refused) {
    h.type("so-new-qty", c.qty);
    h.type("so-new-price", c.price);
    h.tapKey("so-new-create");
    h.settle();
    EXPECT_TRUE(h.shows(c.refusal)) << c.qty << " " << c.price;
    EXPECT_TRUE(h.t.exists(keyNamed("so-new-description"))) << "the dialog stays open";
  }
  EXPECT_EQ(value("select count(*)::text from public.sales_orders where organization_id = $1::uuid",
                  {org_}),
            "0");

  // The same dialog still creates the order after all the refusals. The price may be typed with a
  // dollar sign and a thousands comma, "$1,250.50" being stored as 1250.5, and with no BOM picked
  // the fourth field is f.
  h.type("so-new-qty", "2000");
  h.type("so-new-price", "$1,250.50");
  h.tapKey("so-new-create");
  h.t.pumpUntil([&] { return h.stack().back().starts_with("/sales-orders/"); }, "the order");
  const std::int64_t order = std::stoll(h.stack().back().substr(strlen("/sales-orders/")));
  EXPECT_EQ(lines(order), "Tipper|2000|1250.5|f|none");
}

TEST_F(SalesOrderScreensTest, TheMarginViewSwitchesWithoutReading) {
  const SalesOrder sold = wait(SalesOrderService::instance().createOrder(
      {{.description = "Body", .qty = 2, .unitPrice = 500}}));
  // The shipment is written straight to the table to give the order a freight cost: 2 x 500 is
  // 1,000 of revenue, less 250 leaves 750, which is 75.0%.
  sql("insert into public.shipments (organization_id, shipment_number, sales_order_id, "
      "freight_amount) values ($1::uuid, 'SH-1', $2::bigint, 250)",
      {org_, std::to_string(sold.id)});
  RouterHarness h;
  h.go("/sales-orders");
  until(h, keyNamed("so-order-" + std::to_string(sold.id)));
  EXPECT_TRUE(h.shows("open"));
  // Taken once the list is shown, so a request made by the switch itself would raise the count.
  const std::size_t reads = proxy_->seen().size();
  h.tapKey("so-mode");
  EXPECT_TRUE(h.shows("SO margin"));
  EXPECT_TRUE(h.shows(sold.orderNumber));
  EXPECT_TRUE(h.shows("Rev $1,000.00 · Cost $250.00 · Margin $750.00 (75.0%)"));
  h.tapKey("so-mode");
  EXPECT_TRUE(h.shows("Sales orders"));
  EXPECT_EQ(proxy_->seen().size(), reads) << "switching reads nothing";
  // The counterpart of the check above: a refresh does raise the count, so the proxy is seeing the
  // screen's reads.
  h.tapKey("so-refresh");
  until(h, keyNamed("so-order-" + std::to_string(sold.id)));
  EXPECT_GT(proxy_->seen().size(), reads);

  h.tapKey("so-order-" + std::to_string(sold.id));
  EXPECT_EQ(h.stack().back(), "/sales-orders/" + std::to_string(sold.id));
}

TEST_F(SalesOrderScreensTest, ShippingTellsTheStockIssuesAndThenNothingIsLeft) {
  const SalesOrder order = wait(SalesOrderService::instance().createOrder(
      {{.description = "Body A", .partId = part("EMPTY-A"), .qty = 5},
       {.description = "Body B", .partId = part("EMPTY-B"), .qty = 1}}));
  // Body A now has 3 of 5 open and Body B 1 of 1, so one shipment has two lines to issue stock
  // for.
  sql("update public.sales_order_items set shipped_qty = 2 where description = 'Body A' and "
      "sales_order_id = $1::bigint",
      {std::to_string(order.id)});
  RouterHarness h;
  h.go("/sales-orders/" + std::to_string(order.id));
  until(h, find::text("Qty 5.0 · shipped 2.0 · $0.00"));
  EXPECT_TRUE(h.shows(order.orderNumber));

  h.tapKey("so-ship");
  // A blank tracking number must be stored as null. concat_ws then leaves it out, and the query
  // below gives "1" rather than "1|" with something after it.
  h.type("so-tracking", "  ");
  h.tapKey("so-ship-confirm");
  // regex_match has to cover the whole text, so a missing or a third stock issue line fails as
  // surely as a wrong number format.
  const std::regex told("Shipped SH-[0-9]{8}\nStock issue: [^\n]+\nStock issue: [^\n]+");
  h.t.pumpUntil(
      [&] {
        // More than one text may contain the prefix, so each match is tried against the full
        // pattern.
        const Finder shipped = find::textContaining("Shipped SH-");
        for (std::size_t i = 0; i < h.t.findAll(shipped).size(); ++i)
          if (std::regex_match(h.t.props<RawTextProps>(shipped.at(i)).text, told)) return true;
        return false;
      },
      "the shipment with its stock issues");
  // The lines are read again after shipping: the 2 shipped before and the 3 now make 5.
  until(h, find::text("Qty 5.0 · shipped 5.0 · $0.00"));
  EXPECT_TRUE(h.shows("Status: shipped"));
  EXPECT_EQ(value("select concat_ws('|', count(*), max(tracking_number)) from public.shipments "
                  "where sales_order_id = $1::bigint",
                  {std::to_string(order.id)}),
            "1");
  // The shipment's message is left to go first, so that the next one is checked by itself.
  h.waitOutSnackBar();
  h.tapKey("so-ship");
  EXPECT_TRUE(h.shows("Nothing left to ship."));
  // With nothing open the message comes in place of the dialog.
  EXPECT_FALSE(h.t.exists(keyNamed("so-tracking")));
}

// The screen ends its loading with a dash for the status and no lines, rather than with a spinner
// or a failure.
TEST_F(SalesOrderScreensTest, AnIdThatIsNoNumberShowsOrderNothing) {
  RouterHarness h;
  h.go("/sales-orders/abc");
  until(h, keyNamed("so-status"));
  EXPECT_TRUE(h.shows("Sales order"));
  EXPECT_TRUE(h.shows("Status: —"));
  EXPECT_FALSE(h.t.exists(find::textContaining("Qty ")));
}

TEST_F(SalesOrderScreensTest, FailuresSayWhyAndLeaveTheScreenUsable) {
  // The line has a BOM, so the detail screen offers the Build button that the later steps need.
  const SalesOrder order = wait(SalesOrderService::instance().createOrder(
      {{.bomId = bom_, .description = "Trailer", .qty = 1, .unitPrice = 900}}));
  const std::string line = value(
      "select id::text from public.sales_order_items where sales_order_id = $1::bigint",
      {std::to_string(order.id)});

  refuse("GET", "/rest/v1/sales_orders");
  {
    // The harness lives in its own block, so this screen is gone before the next one starts its
    // reads under another policy.
    RouterHarness h;
    h.go("/sales-orders");
    until(h, keyNamed("so-retry"));
    EXPECT_TRUE(h.t.exists(find::textContaining("Could not load the sales orders.\n")));
    proxy_->policy = nullptr;
    h.tapKey("so-retry");
    until(h, keyNamed("so-order-" + std::to_string(order.id)));
  }

  // Margins that cannot be read leave the orders reachable.
  refuse("GET", "/rest/v1/shipments");
  {
    RouterHarness h;
    h.go("/sales-orders");
    until(h, keyNamed("so-order-" + std::to_string(order.id)));
    h.tapKey("so-mode");
    until(h, keyNamed("so-margin-retry"));
    EXPECT_TRUE(h.t.exists(find::textContaining("Could not load the margins.\n")));
    proxy_->policy = nullptr;
    h.tapKey("so-margin-retry");
    until(h, keyNamed("so-margin-0"));
  }

  // The order itself can still be read here; refusing its lines is enough to bring up the retry.
  refuse("GET", "/rest/v1/sales_order_items");
  RouterHarness h;
  h.go("/sales-orders/" + std::to_string(order.id));
  until(h, keyNamed("so-detail-retry"));
  proxy_->policy = nullptr;
  h.tapKey("so-detail-retry");
  until(h, keyNamed("so-build-" + line));

  refuse("POST", "/rest/v1/rpc/release_build_order");
  h.tapKey("so-build-" + line);
  // Waits for the message and the enabled button together, since they need not come in the same
  // frame. The key is checked before enabled(), so a button that is missing for a while is not
  // asked about.
  h.t.pumpUntil(
      [&] {
        h.t.pump(std::chrono::milliseconds(20));
        return h.t.exists(find::byKind("SnackBar")) && h.t.exists(keyNamed("so-build-" + line)) &&
               h.enabled("so-build-" + line);
      },
      "the Build button again");
  EXPECT_TRUE(h.enabled("so-ship"));
  EXPECT_TRUE(h.t.exists(find::byKind("SnackBar")));
  // The refused launch left no build behind, so pressing the button again would start from
  // nothing.
  EXPECT_EQ(value("select count(*)::text from public.build_orders where organization_id = $1::uuid",
                  {org_}),
            "0");
  h.waitOutSnackBar();

  refuse("POST", "/rest/v1/shipments");
  h.tapKey("so-ship");
  h.tapKey("so-ship-confirm");
  h.t.pumpUntil([&] { return h.t.exists(find::byKind("SnackBar")); }, "the failure");
  h.settle();
  // After the refused shipment the button can be pressed again, and no shipment number has been
  // told.
  EXPECT_TRUE(h.enabled("so-ship"));
  EXPECT_FALSE(h.t.exists(find::textContaining("Shipped SH-")));
  proxy_->policy = nullptr;
}

}  // namespace
}  // namespace app
