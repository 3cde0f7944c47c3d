// The purchase order editor, detail and list headless on the app's router against the local
// backend, signed in as an organization's owner, with only the PDF viewer and share sheet stood
// in: an order written from catalog parts and a free-form line lands with its preferred
// supplier, is sent, received (naming the serial part it could not post) and paid, and the list
// shows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/purchase_orders/purchase_order_services.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "platform/http/testing/rounds_counter.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Runs the screens against a real database, replacing only the two service functions that would
// open a viewer or a share sheet. SetUp installs those recorders and then opens the list through
// the router harness, so later screens find them too. The helpers seed rows with SQL and drive the
// widgets by key, pumping until an awaited text or element appears because the reads finish
// asynchronously. The tests then compare what the screen shows with what the tables hold. TearDown
// drops the harness before the services and the backend it uses.
class PurchaseOrderScreensBackendTest : public testing::OwnerBackendTest {
 protected:
  PurchaseOrderScreensBackendTest() : OwnerBackendTest({.tag = "po-screens", .organization = "Buyers"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here. Without the check the harness would be built with no backend ready; h_ stays
    // null instead, and TearDown can still reset it.
    if (IsSkipped() || HasFatalFailure()) return;
    PurchaseOrderServices s = PurchaseOrderServices::app();
    s.previewPdf = [this](PdfBytes bytes, std::string title) {
      // Records the title and whether the PDF has more than four bytes: "PO-7 1" for a longer
      // document, "PO-7 0" for one of four bytes or fewer.
      previews_.push_back(title + " " + std::to_string(bytes.size() > 4));
      return base::readyFuture();
    };
    s.sharePdf = [this](PdfBytes, std::string subject, std::string) {
      shares_.push_back(subject);
      // An empty optional means the share went through; a text here would be an error for the
      // screen to show.
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
    PurchaseOrderServices::setForTesting(s);
    h_ = std::make_unique<testing::RouterHarness>("/purchase-orders");
    h_->t.pumpUntil([&] { return h_->shows("No purchase orders yet."); }, "the empty list");
  }
  void TearDown() override {
    h_.reset();
    PurchaseOrderServices::setForTesting(std::nullopt);
    OwnerBackendTest::TearDown();
  }

  // The returning clause is appended, so the insert must not end with a semicolon or a clause of
  // its own. Casting the id to text lets it go straight into later arguments, widget keys and
  // locations.
  std::string newRow(const std::string& insert, const std::vector<std::string>& args) {
    return value(insert + " returning id::text", args);
  }
  // The text can appear while other work is still pending, so settling follows before the caller
  // taps anything.
  void waitFor(const std::string& text) {
    h_->t.pumpUntil([&] { return h_->shows(text); }, text.c_str());
    h_->settle();
  }
  // The line cards repeat the same field keys, so a field is found only below its card. Cards are
  // numbered from 0.
  static Finder lineField(int line, const char* key) {
    return descendant(byKey(ValueKey("purchase-order-line-" + std::to_string(line))),
                      byKey(ValueKey(key)));
  }
  // The result row's key carries the part's id, so the tap hits that exact part even if the search
  // returns several.
  void pickPart(int line, const std::string& query, const std::string& partId) {
    h_->type(lineField(line, "purchase-order-part-number"), query);
    const std::string key = "purchase-order-result-" + partId;
    h_->t.pumpUntil([&] { return h_->t.exists(byKey(ValueKey(key))); }, "the catalog search");
    h_->tapKey(key);
  }
  // Taps and waits for the snack bar the action ends with.
  std::string act(const std::string& key) {
    h_->tapKey(key);
    // The text is read before the bar is waited out, since it is gone afterwards. Waiting it out
    // also keeps the next call from taking this message for its own.
    h_->t.pumpUntil([&] { return !h_->t.snackBarText().empty(); }, key.c_str());
    const std::string text = h_->t.snackBarText();
    h_->waitOutSnackBar();
    return text;
  }

  std::unique_ptr<testing::RouterHarness> h_;
  std::vector<std::string> previews_;
  std::vector<std::string> shares_;
};

// The rounds of reads between opening an order and its supplier and lines showing: a read added
// in series shows here. An order that names no supplier shows the dash.
TEST_F(PurchaseOrderScreensBackendTest, TheDetailsFirstContentTakesOneRoundOfReads) {
  const std::string acme = newRow(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Acme "
      "Tool Supply')",
      {org_});
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "a supplier" : "no supplier");
    const std::string order = newRow(
        "insert into public.purchase_orders (organization_id, po_number, status, supplier_id, "
        "total_amount) values ($1::uuid, $2, 'draft', nullif($3, '')::bigint, 9)",
        {org_, named ? "PO-R1" : "PO-R2", named ? acme : ""});
    sql("insert into public.purchase_order_items (organization_id, purchase_order_id, "
        "description, quantity, unit_price) values ($1::uuid, $2::bigint, 'Bracket', 2, 4.5)",
        {org_, order});
    // The old harness goes before counting starts and the new one is built after it, so the count
    // covers the opening of the detail and nothing from the list.
    h_.reset();
    http::testing::ClientRounds rounds;
    h_ = std::make_unique<testing::RouterHarness>("/purchase-order-detail?purchaseOrderId=" +
                                                  order);
    h_->t.pumpUntil([&] { return h_->shows("Bracket"); }, "the order's lines");
    // Checked without settling: the supplier or the dash must already be there when the lines
    // first appear.
    EXPECT_TRUE(h_->shows(named ? "Acme Tool Supply" : "\u2014"));
    EXPECT_EQ(rounds.rounds(), 1) << rounds.requests() << " requests";
  }
}

