// The purchase order list and detail headless on the app's router, their reads and writes
// answered by the test: rows and reloads, a failed first load, the buttons of each status, the
// receipt's message with the lines it could not post, sending and previewing the PDF, and an
// order that is not found.
#include "app/purchase_orders/purchase_order_screens.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/purchase_orders/purchase_order_services.h"
#include "app/wexloom/nav/router_test_support.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Keeps orders, items and suppliers in memory and answers the screens' service calls from them,
// recording writes, previews and shares. ScreensHarness owns one set, installs its functions and
// opens locations on the router. A test fills the fields, opens a screen, taps by key and then
// checks both the visible texts and the records. Status writes change the stored order, so a later
// read sees them. The failure fields are read at each call and can be switched in the middle of a
// test.
struct OrderFakes {
  std::map<std::int64_t, base::Json> orders;  // newest first by id descending
  // Returned for whichever order is asked for.
  std::vector<PurchaseOrderItemsRow> items;
  std::map<std::int64_t, SupplierRow> suppliers;
  // Fails the list read and the single order read; items and suppliers still answer.
  std::exception_ptr readFailure;
  int listReads = 0;
  std::vector<std::pair<std::int64_t, std::string>> statusWrites;
  // Given back only when an order is marked received; other status changes return an empty list.
  std::vector<std::string> notPosted;
  std::exception_ptr statusFailure;
  std::exception_ptr pdfFailure;
  // While set, the PDF stays unfinished until the test completes it, which holds the screen in its
  // busy state. A PDF failure takes precedence over it.
  std::shared_ptr<base::Completer<PdfBytes>> pendingPdf;
  std::vector<std::string> previews;
  std::exception_ptr previewFailure;
  std::vector<std::pair<std::string, std::string>> shares;
  // Delivered as the result of a share that completed, unlike the exception fields, which make the
  // future itself fail.
  std::optional<std::string> shareError;

  // The functions capture this object by pointer. Changes to its fields therefore reach screens
  // that are already open, and it must stay in place while the functions can be called.
  PurchaseOrderServices services() {
    PurchaseOrderServices s = PurchaseOrderServices::app();
    s.getPurchaseOrders = [this] {
      ++listReads;
      if (readFailure) return base::Future<std::vector<PurchaseOrdersRow>>::failed(readFailure);
      std::vector<PurchaseOrdersRow> rows;
      // The map sorts by id ascending, so walking it backwards gives the newest first: ids 1 and 2
      // come out as 2, 1.
      for (auto it = orders.rbegin(); it != orders.rend(); ++it) rows.emplace_back(it->second);
      return base::Future<std::vector<PurchaseOrdersRow>>::ready(rows);
    };
    s.getPurchaseOrder = [this](std::int64_t id) {
      if (readFailure) return base::Future<std::optional<PurchaseOrdersRow>>::failed(readFailure);
      // Checked before the subscript below, which would otherwise add an empty order for an
      // unknown id.
      if (!orders.contains(id)) return base::Future<std::optional<PurchaseOrdersRow>>::ready({});
      return base::Future<std::optional<PurchaseOrdersRow>>::ready(PurchaseOrdersRow(orders[id]));
    };
    s.getItems = [this](std::int64_t) {
      return base::Future<std::vector<PurchaseOrderItemsRow>>::ready(items);
    };
    s.getSupplierOfOrder = [this](std::int64_t orderId) {
      // Stays empty in three cases: an unknown order, an order without a supplier id, and an id
      // with no supplier stored.
      std::optional<SupplierRow> named;
      if (orders.contains(orderId) && orders.at(orderId).contains("supplier_id")) {
        const auto supplier = suppliers.find(orders.at(orderId).at("supplier_id").get<std::int64_t>());
        if (supplier != suppliers.end()) named = supplier->second;
      }
      return base::Future<std::optional<SupplierRow>>::ready(std::move(named));
    };
    s.updateStatus = [this](std::int64_t id, std::string status) {
      // Recorded before the failure is considered, so a refused write still counts as an attempt.
      // The stored status changes only when the write succeeds.
      statusWrites.emplace_back(id, status);
      if (statusFailure) return base::Future<std::vector<std::string>>::failed(statusFailure);
      orders[id]["status"] = status;
      return base::Future<std::vector<std::string>>::ready(status == "received" ? notPosted
                                                                                : std::vector<std::string>{});
    };
    s.purchaseOrderPdf = [this](std::int64_t) {
      if (pdfFailure) return base::Future<PdfBytes>::failed(pdfFailure);
      if (pendingPdf) return pendingPdf->future();
      return base::Future<PdfBytes>::ready(PdfBytes{'%', 'P', 'D', 'F'});
    };
    s.previewPdf = [this](PdfBytes, std::string title) {
      previews.push_back(title);
      if (previewFailure) return base::Future<void>::failed(previewFailure);
      return base::readyFuture();
    };
    s.sharePdf = [this](PdfBytes, std::string subject, std::string text) {
      shares.emplace_back(subject, text);
      return base::Future<std::optional<std::string>>::ready(shareError);
    };
    return s;
  }
};

