// The change orders screen headless over change orders held in memory: status chips and colours,
// which buttons each role, client and cost gets, the new-change-order sheet, and a failed load.
#include "app/jobs/change_orders_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/change_orders/change_order_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Change orders in memory; every call is recorded.
class FakeChangeOrders : public ChangeOrderService {
 public:
  base::Future<std::vector<ChangeOrdersRow>> listForJob(std::int64_t jobId) override {
    // Recorded before the error is thrown, so failed loads are counted as well. As this is a
    // coroutine, the throw reaches the screen through its co_await.
    listedJobs.push_back(jobId);
    if (listError) throw std::runtime_error(*listError);
    std::vector<ChangeOrdersRow> out;
    for (const auto& r : rows) out.emplace_back(r);
    co_return out;
  }
  base::Future<ChangeOrdersRow> create(std::optional<double> cost, std::string description,
                                       std::int64_t jobId,
                                       std::optional<std::string> notes) override {
    created.push_back({cost, description, jobId, notes});
    // With no rows yet, job 7 gets id 100 and number "CO-7-001". The notes are kept in created but
    // not put in the row, so a card made this way shows none.
    Json row{{"id", 100 + static_cast<int>(rows.size())},
             {"change_number", "CO-" + std::to_string(jobId) + "-00" + std::to_string(rows.size() + 1)},
             {"job_id", jobId},
             {"description", description},
             {"status", "draft"}};
    // The key is left out when there is no cost, which is how a row without a cost differs from
    // one that costs 0.
    if (cost) row["cost_impact"] = *cost;
    // New rows go in front, so the list is newest first, while created keeps the order of the
    // calls.
    rows.insert(rows.begin(), row);
    co_return ChangeOrdersRow(row);
  }
  // The one status step that changes the stored row, so a reload after it shows a new chip and new
  // buttons. approve and decline below only record the call.
  base::Future<void> submitForApproval(std::int64_t id) override {
    calls.push_back("submit " + std::to_string(id));
    for (auto& r : rows)
      if (r["id"] == id) r["status"] = "pending_approval";
    co_return;
  }
  base::Future<void> approve(std::int64_t id) override {
    calls.push_back("approve " + std::to_string(id));
    co_return;
  }
  base::Future<void> decline(std::int64_t id) override {
    calls.push_back("decline " + std::to_string(id));
    co_return;
  }
  base::Future<std::optional<std::string>> addToInvoice(std::int64_t id,
                                                        std::int64_t clientId) override {
    calls.push_back("invoice " + std::to_string(id) + " for " + std::to_string(clientId));
    // No value stands for an invoice that was made; a text stands for a refusal.
    co_return invoiceAnswer;
  }

  struct Created {
    std::optional<double> cost;
    std::string description;
    std::int64_t jobId;
    std::optional<std::string> notes;
  };
  std::vector<Json> rows;
  // While this is set, each listForJob call fails with its text.
  std::optional<std::string> listError;
  std::optional<std::string> invoiceAnswer;
  // One entry per load, which lets a test count the reloads.
  std::vector<std::int64_t> listedJobs;
  std::vector<Created> created;
  std::vector<std::string> calls;
};

// A missing status is written as a JSON null, but a missing cost leaves its key out altogether.
// The number follows the id: order(3, "approved") is "CO-7-003" of job 7.
Json order(int id, std::optional<std::string> status, std::optional<double> cost = std::nullopt) {
  Json row{{"id", id}, {"change_number", "CO-7-00" + std::to_string(id)}, {"job_id", 7}};
  row["status"] = status ? Json(*status) : Json();
  if (cost) row["cost_impact"] = *cost;
  return row;
}

