// The estimate list headless on the app's router, with its reads and writes in the test's hands:
// titles from the route, what a viewer is offered, the validity line on a fake clock, the
// good / better / best choice with a client not yet on the backend, reloads on a money notice,
// duplicating and a failed read.
#include "app/estimates/estimate_list_widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/estimates/estimate_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/router/router.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Keys in extra replace the defaults or add to them: {{"status", nullptr}} turns the draft into a
// row with a null status. By default there is no valid_until, so the subtitle is the status alone.
EstimatesRow estimate(std::int64_t id, base::Json extra = base::Json::object()) {
  base::Json row = {{"id", id},
                    {"client_id", 3},
                    {"organization_id", "org-1"},
                    {"estimate_number", "EST-2026-" + std::to_string(id)},
                    {"status", "draft"},
                    {"amount", 1234.5}};
  row.update(extra);
  return EstimatesRow(row);
}

// Holds both the answers a test prepares and the record of calls made. The lambdas from services()
// keep a pointer to this object and read its fields at each call, so a test can change rows or
// failRead while the list is open, but the object must stay where it is as long as they are used.
struct Fakes {
  std::vector<EstimatesRow> rows{estimate(2), estimate(1)};
  bool failRead = false;
  bool canEdit = true;
  int allReads = 0;
  std::vector<std::int64_t> clientReads;
  std::vector<std::int64_t> duplicated;
  // Null means that duplicating succeeds.
  std::exception_ptr duplicateFailure;
  int pickerOpened = 0;
  // Left empty, it acts like a picker closed without a choice.
  std::optional<GetClientsRow> picked;

  // A failure comes back as a failed future instead of a direct throw, so it reaches the list
  // where it awaits the read.
  base::Future<std::vector<EstimatesRow>> answer() {
    if (failRead)
      return base::Future<std::vector<EstimatesRow>>::failed(
          std::make_exception_ptr(std::runtime_error("connection refused")));
    return base::Future<std::vector<EstimatesRow>>::ready(rows);
  }

  EstimateListServices services() {
    EstimateListServices s;
    s.allEstimates = [this] {
      ++allReads;
      return answer();
    };
    s.clientEstimates = [this](std::int64_t id) {
      clientReads.push_back(id);
      return answer();
    };
    s.duplicate = [this](std::int64_t id) {
      duplicated.push_back(id);
      if (duplicateFailure) return base::Future<EstimatesRow>::failed(duplicateFailure);
      // Id 90 differs from the ids of the default rows, 1 and 2, as a real copy would.
      return base::Future<EstimatesRow>::ready(estimate(90));
    };
    s.pickClient = [this](BuildContext&) {
      ++pickerOpened;
      return base::Future<std::optional<GetClientsRow>>::ready(picked);
    };
    s.canEdit = [this] { return canEdit; };
    return s;
  }
};