// Id 5 becomes "PO-1005". Without a status the key is left out of the row altogether. The row
// names supplier 3, which is found only if the test also adds that supplier.
base::Json order(std::int64_t id, std::optional<std::string> status, double total = 0) {
  base::Json row = {{"id", id}, {"po_number", "PO-" + std::to_string(1000 + id)},
                    {"total_amount", total}, {"supplier_id", 3}};
  if (status) row["status"] = *status;
  return row;
}

struct ScreensHarness : testing::RouterHarness {
  OrderFakes fakes;
  // Starts on a route outside purchase orders, so the fakes are installed before a purchase order
  // screen can ask for its services.
  ScreensHarness() : RouterHarness("/purchase-requests") {
    settle();
    PurchaseOrderServices::setForTesting(fakes.services());
  }
  // The override goes first, while the fakes its functions point to still exist.
  ~ScreensHarness() { PurchaseOrderServices::setForTesting(std::nullopt); }
  // Services read when a screen opens; a test that changes a failure sets them again.
  void renew() { PurchaseOrderServices::setForTesting(fakes.services()); }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
};

TEST(PurchaseOrderListWidgetTest, RowsNewestFirstOpenTheDetailAndReloadOnReturn) {
  ScreensHarness h;
  h.fakes.orders[1] = order(1, std::nullopt, 24.75);
  h.fakes.orders[2] = order(2, "sent", 1234.5);
  h.open("/purchase-orders");
  EXPECT_TRUE(h.shows("Purchase Orders"));
  EXPECT_TRUE(h.shows("draft · $24.75"));
  EXPECT_TRUE(h.shows("sent · $1,234.50"));
  const auto titles = h.t.findAll(descendant(byKind("ListTile"), textContaining("PO-100")));
  ASSERT_EQ(titles.size(), 2u);
  // The first match in the tree is the top row, so this checks the order and not just that both
  // rows are present. The row without a status reads as draft above.
  EXPECT_EQ(h.t.props<RawTextProps>(find::textContaining("PO-100").at(0)).text, "PO-1002");
  EXPECT_EQ(h.fakes.listReads, 1);

  h.tapKey("purchase-order-row-1");
  EXPECT_EQ(h.stack().back(), "/purchase-order-detail?purchaseOrderId=1");
  EXPECT_TRUE(h.shows("PO-1001"));
  h.tapKey("purchase-order-back");
  EXPECT_EQ(h.stack().back(), "/purchase-orders");
  // One read came from opening the list and the second from coming back to it, so a change made in
  // the detail would show.
  EXPECT_EQ(h.fakes.listReads, 2);
}

