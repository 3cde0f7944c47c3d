// The purchasing desk headless on the app's router, its reads and writes answered by the test:
// what a member without the admin role is offered, supplier names, store links, the buy-week and
// house sections, approval through the supplier dialog, and the grouped conversion's two ends.
#include "app/purchase_requests/purchase_request_list_widget.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/snack_bar.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Holds the data the desk will read and logs what it writes. The lambdas built by services() read
// these fields through this when they are called, so a test can change a field while the desk is
// open and the next read or write sees it. For the same reason the struct has to stay at one
// address while its services are in use.
struct DeskFakes {
  std::vector<base::Json> requests;
  std::vector<SupplierRow> suppliers;
  std::vector<HousePurchaseDemandLine> demand;
  std::vector<BuyWeekLine> buyWeek;
  // When set, listOpen fails with it; set back to nullptr, the next read succeeds, which is how
  // the retry test recovers.
  std::exception_ptr listFailure;
  bool admin = true;
  int listReads = 0;
  // Request id first, supplier id second, as in {8, 9} for request 8 approved with supplier 9.
  std::vector<std::pair<std::int64_t, std::int64_t>> approvals;
  // Left empty, this stands for an approval that went through; the approval test relies on that
  // for its last step.
  std::optional<std::string> approveAnswer;
  std::exception_ptr approveFailure;
  std::vector<std::int64_t> conversions;
  // The grouped conversion reports its outcome as plain text: a text starting with "Error: " is
  // treated by the desk as a failure, and this default is a success.
  std::string groupedAnswer = "Created 1 purchase order from 2 requests (grouped by supplier).";
  int groupedCalls = 0;
  std::vector<std::string> opened;
  std::vector<std::string> onlineOrders;
  std::vector<std::string> sentHouses;
  int membershipSheets = 0;

