// The manufacturing area's dialogs against the local backend, each number field given "ten",
// "-1", "0" and nothing: what a field allows is stored as typed, anything else is refused under
// the field with the dialog kept open and nothing stored.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/manufacturing/eco_list_screen.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/manufacturing/rfq_screens.h"
#include "app/manufacturing/rma_screens.h"
#include "app/manufacturing/sales_order_screens.h"
#include "app/manufacturing/shop_floor_screens.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/returns/rma_service.h"
#include "app/services/rfq/rfq_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/services/testing/stored_number.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/testing/form_sweep.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;
using app::testing::RouterHarness;
using ui::testing::SavedNumber;
using ui::testing::SweepScreen;

Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

// Holds one app window at a time and drives it by widget keys. Results are read from the tables
// with SQL, not from the screen, so a field that merely looks saved does not pass.
class ManufacturingFormsSweepTest : public app::testing::OwnerBackendTest {
 protected:
  ManufacturingFormsSweepTest()
      : OwnerBackendTest({.tag = "mfg-forms", .organization = "Sweep Works"}) {}
  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip in the base class returns only from the base SetUp, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
  }
  void TearDown() override {
    // The window goes first, while the network backend and the base class's session that its
    // widgets may use are still there. After a skipped SetUp the pointer is null and the reset
    // does nothing.
    harness_.reset();
    NetworkAccessService::instance().setBackend(nullptr);
    OwnerBackendTest::TearDown();
  }

  // A fresh window on the location, with the dialog the key opens.
  WidgetTester& dialog(const std::string& location, const std::string& opener,
                       const std::string& field) {
    // Reset before the new one is made: a plain assignment would build the second window while the
    // first was still alive.
    harness_.reset();
    harness_ = std::make_unique<RouterHarness>();
    harness_->go(location);
    until(keyed(opener));
    harness_->tapKey(opener);
    until(keyed(field));
    // The reference points into harness_, so it is good only until the next dialog is opened.
    return harness_->t;
  }
  // Waits for the widget to exist and then for the frames to settle, so that a following tap does
  // not hit something still moving. The description tells which widget was being waited for.
  void until(const Finder& f) {
    harness_->t.pumpUntil([&] { return harness_->t.exists(f); }, f.description);
    harness_->t.pumpAndSettle();
  }
  // Presses the button; when the dialog closes, waits for the write to land.
  std::function<void(WidgetTester&)> pressing(const std::string& button,
                                              std::function<bool()> stored) {
    // The returned function runs long after this call, so the button key and the check are copied.
    // It reaches the window through this, because each opening replaces harness_.
    return [this, button, stored](WidgetTester& t) {
      harness_->tapKey(button);
      t.pumpAndSettle();
      // A button that is still there means the value was refused, and waiting for a write would
      // then only run into the timeout. A closed dialog may still have its write under way, hence
      // the wait.
      if (!t.exists(keyed(button))) t.pumpUntil(stored, "the write");
    };
  }
  // Each statement names its column v and casts it to text, so the stored number arrives as the
  // database writes it, with no rounding through a double.
  std::optional<SavedNumber> number(const std::string& statement,
                                    const std::vector<std::string>& args) {
    return app::testing::storedNumber(sql(statement, args));
  }

  std::unique_ptr<RouterHarness> harness_;
};