TEST_F(PurchaseOrderScreensBackendTest, AnOrderWrittenSentReceivedAndPaid) {
  const std::string zenith = newRow(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Zenith')",
      {org_});
  const std::string acme = newRow(
      "insert into public.supplier (organization_id, supplier_name) values ($1::uuid, 'Acme "
      "Tool Supply')",
      {org_});
  // This part has no serial or lot tracking, so receiving can post its quantity. The
  // serial-tracked scanner below is the one the receipt has to report.
  const std::string bracket = newRow(
      "insert into public.parts (organization_id, part_number, description, cost, is_active, "
      "tracking_mode) values ($1::uuid, 'ABC-1', 'Bracket', 4.5, true, 'none')",
      {org_});
  const std::string scanner = newRow(
      "insert into public.parts (organization_id, part_number, description, is_active, "
      "tracking_mode) values ($1::uuid, 'SN-1', 'Scanner', true, 'serial')",
      {org_});
  // The bracket has both suppliers and prefers Acme, while the editor starts on Zenith. Only a
  // switch made by picking the part can put Acme on the order.
  sql("insert into public.part_suppliers (organization_id, part_id, supplier_id, preferred) "
      "values ($1::uuid, $2::bigint, $3::bigint, false), ($1::uuid, $2::bigint, $4::bigint, true)",
      {org_, bracket, zenith, acme});

  h_->tapKey("purchase-orders-create");
  waitFor("Zenith");  // the first of Z to A, chosen
  // No price is typed for this line; the 4.50 expected later comes from the part's cost.
  pickPart(0, "abc", bracket);
  h_->type(lineField(0, "purchase-order-qty"), "2");
  h_->tapKey("purchase-order-add-line");
  pickPart(1, "sn-", scanner);
  h_->type(lineField(1, "purchase-order-unit-price"), "9");
  h_->tapKey("purchase-order-add-line");
  h_->type(lineField(2, "purchase-order-description"), "Freight \"rush\" 🚚");
  h_->type(lineField(2, "purchase-order-unit-price"), "20");
  h_->tapKey("purchase-order-save");
  waitFor("Send PDF to Supplier");
  // Saving leaves the detail alone on the stack, with neither the editor nor the list beneath it.
  ASSERT_EQ(h_->stack().size(), 1u);
  const std::string location = h_->stack().at(0);
  ASSERT_TRUE(location.starts_with("/purchase-order-detail?purchaseOrderId=")) << location;
  const std::string id = location.substr(location.find('=') + 1);

  EXPECT_EQ(value("select supplier_id::text || ' ' || status || ' ' || total_amount::text from "
                  "public.purchase_orders where id = $1::bigint",
                  {id}),
            acme + " draft 38");
  for (const char* text : {"Acme Tool Supply", "draft", "$38.00", "ABC-1 — Bracket",
                           "2.0 × $4.50", "SN-1 — Scanner", "Freight \"rush\" 🚚"}) {
    EXPECT_TRUE(h_->shows(text)) << text;
  }
  // A draft cannot be received; the button comes once the order is sent.
  EXPECT_FALSE(h_->t.exists(byKey(ValueKey("purchase-order-receive"))));

  h_->tapKey("purchase-order-preview");
  h_->t.pumpUntil([&] { return !previews_.empty(); }, "the preview");
  const std::string poNumber =
      value("select po_number from public.purchase_orders where id = $1::bigint", {id});
  EXPECT_EQ(previews_, std::vector<std::string>{poNumber + " 1"});

  h_->tapKey("purchase-order-share");
  // A draft does not show this button, so its text tells that the screen has taken the order as
  // sent.
  waitFor("Mark Received (post to inventory)");
  EXPECT_EQ(shares_, std::vector<std::string>{"Purchase Order " + poNumber});
  EXPECT_EQ(value("select status from public.purchase_orders where id = $1::bigint", {id}),
            "sent");

  EXPECT_EQ(act("purchase-order-receive"),
            "PO marked received — stock + FIFO cost layers posted from line prices. Not posted: "
            "SN-1 — Scanner");
  // The sum over no rows is null, so coalesce makes unposted stock read "0" and the comparison
  // fails with a clear value.
  EXPECT_EQ(value("select coalesce(sum(quantity), 0)::text from public.part_locations where "
                  "part_id = $1::bigint",
                  {bracket}),
            "2");
  EXPECT_EQ(act("purchase-order-paid"), "PO marked as paid.");
  // Sending a paid order again leaves it paid.
  h_->tapKey("purchase-order-share");
  // The screen still says paid after this send, so the recorded share is the only sign to wait
  // for. Settling then gives a status write time to land before the row is read.
  h_->t.pumpUntil([&] { return shares_.size() == 2; }, "the second send");
  h_->settle();
  EXPECT_EQ(value("select status from public.purchase_orders where id = $1::bigint", {id}),
            "paid");

  h_->go("/purchase-orders");
  waitFor(poNumber);
  EXPECT_TRUE(h_->shows("paid · $38.00"));
}

}  // namespace
}  // namespace app