  // Begins with the real table and replaces entries one by one, so an entry that is not reassigned
  // below keeps its real behaviour. A desk service that a test comes to exercise needs its own
  // fake here.
  PurchaseRequestDeskServices services() {
    PurchaseRequestDeskServices s = PurchaseRequestDeskServices::app();
    s.listOpen = [this] {
      // Counted before the failure check, so failed reads are included in listReads.
      ++listReads;
      if (listFailure) return base::Future<std::vector<base::Json>>::failed(listFailure);
      return base::Future<std::vector<base::Json>>::ready(requests);
    };
    s.getSuppliers = [this] { return base::Future<std::vector<SupplierRow>>::ready(suppliers); };
    s.openDemand = [this] {
      return base::Future<std::vector<HousePurchaseDemandLine>>::ready(demand);
    };
    s.loadBuyWeek = [this] { return base::Future<std::vector<BuyWeekLine>>::ready(buyWeek); };
    s.sendHouseBuyList = [this](std::string id) {
      sentHouses.push_back(id);
      return base::Future<HousePurchaseSendResult>::ready({"Sent 1 material to purchasing as 1 purchase request."});
    };
    s.canManageOrganization = [this] { return admin; };
    s.approve = [this](std::int64_t id, std::int64_t supplier) {
      // Logged before the failure is considered, so a test can check which supplier was picked
      // even when the approval is refused.
      approvals.emplace_back(id, supplier);
      if (approveFailure)
        return base::Future<std::optional<std::string>>::failed(approveFailure);
      return base::Future<std::optional<std::string>>::ready(approveAnswer);
    };
    s.convertToPurchaseOrder = [this](std::int64_t id) {
      conversions.push_back(id);
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
    s.convertGrouped = [this] {
      ++groupedCalls;
      return base::Future<std::string>::ready(groupedAnswer);
    };
    // Joins name, query and reason with " | ", so a single string comparison covers all three
    // arguments.
    s.orderOnline = [this](BuildContext&, std::string name, std::string query, std::string why) {
      onlineOrders.push_back(name + " | " + query + " | " + why);
      return base::readyFuture();
    };
    s.showStoreMemberships = [this](BuildContext&) {
      ++membershipSheets;
      return base::readyFuture();
    };
    s.openUrl = [this](std::string url) {
      opened.push_back(std::move(url));
      return base::readyFuture();
    };
    return s;
  }
};

// Optional columns are left out of the row when not given, instead of being written as null. The
// total is fixed at 20, which the supplier test expects to see as "$20.00".
base::Json requestRow(std::int64_t id, const std::string& status,
                      std::optional<std::int64_t> supplier = std::nullopt,
                      std::optional<std::string> notes = std::nullopt,
                      std::optional<std::string> link = std::nullopt) {
  base::Json row = {{"id", id}, {"status", status}, {"total_amount", 20}};
  if (supplier) row["supplier_id"] = *supplier;
  if (notes) row["notes"] = *notes;
  if (link) row["affiliate_url"] = *link;
  return row;
}

SupplierRow supplier(std::int64_t id, const char* name) {
  return SupplierRow(base::Json{{"id", id}, {"supplier_name", name}});
}

// Each line has quantity 2 and estimated cost 10. The cost is for the whole line: five such lines
// are expected to total $50.00, not $100.00. House "h1" is Maple St and any other id is Elm St; a
// part id is what makes a line count as being in inventory.
HousePurchaseDemandLine demandLine(const std::string& house, const std::string& title,
                                   std::optional<std::int64_t> part = std::nullopt) {
  HouseBuyItem item;
  item.title = title;
  item.quantity = 2;
  item.estimatedCost = 10;
  item.partId = part;
  return {item, house, house == "h1" ? "Maple St" : "Elm St", std::nullopt};
}

// Starts on the dashboard and settles there, leaving the test free to fill in the fakes before
// openDesk() brings up the page.
struct DeskHarness : testing::RouterHarness {
  DeskFakes fakes;
  DeskHarness() : RouterHarness("/Dashboard") { settle(); }
  // The installed services point into fakes, so the override is removed here, before the member is
  // destroyed and before another test can run.
  ~DeskHarness() { PurchaseRequestDeskServices::setForTesting(std::nullopt); }
  // Installs the fakes before navigating, so the page is built against them. Tests call it a
  // second time to show the desk again with changed data or a changed role.
  void openDesk() {
    PurchaseRequestDeskServices::setForTesting(fakes.services());
    open("/purchase-requests");
  }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  // Concatenates the texts inside the snack bar, for checks that need its exact wording and
  // nothing more. The cast relies on byKind("Text") matching only text render elements.
  std::string snackText() {
    std::string text;
    for (Element* e : t.findAll(descendant(byKind("SnackBar"), byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
};

TEST(PurchaseRequestDeskTest, AMemberSeesCreatePoButNeitherApprovalNorGrouping) {
  DeskHarness h;
  h.fakes.admin = false;
  // One row per status: 3 waits for approval, 2 is approved with a supplier, 1 is a draft.
  h.fakes.requests = {requestRow(3, "pending_approval"), requestRow(2, "approved", 7),
                      requestRow(1, "draft")};
  h.openDesk();
  EXPECT_TRUE(h.shows("Purchase Requests"));
  EXPECT_TRUE(h.shows("Request #3"));
  EXPECT_TRUE(h.shows("pending_approval"));
  EXPECT_FALSE(h.has("request-approve-3"));
  EXPECT_FALSE(h.has("purchase-requests-pos-by-supplier"));
  h.tapKey("request-create-po-2");
  EXPECT_EQ(h.fakes.conversions, (std::vector<std::int64_t>{2}));
  EXPECT_TRUE(h.shows("Purchase order created."));
  // One read on opening and one after the conversion, which shows that the desk reloads after a
  // write.
  EXPECT_EQ(h.fakes.listReads, 2);

  h.fakes.admin = true;
  h.openDesk();
  // With the admin role the pending row gains its approve button, while draft 1 still has none:
  // the status counts as well as the role.
  EXPECT_TRUE(h.has("request-approve-3"));
  EXPECT_FALSE(h.has("request-approve-1"));
  EXPECT_TRUE(h.has("purchase-requests-pos-by-supplier"));
}

TEST(PurchaseRequestDeskTest, SupplierNamesAndStoreLinks) {
  DeskHarness h;
  h.fakes.suppliers = {supplier(7, "Acme Tool Supply")};
  // Three cases in one list: a known supplier with a cart link, supplier 99 that is not among the
  // loaded suppliers, and a row with neither supplier nor link.
  h.fakes.requests = {
      requestRow(5, "pending_approval", 7, "Purchasing list · supplier 7",
                 "https://www.amazon.com/gp/aws/cart/add.html?ASIN.1=B00ABC1234&Quantity.1=2"),
      requestRow(4, "approved", 99, "Buy request · Other\nReason: drill", "https://shop.test/drill"),
      requestRow(3, "pending_approval", std::nullopt, "Purchasing list"),
  };
  h.openDesk();
  EXPECT_TRUE(h.shows("Supplier: Acme Tool Supply"));
  // An id without a matching supplier row falls back to its number.
  EXPECT_TRUE(h.shows("Supplier: Supplier #99"));
  EXPECT_TRUE(h.shows("$20.00"));
  // The label depends on the address: a cart link reads "Open cart", another shop address "Buy
  // parts".
  EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey("request-link-5")), text("Open cart"))));
  EXPECT_TRUE(h.t.exists(descendant(byKey(ValueKey("request-link-4")), text("Buy parts"))));
  EXPECT_FALSE(h.has("request-link-3"));
  h.tapKey("request-link-4");
  ASSERT_EQ(h.fakes.opened.size(), 1u);
  // The stored link has no query, so the campaign parameters start with "?"; they are added when
  // the link is opened, not kept in the row.
  EXPECT_EQ(h.fakes.opened[0],
            "https://shop.test/drill?utm_source=baltrune_app&utm_medium=affiliate&"
            "utm_campaign=baltrune&ref=baltrune");
}

TEST(PurchaseRequestDeskTest, TwelveOfFifteenBuyWeekLinesAndTheirOnlineOrder) {
  DeskHarness h;
  // Labels count from 1 and button keys from 0, so "Part 12" has key 11 and "Part 13", at index
  // 12, is the first one cut off. Only the first line carries a reason.
  for (int i = 1; i <= 15; ++i) {
    BuyWeekLine line;
    line.label = "Part " + std::to_string(i);
    line.quantity = 3;
    if (i == 1) line.reasons = {"Short"};
    h.fakes.buyWeek.push_back(line);
  }
  h.openDesk();
  EXPECT_TRUE(h.shows("Parts to buy"));
  EXPECT_TRUE(h.shows("Buy 3.0 · Short"));
  EXPECT_TRUE(h.has("buy-week-confirm-11"));
  EXPECT_FALSE(h.has("buy-week-confirm-12"));
  EXPECT_FALSE(h.shows("Part 13"));
  // The empty-list message concerns requests alone and appears even though there are parts to buy.
  EXPECT_TRUE(h.shows("No open purchase requests."));
  h.tapKey("buy-week-confirm-0");
  EXPECT_EQ(h.fakes.onlineOrders, (std::vector<std::string>{"Part 1 | Part 1 short | Short"}));
}

TEST(PurchaseRequestDeskTest, HouseBuyListsCountTheirMaterialsAndOpenTheHouse) {
  DeskHarness h;
  // House h1 has one line tied to part 4 and h2 has five lines without a part, which covers the
  // singular and plural wording and the inventory count.
  h.fakes.demand = {demandLine("h1", "Studs", 4)};
  for (const char* title : {"A", "B", "C", "D", "E"}) h.fakes.demand.push_back(demandLine("h2", title));
  h.openDesk();
  EXPECT_TRUE(h.shows("House buy lists"));
  EXPECT_TRUE(h.shows("1 material to buy · 1 in inventory"));
  EXPECT_TRUE(h.shows("5 materials to buy"));
  // The summary names the first three materials and counts the others: five lines give three names
  // and "+2 more".
  EXPECT_TRUE(h.shows("2 A · $10, 2 B · $10, 2 C · $10, +2 more"));
  EXPECT_TRUE(h.shows("$50.00"));
  h.tapKey("house-send-h2");
  EXPECT_EQ(h.fakes.sentHouses, (std::vector<std::string>{"h2"}));
  EXPECT_TRUE(h.shows("Sent 1 material to purchasing as 1 purchase request."));
  h.tapKey("house-open-h1");
  EXPECT_EQ(h.stack().back(), "/plan/house/h1");
}

TEST(PurchaseRequestDeskTest, ApprovalPicksASupplierAndAThrownOneClearsBusy) {
  DeskHarness h;
  h.fakes.requests = {requestRow(8, "pending_approval")};
  h.openDesk();
  h.tapKey("request-approve-8");
  // With no suppliers loaded there is nothing to pick, so the desk shows a message and sends no
  // approval.
  EXPECT_TRUE(h.shows("Add a supplier first."));
  EXPECT_TRUE(h.fakes.approvals.empty());
  h.waitOutSnackBar();

  // Supplier 9 has no name but can still be chosen; the options in the dialog are keyed by
  // supplier id.
  h.fakes.suppliers = {supplier(7, "Acme"), SupplierRow(base::Json{{"id", 9}})};
  h.fakes.approveFailure = std::make_exception_ptr(std::runtime_error("Only admins can approve purchases."));
  h.openDesk();
  h.tapKey("request-approve-8");
  EXPECT_TRUE(h.shows("Select supplier"));
  EXPECT_TRUE(h.shows("Supplier"));
  h.tapKey("9");
  EXPECT_EQ(h.fakes.approvals, (std::vector<std::pair<std::int64_t, std::int64_t>>{{8, 9}}));
  EXPECT_TRUE(h.shows("Only admins can approve purchases."));
  // After a refused approval the button can be pressed again and the busy mark is gone, so the
  // user can retry without reopening the page.
  EXPECT_TRUE(h.enabled("request-approve-8"));
  EXPECT_FALSE(h.has("purchase-requests-busy"));

  h.fakes.approveFailure = nullptr;
  // Only the fake's data changes here. The desk still shows row 8 as pending, so its approve
  // button can be tapped, and the reload after the approval brings in the approved row.
  h.fakes.requests = {requestRow(8, "approved", 7)};
  h.waitOutSnackBar();
  const int reads = h.fakes.listReads;
  h.tapKey("request-approve-8");
  h.tapKey("7");
  EXPECT_EQ(h.fakes.listReads, reads + 1);
  EXPECT_TRUE(h.has("request-create-po-8"));
}

TEST(PurchaseRequestDeskTest, GroupedConversionShowsAnErrorInRedOrEndsOnTheOrderList) {
  DeskHarness h;
  // Approved but without a supplier, so there is nothing to group: the desk explains this and
  // never reaches the service.
  h.fakes.requests = {requestRow(2, "approved")};
  h.openDesk();
  h.tapKey("purchase-requests-pos-by-supplier");
  EXPECT_TRUE(h.shows(
      "No approved requests with a supplier. Approve each request and choose a supplier first."));
  EXPECT_EQ(h.fakes.groupedCalls, 0);
  h.waitOutSnackBar();

  // Two approved requests with different suppliers give the "2 approved requests" in the question.
  // Cancelling must leave groupedCalls at 0.
  h.fakes.requests = {requestRow(2, "approved", 7), requestRow(1, "approved", 8)};
  h.fakes.groupedAnswer = "Error: Approved requests had no line items.";
  h.openDesk();
  h.tapKey("purchase-requests-pos-by-supplier");
  EXPECT_TRUE(h.shows("Create POs by supplier?"));
  EXPECT_TRUE(h.shows("This merges 2 approved requests into one purchase order per supplier/vendor."));
  h.tapKey("pos-by-supplier-cancel");
  EXPECT_EQ(h.fakes.groupedCalls, 0);
  h.tapKey("purchase-requests-pos-by-supplier");
  h.tapKey("pos-by-supplier-confirm");
  EXPECT_EQ(h.fakes.groupedCalls, 1);
  // The "Error: " prefix marks the failure and is dropped from the text shown; the page also stays
  // where it is.
  EXPECT_EQ(h.snackText(), "Approved requests had no line items.");
  EXPECT_EQ(h.t.props<SnackBarPrimitiveProps>(byKind("SnackBar")).backgroundColor,
            LightModeTheme().error());
  EXPECT_EQ(h.stack().back(), "/purchase-requests");

  h.fakes.groupedAnswer = "Created 2 purchase orders from 2 requests (grouped by supplier).";
  h.waitOutSnackBar();
  h.tapKey("purchase-requests-pos-by-supplier");
  h.tapKey("pos-by-supplier-confirm");
  // An answer without the error prefix leads on to the purchase orders page.
  EXPECT_EQ(h.stack().back(), "/purchase-orders");
}

TEST(PurchaseRequestDeskTest, AFailedFirstLoadShowsItsErrorWithARetry) {
  DeskHarness h;
  h.fakes.listFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  h.openDesk();
  EXPECT_TRUE(h.shows("Could not load purchase requests."));
  EXPECT_TRUE(h.shows("backend unreachable"));
  // Cleared before the tap, so the same desk recovers through its retry button without being
  // reopened.
  h.fakes.listFailure = nullptr;
  h.tapKey("purchase-requests-retry");
  EXPECT_TRUE(h.shows("No open purchase requests."));
  h.tapKey("purchase-requests-memberships");
  EXPECT_EQ(h.fakes.membershipSheets, 1);
}

}  // namespace
}  // namespace app