// The parent records are made once. Each form then clears its own earlier result, opens its
// dialog, saves, and reads back through one of the small query functions below.
TEST_F(ManufacturingFormsSweepTest, TheNumberFieldsStoreAsTypedOrRefuseUnderThemselves) {
  const std::string eco = std::to_string(wait(EcoService::instance().createEco(
                                                  "Sweep change", std::nullopt, std::nullopt))
                                              .id);
  const auto genealogy = [&] {
    return number("select quantity::text as v from public.serial_genealogy where "
                  "organization_id = $1::uuid and parent_serial = 'SN-9' order by id desc limit 1",
                  {org_});
  };
  const auto ecoLine = [&] {
    return number("select qty_per::text as v from public.engineering_change_lines where "
                  "eco_id = $1::bigint order by id desc limit 1",
                  {eco});
  };
  // The label comes from the form's field list: "Qty" reads quantity and anything else reads
  // unit_price. As it already takes a label, it serves directly as the saved function, where
  // single-field forms need a wrapper that ignores it.
  const auto salesLine = [&](const std::string& label) {
    return number(std::string("select ") + (label == "Qty" ? "quantity" : "unit_price") +
                      "::text as v from public.sales_order_items i join public.sales_orders o "
                      "on o.id = i.sales_order_id where o.organization_id = $1::uuid "
                      "order by i.id desc limit 1",
                  {org_});
  };
  // One line only, so that the lookup of its id below can find just one row.
  const PurchaseRfq quoted = wait(RfqService::instance().createRfq(
      {{.description = "Hinge pin", .qty = 3}}, std::nullopt));
  const std::string quotedRfq = std::to_string(quoted.id);
  const std::string quotedLine = value(
      "select id::text from public.purchase_rfq_items where rfq_id = $1::bigint", {quotedRfq});
  // This line exists before it has a price. Leaving out null prices makes an unpriced line count
  // as nothing stored, so the wait after saving cannot end too early.
  const auto quotedPrice = [&] {
    return number("select quoted_unit_price::text as v from public.purchase_rfq_items where "
                  "id = $1::bigint and quoted_unit_price is not null",
                  {quotedLine});
  };
  // The description keeps these lines apart from the "Hinge pin" line, which belongs to the same
  // organization.
  const auto newRfqLine = [&] {
    return number("select i.quantity::text as v from public.purchase_rfq_items i join "
                  "public.purchase_rfqs r on r.id = i.rfq_id where r.organization_id = $1::uuid "
                  "and i.description = 'Latch' order by i.id desc limit 1",
                  {org_});
  };
  const std::string rma =
      std::to_string(wait(RmaService::instance().create({.partNumber = "PUMP-1"})).id);
  // The amount counts only once the status has changed too, so a half-done update is not taken for
  // a saved credit.
  const auto credit = [&] {
    return number("select credit_amount::text as v from public.rmas where id = $1::bigint and "
                  "status = 'credited'",
                  {rma});
  };
  // The functions capture the ids and queries above by reference, which holds because the sweep
  // runs before this test body ends.
  const std::vector<SweepScreen> forms = {
      {.name = "Record serial genealogy",
       .fields = {"Qty"},
       .open = [&]() -> WidgetTester& {
         // A row left by an earlier value would satisfy the wait at once, and after a refusal it
         // would be read as if the refused value had been stored.
         sql("delete from public.serial_genealogy where organization_id = $1::uuid", {org_});
         harness_.reset();
         harness_ = std::make_unique<RouterHarness>();
         harness_->go("/shop-floor");
         // This dialog lies behind a part of the screen reached by its text, so the dialog helper,
         // which presses a single key, does not fit.
         until(find::text("Genealogy"));
         harness_->t.tap(find::text("Genealogy"));
         until(keyed("genealogy-record"));
         harness_->tapKey("genealogy-record");
         until(keyed("genealogy-qty"));
         // The query looks for this serial, so it must match the one written there.
         harness_->type("genealogy-parent", "SN-9");
         return harness_->t;
       },
       .save = pressing("genealogy-save", [&] { return genealogy().has_value(); }),
       .saved = [&](const std::string&) { return genealogy(); }},
      {.name = "ECO line",
       .fields = {"Qty per"},
       .open = [&]() -> WidgetTester& {
         sql("delete from public.engineering_change_lines where eco_id = $1::bigint", {eco});
         auto& t = dialog("/engineering-changes/" + eco, "eco-add-line", "eco-line-qty");
         harness_->type("eco-line-part", "PIN-4");
         return t;
       },
       .save = pressing("eco-line-add", [&] { return ecoLine().has_value(); }),
       .saved = [&](const std::string&) { return ecoLine(); }},
      {.name = "New sales order (MTO)",
       .fields = {"Qty", "Unit price"},
       .open = [&]() -> WidgetTester& {
         // The items go before the orders, because they are found through the orders; the other
         // way round the inner select would come back empty.
         sql("delete from public.sales_order_items where sales_order_id in (select id from "
             "public.sales_orders where organization_id = $1::uuid)",
             {org_});
         sql("delete from public.sales_orders where organization_id = $1::uuid", {org_});
         auto& t = dialog("/sales-orders", "so-new", "so-new-qty");
         harness_->type("so-new-description", "Tipper");
         return t;
       },
       .save = pressing("so-new-create", [&] { return salesLine("Qty").has_value(); }),
       .saved = salesLine},
      {.name = "New RFQ",
       .fields = {"Qty"},
       .open = [&]() -> WidgetTester& {
         // Only the lines are removed. Their requests may stay, since the query starts from a line
         // and finds none.
         sql("delete from public.purchase_rfq_items where description = 'Latch'");
         auto& t = dialog("/purchase-rfqs", "rfq-add", "rfq-qty");
         harness_->type("rfq-description", "Latch");
         return t;
       },
       .save = pressing("rfq-create", [&] { return newRfqLine().has_value(); }),
       .saved = [&](const std::string&) { return newRfqLine(); }},
      {.name = "Credited",
       .fields = {"Credit amount"},
       .open = [&]() -> WidgetTester& {
         // The same return is used for each value, so both columns that the credit query looks at
         // are put back instead of deleting the row.
         sql("update public.rmas set status = 'open', credit_amount = null where id = $1::bigint",
             {rma});
         harness_.reset();
         harness_ = std::make_unique<RouterHarness>();
         harness_->go("/rmas");
         until(keyed("rma-menu-" + rma));
         harness_->tapKey("rma-menu-" + rma);
         // The word may also stand elsewhere on the screen; the entry of the menu just opened is
         // taken as the last match.
         harness_->t.tap(find::text("Credited").last());
         until(keyed("rma-dialog-field"));
         return harness_->t;
       },
       .save = pressing("rma-dialog-save", [&] { return credit().has_value(); }),
       .saved = [&](const std::string&) { return credit(); }},
      {.name = "Quoted unit price",
       .fields = {"Quoted unit price"},
       .open = [&]() -> WidgetTester& {
         // Clears the price but keeps the line, whose id is part of the key of the button pressed
         // next.
         sql("update public.purchase_rfq_items set quoted_unit_price = null where id = $1::bigint",
             {quotedLine});
         return dialog("/purchase-rfqs/" + quotedRfq, "rfq-quote-" + quotedLine, "rfq-price");
       },
       .save = pressing("rfq-price-save", [&] { return quotedPrice().has_value(); }),
       .saved = [&](const std::string&) { return quotedPrice(); }},
  };
  // Comparing with an empty list prints the problems themselves on failure, and EXPECT lets the
  // remaining forms run.
  for (const auto& form : forms)
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(form)),
              std::vector<std::string>{})
        << form.name;
}

}  // namespace
}  // namespace app