// Starts on a page other than the list. The base class is constructed before fakes exists, and the
// list copies its services on opening, so the override must be in place before a test goes to the
// list.
struct ListHarness : testing::RouterHarness {
  Fakes fakes;
  explicit ListHarness(bool canEdit = true) : RouterHarness("/support-hub") {
    fakes.canEdit = canEdit;
    settle();
    EstimateListServices::setForTesting(fakes.services());
  }
  // The override points into fakes, which is destroyed right after this body, so it has to be
  // cleared here.
  ~ListHarness() { EstimateListServices::setForTesting(std::nullopt); }
  bool hasKey(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  // The menu button is found by its key but the entry by its visible label, so a renamed label
  // breaks the callers.
  void chooseFromMenu(const std::string& menuKey, const std::string& entry) {
    tapKey(menuKey);
    t.tap(text(entry));
    settle();
  }
};

// A client part that is not a number, as in "/estimates/abc", falls back to all estimates, yet a
// name in the query still sets the title.
TEST(EstimateListWidgetTest, TheTitleFollowsTheRoute) {
  struct Case {
    const char* location;
    const char* title;
    std::vector<std::int64_t> clientReads;
  } cases[] = {
      {"/estimates", "All Estimates", {}},
      {"/estimates/abc", "All Estimates", {}},
      {"/estimates/abc?clientName=Lee%20Farms", "Estimates — Lee Farms", {}},
      {"/estimates/7", "Estimates", {7}},
      {"/estimates/7?clientName=Lee%20Farms", "Estimates — Lee Farms", {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    // A new harness for each case, so the read counts start at zero.
    ListHarness h;
    h.open(c.location);
    EXPECT_TRUE(h.shows(c.title));
    EXPECT_EQ(h.fakes.clientReads, c.clientReads);
    // With the check above, this proves a single read on opening: for "/estimates/7" the client
    // reads are {7} and the full reads 0, for "/estimates" the reverse with one full read.
    EXPECT_EQ(h.fakes.allReads, c.clientReads.empty() ? 1 : 0);
    EXPECT_TRUE(h.shows("EST-2026-2"));
    EXPECT_TRUE(h.shows("$1,234.50"));
    EXPECT_TRUE(h.t.takeErrors().empty());
  }
}

// Covers both a filled and an empty list, because the way to a new estimate is offered in two
// places: the app bar menu and the empty state's button.
TEST(EstimateListWidgetTest, OnlyWritersAreOfferedNewEstimatesAndCopies) {
  for (bool canEdit : {true, false}) {
    SCOPED_TRACE(canEdit ? "writer" : "viewer");
    {
      ListHarness h(canEdit);
      h.open("/estimates");
      EXPECT_EQ(h.hasKey("estimates-new"), canEdit);
      EXPECT_EQ(h.hasKey("estimate-menu-1"), canEdit);
    }
    {
      ListHarness h(canEdit);
      h.fakes.rows.clear();
      h.open("/estimates");
      EXPECT_TRUE(h.shows("No estimates yet."));
      EXPECT_EQ(h.shows("Create Estimate"), canEdit);
      EXPECT_EQ(h.hasKey("estimates-new"), canEdit);
    }
  }
}

TEST(EstimateListWidgetTest, TheValidityLineMarksADayOnceItsLastSecondHasPassed) {
  ListHarness h;
  const base::DateTime day = base::DateTime::local(2026, 3, 3);
  // The two times lie one second on either side of 23:59:59, the limit the subtitle is compared
  // with.
  const base::DateTime before = base::DateTime::local(2026, 3, 3, 23, 59, 58);
  const base::DateTime after = base::DateTime::local(2026, 3, 4, 0, 0, 0);
  struct Case {
    base::Json columns;
    base::DateTime now;
    const char* subtitle;
  } cases[] = {
      {{{"valid_until", "2026-03-03"}}, before, "Draft · Valid Mar 3, 2026"},
      {{{"valid_until", "2026-03-03"}}, after, "Draft · Valid Mar 3, 2026 · expired"},
      {{{"valid_until", "2026-03-03"}, {"status", "accepted"}},
       after,
       "Accepted · Valid Mar 3, 2026 · expired"},
      {{{"status", nullptr}}, after, "Draft"},
      {{{"status", "sent"}}, day, "Sent"},
      {{{"status", "needs_review"}}, day, "Needs review"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtitle);
    EXPECT_EQ(estimateListSubtitle(estimate(1, c.columns), c.now), c.subtitle);
  }
  // The screen reads the clock when it builds.
  h.fakes.rows = {estimate(1, {{"valid_until", "2026-03-03"}, {"status", "accepted"}})};
  // The clock must be moved before the list opens, since the time is read while the list is built
  // and kept for its cards.
  h.t.clock().setUtcMicros(after.microsecondsSinceEpoch());
  h.open("/estimates");
  EXPECT_TRUE(h.shows("Accepted · Valid Mar 3, 2026 · expired"));
}

TEST(EstimateListWidgetTest, TieredFromAllEstimatesNeedsAClientOnTheBackend) {
  {
    ListHarness h;
    // This client has a local client_id but no backend id, so the picker does return a choice and
    // the list still has nothing to pass to the editor.
    h.fakes.picked = GetClientsRow(
        sqlite::Row({{"client_id", sqlite::Value("C-9")}, {"first_name", sqlite::Value("Bo")}}));
    h.open("/estimates");
    const auto before = h.stack();
    h.chooseFromMenu("estimates-new", "Good / Better / Best");
    EXPECT_EQ(h.fakes.pickerOpened, 1);
    EXPECT_EQ(h.t.snackBarText(),
              "That client is not synced yet. Open Clients, sync, then try again.");
    // An unchanged stack shows that the message came instead of the editor, not on top of it.
    EXPECT_EQ(h.stack(), before);
  }
  // A client's own list asks no one and opens the editor for that client.
  ListHarness c;
  c.open("/estimates/7");
  c.chooseFromMenu("estimates-new", "Good / Better / Best");
  // The route already gives client 7, so the picker is skipped.
  EXPECT_EQ(c.fakes.pickerOpened, 0);
  EXPECT_EQ(c.router->pages().back().state.location, "/create-tiered-estimate");
}

// Cards are compared by widget address, because an equal but rebuilt card would look the same on
// screen.
TEST(EstimateListWidgetTest, AMoneyNoticeReloadsAndKeepsUnchangedCards) {
  ListHarness h;
  h.open("/estimates");
  const Widget unchanged = h.t.findOne(byKey(ValueKey("estimate-row-1"))).widget();
  const Widget changed = h.t.findOne(byKey(ValueKey("estimate-row-2"))).widget();
  const int reads = h.fakes.allReads;

  // Estimate 2 changes its subtitle from "Draft" to "Sent" and must get a new widget; estimate 1
  // has the same texts as before and must keep its own.
  h.fakes.rows = {estimate(2, {{"status", "sent"}}), estimate(1)};
  FinanceRefreshBus::instance().notifyListeners();
  h.settle();
  EXPECT_EQ(h.fakes.allReads, reads + 1);
  EXPECT_TRUE(h.shows("Sent"));
  EXPECT_EQ(h.t.findOne(byKey(ValueKey("estimate-row-1"))).widget().get(), unchanged.get());
  EXPECT_NE(h.t.findOne(byKey(ValueKey("estimate-row-2"))).widget().get(), changed.get());

  // A closed list no longer listens.
  h.go("/support-hub");
  // Leaving the list disposed its state and removed the listener, so this second notice must not
  // add a read: the count stays at reads + 1.
  FinanceRefreshBus::instance().notifyListeners();
  h.settle();
  EXPECT_EQ(h.fakes.allReads, reads + 1);
}

// The first part checks that exactly the chosen id is duplicated and the detail opened; the second
// that a refusal ends in a message and leaves the page stack as it was.
TEST(EstimateListWidgetTest, DuplicatingOpensTheCopyOrShowsTheRefusal) {
  {
    ListHarness h;
    h.open("/estimates");
    h.chooseFromMenu("estimate-menu-1", "Duplicate as draft");
    EXPECT_EQ(h.fakes.duplicated, std::vector<std::int64_t>{1});
    EXPECT_EQ(h.router->pages().back().state.location, "/estimate-detail");
  }
  {
    ListHarness h;
    h.fakes.duplicateFailure =
        std::make_exception_ptr(EstimateRefusal("Cannot duplicate: estimate has no client."));
    h.open("/estimates");
    const auto before = h.stack();
    h.chooseFromMenu("estimate-menu-1", "Duplicate as draft");
    EXPECT_EQ(h.t.snackBarText(), "Bad state: Cannot duplicate: estimate has no client.");
    EXPECT_EQ(h.stack(), before);
  }
}

TEST(EstimateListWidgetTest, EachScreenItOpensGetsItsArgumentsAndTheListReloadsOnReturn) {
  struct Case {
    const char* name;
    const char* list;
    std::function<void(ListHarness&)> open;
    const char* location;
    base::Json extra;
  } cases[] = {
      {"a card", "/estimates",
       [](ListHarness& h) { h.t.tap(text("EST-2026-1")); },
       "/estimate-detail?estimateId=1", {{"estimateId", 1}}},
      {"new for all", "/estimates",
       [](ListHarness& h) { h.chooseFromMenu("estimates-new", "New estimate"); },
       "/create-estimate", nullptr},
      {"new for a client", "/estimates/7",
       [](ListHarness& h) { h.chooseFromMenu("estimates-new", "New estimate"); },
       "/create-estimate", {{"clientId", 7}}},
      {"the empty state's action", "/estimates/7",
       [](ListHarness& h) {
         // The list is already open with rows when this runs, so emptying the fake is not enough;
         // the notice makes the list read again and reach its empty state.
         h.fakes.rows.clear();
         FinanceRefreshBus::instance().notifyListeners();
         h.settle();
         h.t.tap(text("Create Estimate"));
       },
       "/create-estimate", {{"clientId", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListHarness h;
    h.open(c.list);
    c.open(h);
    h.settle();
    EXPECT_EQ(h.router->pages().back().state.location, c.location);
    EXPECT_EQ(h.router->current().extra, c.extra);
    // Adding both counters lets one check serve the full list and a client's list. The sum is
    // taken while the other screen is open, so the expected + 1 is the read caused by coming back.
    const auto reads = h.fakes.allReads + h.fakes.clientReads.size();
    h.router->pop();
    h.settle();
    EXPECT_EQ(h.fakes.allReads + h.fakes.clientReads.size(), reads + 1);
  }
}

TEST(EstimateListWidgetTest, AFailedReadShowsTheEmptyStateAndALaterReloadTriesAgain) {
  ListHarness h;
  // Set before opening, so that the very first read fails and the list has no earlier rows to
  // show.
  h.fakes.failRead = true;
  h.open("/estimates");
  EXPECT_TRUE(h.shows("No estimates yet."));
  // The empty state must keep the refresh indicator, or a user could not pull to try again after a
  // failure.
  EXPECT_TRUE(h.t.exists(byKind("RefreshIndicator")));
  h.fakes.failRead = false;
  // Recovery is tested through the finance notice, which runs the same reload as a pull.
  FinanceRefreshBus::instance().notifyListeners();
  h.settle();
  EXPECT_TRUE(h.shows("EST-2026-1"));
}

}  // namespace
}  // namespace app
