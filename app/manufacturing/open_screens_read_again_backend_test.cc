// The shop's list screens, open on the app's router against the local backend, while a row they
// show is written through the service another screen uses: each hears its table's notice and
// shows the row as it now is, without being left or refreshed by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/inventory/inventory_backend_fixture.h"
#include "app/services/parts/part_catalog_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "app/services/purchasing/purchase_request_service.h"
#include "app/services/quality/quality_inspection_service.h"
#include "app/wexloom/nav/router_test_support.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;

// Declared ahead because the case's functions take the fixture by reference, while the fixture in
// turn is parameterized by the case.
class OpenScreensReadAgainTest;

// What a case expects once the write landed: the key shown (or gone), and a text under the page.
struct Shown {
  // Empty means no key is looked for and the text alone decides. With a key, present says whether
  // it must be there or must have gone.
  std::string key;
  bool present = true;
  std::string text;
};

// One screen and one write it has to notice. The test calls seed before the screen opens and write
// after its first load, so a row from write can reach the screen only by a later read.
struct ScreenCase {
  const char* name;
  const char* location;
  // Writes the rows the screen opens with; gives the key its first load shows.
  std::function<std::string(OpenScreensReadAgainTest&)> seed;
  // Writes through a service of another screen; gives what the open screen then shows.
  std::function<Shown(OpenScreensReadAgainTest&)> write;
  // Taps this key once the first load is in (a tab the row is under); none when empty.
  const char* tapFirst = "";
};

// GoogleTest finds this by its name and prints the case's name in messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.name;
}

// The inventory fixture with one case as its parameter. The cases are plain lambdas outside the
// class, so the helpers they use are made public here.
class OpenScreensReadAgainTest : public testing::InventoryFixture,
                                 public ::testing::WithParamInterface<ScreenCase> {
 public:
  // The cases below write through these.
  using InventoryFixture::insertId;
  using InventoryFixture::inventory;
  using InventoryFixture::location;
  using InventoryFixture::one;
  using InventoryFixture::org_;
  using InventoryFixture::part;

  // Runs a future to its end and returns its value, so that seeds and writes can be written as
  // straight steps.
  template <typename T>
  T wait(base::Future<T> f) {
    return supabase::testing::wait(std::move(f));
  }
  // Joins a key prefix and a row id: "availability-" and 12 give "availability-12".
  std::string key(const std::string& prefix, std::int64_t id) {
    return prefix + std::to_string(id);
  }
  // Creates a purchase order with a single line of 4 at 2.5 and returns its id. Without a part id
  // the line has just its description.
  std::int64_t newOrder(const std::string& description, std::optional<std::int64_t> partId) {
    return wait(PurchaseOrderService::instance().createPurchaseOrder(
                    {{.description = description, .quantity = 4, .unitPrice = 2.5,
                      .partId = partId}},
                    std::nullopt, std::nullopt, std::nullopt))
        .id();
  }

  // Carry ids from a case's seed to its write. GoogleTest makes a new fixture for each test, so
  // they start at 0 every time.
  std::int64_t store_ = 0;
  std::int64_t part_ = 0;
  testing::ManagedDatabase local_;
};