TEST(PurchaseOrderListWidgetTest, NoOrdersOffersTheEditorAndAFailedFirstLoadARetry) {
  ScreensHarness h;
  h.fakes.readFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  h.renew();
  h.open("/purchase-orders");
  EXPECT_TRUE(h.shows("Could not load purchase orders."));
  EXPECT_TRUE(h.shows("backend unreachable"));
  // Clearing the field is enough: the retry calls the same function, which looks at the field
  // again. With no orders stored, the successful read gives the empty list.
  h.fakes.readFailure = nullptr;
  h.tapKey("purchase-orders-retry");
  EXPECT_TRUE(h.shows("No purchase orders yet."));
  h.tapKey("purchase-orders-create");
  EXPECT_EQ(h.stack().back(), "/create-purchase-order");
}

TEST(PurchaseOrderDetailWidgetTest, ShowsTheOrderItsSupplierAndLines) {
  ScreensHarness h;
  base::Json row = order(4, "draft", 21);
  row["expected_delivery"] = "2027-03-07";
  row["notes"] = "Dock \"2\" 🚚";
  h.fakes.orders[4] = row;
  h.fakes.suppliers.emplace(3, SupplierRow(base::Json{{"id", 3}, {"supplier_name", "Acme Tool Supply"}}));
  // The first line comes to 2 × 10.50 = 21.00. The second has neither quantity nor price, and the
  // screen falls back to one piece at zero.
  h.fakes.items = {PurchaseOrderItemsRow(base::Json{
                       {"id", 9}, {"description", "ABC-1 — Bracket"}, {"quantity", 2}, {"unit_price", 10.5}}),
                   PurchaseOrderItemsRow(base::Json{{"id", 8}, {"description", "Shop rags"}})};
  h.open("/purchase-order-detail?purchaseOrderId=4");
  for (const char* text : {"PO-1004", "Status", "draft", "Supplier", "Acme Tool Supply", "Total",
                           "Expected Delivery", "Mar 7, 2027", "Notes", "Dock \"2\" 🚚",
                           "Line Items", "ABC-1 — Bracket", "2.0 × $10.50", "$21.00", "Shop rags",
                           "1.0 × $0.00", "Send PDF to Supplier", "Preview / Print PDF"}) {
    EXPECT_TRUE(h.shows(text)) << text;
  }

  // Replaces the row and opens the same location again. The optional fields must vanish with their
  // labels, while a missing supplier keeps its label and shows a dash.
  h.fakes.orders[4] = order(4, std::nullopt);
  h.fakes.orders[4].erase("supplier_id");
  h.open("/purchase-order-detail?purchaseOrderId=4");
  EXPECT_TRUE(h.shows("—"));
  EXPECT_FALSE(h.shows("Expected Delivery"));
  EXPECT_FALSE(h.shows("Notes"));
}

TEST(PurchaseOrderDetailWidgetTest, StatusButtonsFollowTheStatus) {
  // Receiving is offered for sent and confirmed orders, paying only for received ones. Other
  // statuses, a missing one and partially_received included, offer neither, while sending and
  // previewing are there in each case.
  struct Case {
    std::optional<std::string> status;
    bool receive;
    bool paid;
  } cases[] = {{std::nullopt, false, false}, {"draft", false, false}, {"sent", true, false},
               {"confirmed", true, false},  {"received", false, true}, {"paid", false, false},
               {"partially_received", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.value_or("none"));
    ScreensHarness h;
    h.fakes.orders[5] = order(5, c.status);
    h.open("/purchase-order-detail?purchaseOrderId=5");
    EXPECT_EQ(h.has("purchase-order-receive"), c.receive);
    EXPECT_EQ(h.has("purchase-order-paid"), c.paid);
    EXPECT_TRUE(h.has("purchase-order-share"));
    EXPECT_TRUE(h.has("purchase-order-preview"));
  }
}