// The screen gets a bare pointer to service_. The fixture outlives the tester that each test
// creates in its body, so the pointer stays valid for as long as the screen does.
class ChangeOrdersScreenTest : public ::testing::Test {
 protected:
  // Opens job 7, by default with client 55 and a user who may approve, and settles so that the
  // first load has ended before the test looks at anything.
  void open(WidgetTester& t, std::optional<std::int64_t> clientId = 55, bool approver = true) {
    t.pumpWidget(App({.home = make<ChangeOrdersScreen>(7, clientId, &service_,
                                                       [approver] { return approver; })}));
    t.pumpAndSettle();
  }
  // Joins the texts found inside snack bars and gives an empty string when there is none. Two bars
  // on screen at once would run together.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // The buttons under each card, by change order id.
  static std::map<int, std::set<std::string>> buttons(WidgetTester& t, const std::vector<int>& ids) {
    // An id gets an entry only once one of its buttons is found, so rows without buttons are
    // absent from the map and the expected maps can leave them out.
    std::map<int, std::set<std::string>> out;
    for (int id : ids)
      for (const char* kind : {"submit", "approve", "decline", "invoice"})
        if (t.exists(find::byKey(ValueKey("change-order-" + std::string(kind) + "-" +
                                          std::to_string(id)))))
          out[id].insert(kind);
    return out;
  }

  FakeChangeOrders service_;
};

TEST_F(ChangeOrdersScreenTest, ChipsNameTheStatusInItsColour) {
  // Orders 6 and 8 stand for the fallbacks: a status the screen has no label for and no status at
  // all.
  service_.rows = {order(1, "draft"),    order(2, "pending_approval"), order(3, "approved"),
                   order(4, "declined"), order(5, "invoiced"),         order(6, "on_hold"),
                   order(8, std::nullopt)};
  // Index 2 is order 3, the approved one. 15:00 UTC falls on March 5 in local zones from UTC-12 to
  // UTC+8, so the date expected at the end holds across that range.
  service_.rows[2]["approved_at"] = "2026-03-05T15:00:00Z";
  WidgetTester t;
  open(t);
  EXPECT_EQ(service_.listedJobs, std::vector<std::int64_t>{7});
  struct Case {
    int id;
    std::string label;
    std::optional<std::uint32_t> argb;  // none: the theme's secondary text colour
  };
  // The draft chip supplies the reference colour, which the unknown and the missing status then
  // have to match.
  const Color secondary =
      t.props<RawTextProps>(find::descendant(find::byKey(ValueKey("change-order-status-1")),
                                             find::byKind("Text")))
          .style.color.value();
  for (const Case& c : std::vector<Case>{{1, "Draft", std::nullopt},
                                         {2, "Pending Approval", 0xfffb8c00},
                                         {3, "Approved", 0xff43a047},
                                         {4, "Declined", 0xffc4454d},
                                         {5, "Invoiced", 0xff1e88e5},
                                         {6, "on_hold", std::nullopt},
                                         {8, "Unknown", std::nullopt}}) {
    SCOPED_TRACE(c.label);
    const auto text = t.props<RawTextProps>(find::descendant(
        find::byKey(ValueKey("change-order-status-" + std::to_string(c.id))), find::byKind("Text")));
    EXPECT_EQ(text.text, c.label);
    EXPECT_EQ(text.style.color, c.argb ? Color(*c.argb) : secondary);
  }
  EXPECT_TRUE(t.exists(find::text("Approved Mar 5, 2026")));
}