const ScreenCase kCases[] = {
    {.name = "PurchaseOrders",
     .location = "/purchase-orders",
     .seed = [](auto&) { return std::string("purchase-orders-create"); },
     .write =
         [](OpenScreensReadAgainTest& f) {
           // The order is created while the key is being put together, so the key names the very
           // row just written.
           return Shown{.key = f.key("purchase-order-row-", f.newOrder("Hinges", std::nullopt))};
         }},
    {.name = "PurchaseRequests",
     .location = "/purchase-requests",
     .seed = [](auto&) { return std::string("purchase-requests-none"); },
     .write =
         [](OpenScreensReadAgainTest& f) {
           const auto id = f.wait(PurchaseRequestService::instance().createBuyRequest(
               "tools", std::nullopt, "The old one broke", "Torque wrench"));
           // If no id came back the key ends in 0, and the wait for it on the screen then fails.
           return Shown{.key = f.key("request-status-", id.value_or(0))};
         }},
    {.name = "QualityInspections",
     .location = "/quality-inspection",
     .seed = [](auto&) { return std::string("inspections-empty"); },
     .write =
         [](OpenScreensReadAgainTest& f) {
           const auto id = f.wait(QualityInspectionService::instance().createInspection(
               "receiving", std::string("Weld seams")));
           return Shown{.key = f.key("inspection-menu-", id.value_or(0))};
         }},
    {.name = "BuildOrders",
     .location = "/build-orders",
     .seed =
         [](OpenScreensReadAgainTest& f) {
           // The row is a build order, but its id is kept in part_ for the write to use.
           f.part_ = f.insertId(
               "insert into public.build_orders (organization_id, order_number, status, quantity) "
               "values ($1::uuid, 'BO-RA1', 'planned', 1)",
               {f.org_});
           return f.key("build-order-status-", f.part_);
         },
     .write =
         [](OpenScreensReadAgainTest& f) {
           f.wait(BuildOrderService::instance().updateBuildOrderStatus(f.part_, "in_progress"));
           // This key is on the screen before the write too, so it is the text "In Progress" that
           // shows the new status arrived.
           return Shown{.key = f.key("build-order-status-", f.part_), .text = "In Progress"};
         }},
    {.name = "InventoryHub",
     .location = "/inventory-scan",
     .seed =
         [](OpenScreensReadAgainTest& f) {
           f.store_ = f.location("Main store");
           f.part_ = f.part();
           return f.key("hub-location-", f.store_);
         },
     .write =
         [](OpenScreensReadAgainTest& f) {
           // The receive gives nullopt when it went through. Checking it here tells a failed write
           // apart from a screen that did not read again.
           EXPECT_EQ(f.wait(f.inventory().receiveInventory(f.store_, f.part_, 3)), std::nullopt);
           // The receive does not hand back the move's id, so the newest move of this organization
           // is looked up to build the key.
           const std::string move = f.one(
               "select max(id)::text as v from public.inventory_moves where organization_id = "
               "$1::uuid",
               {f.org_});
           return Shown{.key = "hub-move-" + move};
         }},
    {.name = "Availability",
     .location = "/inventory-availability",
     .seed =
         [](OpenScreensReadAgainTest& f) {
           f.store_ = f.location("Main store");
           // Starts with 0 on hand against a safety stock of 5, which puts the part on the
           // availability list from the first load.
           f.part_ = f.insertId(
               "insert into public.parts (organization_id, part_number, quantity, safety_stock) "
               "values ($1, 'P-SAFE', 0, 5)",
               {f.org_});
           return f.key("availability-", f.part_);
         },
     .write =
         [](OpenScreensReadAgainTest& f) {
           EXPECT_EQ(f.wait(f.inventory().receiveInventory(f.store_, f.part_, 10)), std::nullopt);
           // With 10 received the part is above its safety stock of 5, so here the row has to
           // disappear.
           return Shown{.key = f.key("availability-", f.part_), .present = false};
         }},
    {.name = "MrpOnOrder",
     .location = "/mrp-planning",
     .seed =
         [](OpenScreensReadAgainTest& f) {
           f.part_ = f.part();
           return std::string("mrp-tab-1");
         },
     .write =
         [](OpenScreensReadAgainTest& f) {
           const std::int64_t order = f.newOrder("Bearings", f.part_);
           // The case sets the order to "sent" before it looks for its line on the planning
           // screen.
           f.wait(PurchaseOrderService::instance().updatePurchaseOrderStatus(order, "sent"));
           // Planning keys these rows by position, so "mrp-po-0" appears as soon as the list has
           // one line.
           return Shown{.key = "mrp-po-0"};
         },
     .tapFirst = "mrp-tab-1"},
    {.name = "PartsCatalog",
     .location = "/PartList",
     .seed =
         [](OpenScreensReadAgainTest& f) {
           // The bundled sample parts would put the new one below the fold.
           f.wait(f.local_.db().rawDelete("DELETE FROM local_parts"));
           return std::string("part-list-search");
         },
     .write =
         [](OpenScreensReadAgainTest& f) {
           const auto made = f.wait(PartCatalogService::instance().createPart(
               {.partNumber = "RA-HINGE", .description = "Piano hinge", .quantity = 1,
                .forceDespiteDuplicates = true}));
           EXPECT_FALSE(made.partId.empty());
           // The row is looked for by its description alone, with no key.
           return Shown{.key = "", .text = "Piano hinge"};
         }},
};

// Opens the case's screen, writes a row behind its back and waits for the change to show. Nothing
// refreshes the screen in between, so only its own reaction to the write can make the test pass.
TEST_P(OpenScreensReadAgainTest, ARowWrittenElsewhereShowsOnTheOpenScreen) {
  const ScreenCase& c = GetParam();
  // Has to run before the harness opens the screen, so that the first load already finds the
  // seeded rows.
  const std::string ready = c.seed(*this);
  testing::RouterHarness h(c.location);
  auto has = [&](const std::string& k) { return h.t.exists(find::byKey(ValueKey(k))); };
  // The write must wait for this: a row written earlier could be picked up by the first load and
  // would prove nothing.
  h.t.pumpUntil([&] { return has(ready); }, "the first load");
  // Tests the first character, so the default empty string means no tap.
  if (*c.tapFirst) {
    h.tapKey(c.tapFirst);
    h.settle();
  }
  const Shown shown = c.write(*this);
  h.t.pumpUntil(
      [&] {
        // Keeps waiting while the key's presence differs from what is expected, so one line serves
        // both rows that appear and rows that go.
        if (!shown.key.empty() && has(shown.key) != shown.present) return false;
        return shown.text.empty() || h.t.exists(find::text(shown.text));
      },
      "the written row on the open screen");
  EXPECT_EQ(h.stack(), std::vector<std::string>{c.location}) << "the screen was not left";
}

// Uses the case's name as the end of the test's name, such as "MrpOnOrder". GoogleTest needs these
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Screens, OpenScreensReadAgainTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