TEST(PurchaseOrderDetailWidgetTest, AMissingOrUnreadableIdOrNoRowIsNotFound) {
  // No id, an id that is not a number, and a number without a row must all end at the same
  // message. Order 5 is stored so that the last case misses a row in a store that is not empty.
  for (const char* location :
       {"/purchase-order-detail", "/purchase-order-detail?purchaseOrderId=abc",
        "/purchase-order-detail?purchaseOrderId=99"}) {
    SCOPED_TRACE(location);
    ScreensHarness h;
    h.fakes.orders[5] = order(5, "sent");
    h.open(location);
    EXPECT_TRUE(h.shows("Purchase Order"));
    EXPECT_TRUE(h.shows("Purchase order not found."));
    EXPECT_FALSE(h.has("purchase-order-share"));
  }
}

TEST(PurchaseOrderDetailWidgetTest, AFailedFirstLoadShowsItWithARetry) {
  ScreensHarness h;
  h.fakes.orders[5] = order(5, "sent");
  // Set before opening, so the very first read fails and there is no earlier content to fall back
  // on.
  h.fakes.readFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  h.renew();
  h.open("/purchase-order-detail?purchaseOrderId=5");
  EXPECT_TRUE(h.shows("Could not load this purchase order."));
  h.fakes.readFailure = nullptr;
  h.tapKey("purchase-order-retry");
  EXPECT_TRUE(h.shows("PO-1005"));
}

TEST(PurchaseOrderDetailWidgetTest, ReceivingNamesTheLinesItCouldNotPostThenPaying) {
  ScreensHarness h;
  h.fakes.orders[5] = order(5, "sent");
  h.fakes.notPosted = {"Serial scanner", "Lot glue"};
  h.open("/purchase-order-detail?purchaseOrderId=5");
  h.tapKey("purchase-order-receive");
  // Exactly one write with the id and the new status; a second write from the same tap would fail
  // the comparison.
  EXPECT_EQ(h.fakes.statusWrites,
            (std::vector<std::pair<std::int64_t, std::string>>{{5, "received"}}));
  EXPECT_EQ(h.t.snackBarText(),
            "PO marked received — stock + FIFO cost layers posted from line prices. Not posted: "
            "Serial scanner, Lot glue");
  // The order now reads received, so the receive button gives way to the paid one tapped next.
  EXPECT_FALSE(h.has("purchase-order-receive"));
  // The receipt's message has to be gone before the next action, or the following check could read
  // the old text.
  h.waitOutSnackBar();
  h.tapKey("purchase-order-paid");
  EXPECT_EQ(h.t.snackBarText(), "PO marked as paid.");
  EXPECT_FALSE(h.has("purchase-order-paid"));
  EXPECT_TRUE(h.shows("paid"));
}

TEST(PurchaseOrderDetailWidgetTest, AFullReceiptSaysSoAndAFailedChangeShowsItsText) {
  ScreensHarness h;
  h.fakes.orders[5] = order(5, "confirmed");
  h.open("/purchase-order-detail?purchaseOrderId=5");
  h.fakes.statusFailure = std::make_exception_ptr(std::runtime_error("permission denied"));
  h.renew();
  // The screen keeps the services it opened with; the failure reaches it through the same fakes.
  h.tapKey("purchase-order-receive");
  // The exception's own text is shown unchanged.
  EXPECT_EQ(h.t.snackBarText(), "permission denied");
  // The refused write left the order confirmed, so the button must come back enabled for another
  // try.
  EXPECT_TRUE(h.enabled("purchase-order-receive"));
  h.waitOutSnackBar();
  h.fakes.statusFailure = nullptr;
  h.tapKey("purchase-order-receive");
  // With nothing left unposted the message stops here, without the "Not posted:" tail.
  EXPECT_EQ(h.t.snackBarText(),
            "PO marked received — stock + FIFO cost layers posted from line prices.");
}