TEST_F(ChangeOrdersScreenTest, ButtonsFollowStatusRoleClientAndCost) {
  // Orders 3 to 6 are all approved and differ only in cost: 100, 0, none and -5. Only the 100 may
  // offer an invoice, and only with a client.
  service_.rows = {order(1, "draft", 10),      order(2, "pending_approval", 10),
                   order(3, "approved", 100),  order(4, "approved", 0),
                   order(5, "approved"),       order(6, "approved", -5),
                   order(9, "declined", 10),   order(10, "invoiced", 10),
                   order(11, "on_hold", 10)};
  const std::vector<int> ids{1, 2, 3, 4, 5, 6, 9, 10, 11};
  struct Case {
    bool approver;
    std::optional<std::int64_t> client;
    std::map<int, std::set<std::string>> expected;
  };
  const std::vector<Case> cases{
      {true, 55, {{1, {"submit"}}, {2, {"approve", "decline"}}, {3, {"invoice"}}}},
      {false, 55, {{1, {"submit"}}, {3, {"invoice"}}}},
      {true, std::nullopt, {{1, {"submit"}}, {2, {"approve", "decline"}}}},
      {false, std::nullopt, {{1, {"submit"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.approver ? "approver" : "member") + (c.client ? " with" : " without") +
                 " client");
    // A new tester for each case builds the screen afresh with that client and role. The rows can
    // be shared because nothing is tapped.
    WidgetTester t;
    open(t, c.client, c.approver);
    EXPECT_EQ(buttons(t, ids), c.expected);
  }
}

TEST_F(ChangeOrdersScreenTest, CostLinesAreOrangeAboveZeroAndGreenOtherwise) {
  // Covers a cost above zero, exactly zero, below zero and none at all; the last must give no cost
  // line, hence three lines from four rows.
  service_.rows = {order(1, "draft", 1250.5), order(2, "draft", 0), order(3, "draft", -40),
                   order(4, "draft")};
  service_.rows[0]["description"] = "Add skylight";
  service_.rows[0]["notes"] = "Per client call";
  WidgetTester t;
  open(t);
  struct Case {
    std::string text;
    std::uint32_t argb;
  };
  for (const Case& c : std::vector<Case>{{"Cost impact: $1,250.50", 0xfff57c00},
                                         {"Cost impact: $0.00", 0xff43a047},
                                         {"Cost impact: -$40.00", 0xff43a047}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(t.props<RawTextProps>(find::text(c.text)).style.color, Color(c.argb));
  }
  EXPECT_EQ(t.count(find::textContaining("Cost impact:")), 3u);  // none without a cost
  EXPECT_TRUE(t.exists(find::text("Add skylight")));
  EXPECT_TRUE(t.exists(find::text("Per client call")));
}

TEST_F(ChangeOrdersScreenTest, ActionsCallTheServiceReloadAndReportInvoicing) {
  service_.rows = {order(1, "draft", 10), order(3, "approved", 100)};
  WidgetTester t;
  open(t);
  // The tap makes the fake store "pending_approval", and the reload that follows is what brings
  // the new chip and, for this approver, the Approve button.
  t.tap(find::byKey(ValueKey("change-order-submit-1")));
  t.pumpAndSettle();
  EXPECT_EQ(t.props<RawTextProps>(find::descendant(find::byKey(ValueKey("change-order-status-1")),
                                                   find::byKind("Text")))
                .text,
            "Pending Approval");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("change-order-approve-1"))));

  // A refusal text from the service has to reach the snack bar unchanged.
  service_.invoiceAnswer = "No cost impact to invoice.";
  t.tap(find::byKey(ValueKey("change-order-invoice-3")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "No cost impact to invoice.");
  // Lets time pass so the first message is gone before the second tap; otherwise snackText could
  // read both.
  t.pump(std::chrono::seconds(10));
  t.pumpAndSettle();
  // With no text to return, the fake reports success and the screen falls back to its own message.
  service_.invoiceAnswer.reset();
  t.tap(find::byKey(ValueKey("change-order-invoice-3")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Added to new draft invoice.");
  EXPECT_EQ(service_.calls, (std::vector<std::string>{"submit 1", "invoice 3 for 55",
                                                      "invoice 3 for 55"}));
  // 1 load on opening, 1 after the submit and 2 after the invoice taps make 4, so the refused
  // invoice reloads as well.
  EXPECT_EQ(service_.listedJobs.size(), 4u);  // the first load and one after each action
}

// A blank description used to close the sheet without a word, and "about ten" to save no cost.
TEST_F(ChangeOrdersScreenTest, TheSheetCreatesFromTrimmedTextAndRefusesUnderTheFieldWhatItCannot) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("No change orders")));
  EXPECT_TRUE(t.exists(find::text("Create a change order when job scope changes mid-job.")));

  auto create = [&] {
    t.tap(find::byKey(ValueKey("change-order-create")));
    t.pumpAndSettle();
  };
  // Opens a new sheet, so it may be called only when none is open; after a refusal the tests type
  // into the open sheet and call create instead.
  auto fill = [&](const std::string& description, const std::string& cost,
                  const std::string& notes) {
    t.tap(find::byKey(ValueKey("change-orders-add")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("New Change Order")));
    t.enterText(find::byKey(ValueKey("change-order-description")), description);
    t.enterText(find::byKey(ValueKey("change-order-cost")), cost);
    t.enterText(find::byKey(ValueKey("change-order-notes")), notes);
    create();
  };
  // Looks for the message inside the given field and not just anywhere on the sheet, and checks
  // that the typed text was not cleared.
  auto refusedUnder = [&](const char* field, const std::string& typed, const char* message) {
    EXPECT_TRUE(t.exists(find::text("New Change Order"))) << "the sheet stays";
    EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey(field)), find::text(message))))
        << field;
    EXPECT_TRUE(t.exists(find::descendant(find::byKey(ValueKey(field)), find::text(typed))));
  };
  // The cost of 25 is valid, so the blank description alone causes the refusal.
  fill("   ", "25", "note");
  refusedUnder("change-order-description", "   ", "This field is required.");
  EXPECT_TRUE(service_.created.empty());
  // The sheet is still open, so only its fields are filled again. The spaces around "Move vent"
  // and 12.5 must go, and notes of spaces alone must arrive as none.
  t.enterText(find::byKey(ValueKey("change-order-description")), "  Move vent  ");
  t.enterText(find::byKey(ValueKey("change-order-cost")), " 12.5 ");
  t.enterText(find::byKey(ValueKey("change-order-notes")), "  ");
  create();

  fill("Paint trim", "about ten", " Owner's colour ");
  refusedUnder("change-order-cost", "about ten", "Enter a number.");
  // The one entry is "Move vent"; the refused cost has added nothing.
  EXPECT_EQ(service_.created.size(), 1u);
  // Only the cost is typed again, so the description and notes that the refusal left in place must
  // be the ones saved.
  t.enterText(find::byKey(ValueKey("change-order-cost")), "-40");  // a credit
  create();
  // These two differ in the cost alone: "0" must be saved as 0.0 and a blank field as no cost.
  fill("Swap fixture", "0", "");
  fill("Tidy up", "", "");
  // Stops the test if the count is wrong, because the loop below indexes created up to 4 entries.
  ASSERT_EQ(service_.created.size(), 4u);
  struct Case {
    std::optional<double> cost;
    std::string description;
    std::optional<std::string> notes;
  };
  const std::vector<Case> expected{{12.5, "Move vent", std::nullopt},
                                   {-40.0, "Paint trim", "Owner's colour"},
                                   {0.0, "Swap fixture", std::nullopt},
                                   {std::nullopt, "Tidy up", std::nullopt}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].description);
    EXPECT_EQ(service_.created[i].cost, expected[i].cost);
    EXPECT_EQ(service_.created[i].description, expected[i].description);
    EXPECT_EQ(service_.created[i].jobId, 7);
    EXPECT_EQ(service_.created[i].notes, expected[i].notes);
  }
  EXPECT_TRUE(t.exists(find::text("Move vent")));  // the reload shows them
  EXPECT_TRUE(t.exists(find::text("Cost impact: $12.50")));
}

TEST_F(ChangeOrdersScreenTest, AFailedFirstLoadShowsTheErrorWithRetry) {
  // Set before the screen opens, so the very first load fails and no earlier list can be shown.
  service_.listError = "network down";
  WidgetTester t;
  open(t);
  // The failed load must replace the spinner with the message, not leave both on the page.
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(t.exists(find::text("Could not load change orders: network down")));
  // The service has to work again before the tap, since the retry starts its load at once. Success
  // must then show the card and remove the message.
  service_.listError.reset();
  service_.rows = {order(1, "draft", 10)};
  t.tap(find::byKey(ValueKey("change-orders-retry")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("change-order-1"))));
  EXPECT_FALSE(t.exists(find::textContaining("Could not load")));
}

}  // namespace
}  // namespace app