TEST(PurchaseOrderDetailWidgetTest, SendingMarksOnlyADraftSentAndAFailedShareKeepsTheStatus) {
  // The last two columns are whether a status write is expected and which status stays on the
  // screen. The failed share of a draft expects no write, which holds only if the status is
  // changed after the share has succeeded.
  struct Case {
    const char* status;
    std::optional<std::string> shareError;
    bool marked;
    const char* shown;
  } cases[] = {{"draft", std::nullopt, true, "sent"},
               {"paid", std::nullopt, false, "paid"},
               {"received", std::nullopt, false, "received"},
               {"draft", "Could not open the mail composer.", false, "draft"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.shareError.value_or(""));
    ScreensHarness h;
    h.fakes.orders[6] = order(6, c.status);
    h.fakes.shareError = c.shareError;
    h.renew();
    h.open("/purchase-order-detail?purchaseOrderId=6");
    h.tapKey("purchase-order-share");
    // An ASSERT because the next check reads the first element, which must exist.
    ASSERT_EQ(h.fakes.shares.size(), 1u);
    EXPECT_EQ(h.fakes.shares[0], (std::pair<std::string, std::string>{
                                     "Purchase Order PO-1006",
                                     "Please find the attached purchase order."}));
    EXPECT_EQ(h.fakes.statusWrites.size(), c.marked ? 1u : 0u);
    EXPECT_TRUE(h.shows(c.shown));
    if (c.shareError) EXPECT_EQ(h.t.snackBarText(), *c.shareError);
    // The button has to work again after a failed share as well as after a good one.
    EXPECT_TRUE(h.enabled("purchase-order-share"));
  }
}

TEST(PurchaseOrderDetailWidgetTest, PreviewTitlesThePdfAndFailuresShowTheirText) {
  ScreensHarness h;
  h.fakes.orders[7] = order(7, "sent");
  // An open completer stops the action halfway, so the busy state can be looked at before the PDF
  // arrives.
  h.fakes.pendingPdf = std::make_shared<base::Completer<PdfBytes>>();
  h.renew();
  h.open("/purchase-order-detail?purchaseOrderId=7");
  h.tapKey("purchase-order-preview");
  EXPECT_TRUE(h.shows("Preparing..."));
  // One running action disables all three buttons, so a second cannot start on the same order
  // meanwhile.
  for (const char* key : {"purchase-order-share", "purchase-order-preview", "purchase-order-receive"}) {
    EXPECT_FALSE(h.enabled(key)) << key;
  }
  // Completing only makes the bytes available; settling lets the screen go on to the preview and
  // enable its buttons again.
  h.fakes.pendingPdf->complete(PdfBytes{'%'});
  h.settle();
  EXPECT_EQ(h.fakes.previews, std::vector<std::string>{"PO-1007"});
  EXPECT_TRUE(h.enabled("purchase-order-preview"));

  // Without a pending PDF the fake answers with bytes at once, so the failure comes from the
  // viewer and not from making the document.
  h.fakes.pendingPdf = nullptr;
  h.fakes.previewFailure =
      std::make_exception_ptr(std::runtime_error("Could not open PDF preview: no viewer"));
  h.renew();
  h.open("/purchase-order-detail?purchaseOrderId=7");
  h.tapKey("purchase-order-preview");
  EXPECT_EQ(h.t.snackBarText(), "Could not open PDF preview: no viewer");
  h.waitOutSnackBar();
  // Set after the screen opened and still seen by it. The PDF is made before anything is shared,
  // so its error ends the send and becomes the message.
  h.fakes.pdfFailure = std::make_exception_ptr(std::runtime_error("Purchase order not found"));
  h.tapKey("purchase-order-share");
  EXPECT_EQ(h.t.snackBarText(), "Purchase order not found");
  EXPECT_TRUE(h.fakes.statusWrites.empty());
}

}  // namespace
}  // namespace app
