// The valuation and availability screens headless with stand-in computations: the row texts, the
// total, the empty and failed reads, the shortages switch, and the purchase request from the
// shortages while it is made, with an id, with none and failing.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/inventory/inventory_availability_widget.h"
#include "app/inventory/inventory_valuation_screen.h"
#include "app/inventory/stock_report_text.h"
#include "base/time.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// The key is matched by value, so a test names a widget by the same string that the screen gave
// it.
Finder keyed(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Collects the strings of the text elements below `within`, in the order findAll gives them.
// Comparing the whole list also fails on an extra or missing text. The static_cast is unchecked
// and relies on the "Text" filter above it.
std::vector<std::string> textsIn(WidgetTester& t, const Finder& within) {
  std::vector<std::string> out;
  for (Element* e : t.findAll(find::descendant(within, find::byKind("Text"))))
    out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
  return out;
}

// Takes money as decimal text, so that 0.166666667 goes through Money::parse and not through a
// double. The result is dereferenced unchecked, so each literal has to be one that parse accepts.
InventoryValuationLine valued(std::int64_t id, std::string number, std::string description,
                              double onHand, double layers, const char* value, const char* average,
                              const char* catalog) {
  return {.partId = id,
          .partNumber = std::move(number),
          .description = std::move(description),
          .onHand = onHand,
          .layerQuantity = layers,
          .layerValue = *Money::parse(value),
          .averageLayerCost = *Money::parse(average),
          .catalogCost = *Money::parse(catalog)};
}

TEST(StockReportTextTest, SubtitlesWriteTheFiguresAsTheReportsShowThem) {
  EXPECT_EQ(valuationSubtitle(valued(1, "B-1", "Bracket", 4, 5, "55", "11", "10.5")),
            "Bracket · On hand 4.0 · Layers 5.0 @ $11.00 · Catalog $10.50");
  // Halves go away from zero in decimal: -0.25 becomes -0.3 and 2.55 becomes 2.6. Printing the
  // double 2.55 with %.1f would give 2.5, because its binary value lies just below. The empty
  // description goes together with its separator.
  EXPECT_EQ(valuationSubtitle(valued(2, "#2", "", -0.25, 2.55, "0.5", "0.166666667", "0")),
            "On hand -0.3 · Layers 2.6 @ $0.17 · Catalog $0.00");

  // Avail is on hand plus on order, minus safety stock and the three demands: 10 + 5 - 3 - (4 + 6
  // + 2) = 0, and one more quoted makes it -1. Each figure is rounded by itself, so 2.5 on hand
  // and 0.4 demand read 3 and 0, while avail is 2.1 and reads 2. On order and safety are left out
  // at zero, demand is not, and -0.3 reads 0.
  const struct {
    InventoryAvailabilityLine line;
    const char* subtitle;
  } cases[] = {
      {{.onHand = 10,
        .onOrder = 5,
        .safetyStock = 3,
        .buildDemand = 4,
        .serviceDemand = 6,
        .quotedDemand = 2},
       "On hand 10 · On order 5 · Safety 3 · Demand 12 · Avail 0"},
      {{.onHand = 10,
        .onOrder = 5,
        .safetyStock = 3,
        .buildDemand = 4,
        .serviceDemand = 6,
        .quotedDemand = 3},
       "On hand 10 · On order 5 · Safety 3 · Demand 13 · Avail -1"},
      {{.onHand = 2.5, .buildDemand = 0.4}, "On hand 3 · Demand 0 · Avail 2"},
      {{.onHand = 0, .onOrder = 72}, "On hand 0 · On order 72 · Demand 0 · Avail 72"},
      {{.onHand = 0, .serviceDemand = 0.3}, "On hand 0 · Demand 0 · Avail 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(availabilitySubtitle(c.line), c.subtitle);
}

class ValuationScreenTest : public ::testing::Test {
 protected:
  void open(WidgetTester& t) {
    InventoryValuationActions actions{
        .compute = [this]() -> base::Future<std::vector<InventoryValuationLine>> {
          // Counted before the wait, so a load that is still held is already in computed_. fail_
          // and lines_ are read after the wait, so their values at that moment decide the outcome.
          ++computed_;
          if (held_) co_await held_->future();
          if (fail_) throw std::runtime_error("permission denied for table parts");
          co_return lines_;
        }};
    t.pumpWidget(App({.home = std::make_shared<InventoryValuationScreen>(std::move(actions))}));
    t.pumpAndSettle();
  }

  // One part has layers but nothing on hand, the other stock but no layers. The second has a value
  // of 0.5 beside a layer quantity and average of 0, so a total worked out as quantity times
  // average would give 55.00 and not 55.50.
  std::vector<InventoryValuationLine> lines_ = {
      valued(7, "B-LAYERS", "Bracket", 0, 5, "55", "11", "11"),
      valued(9, "A-STOCK", "", 4, 0, "0.5", "0", "7.25"),
  };
  std::optional<base::Completer<void>> held_;
  bool fail_ = false;
  int computed_ = 0;
};

TEST_F(ValuationScreenTest, ShowsTheTotalOfLayerValuesAndARowPerPart) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Inventory valuation")));
  EXPECT_TRUE(t.exists(find::text(
      "FIFO layer value of on-hand stock. Catalog cost is the rolled average for estimates.")));
  EXPECT_EQ(textsIn(t, keyed("valuation-total")),
            (std::vector<std::string>{"Total: $55.50 · 2 parts"}));
  EXPECT_EQ(
      textsIn(t, keyed("valuation-7")),
      (std::vector<std::string>{
          "B-LAYERS", "Bracket · On hand 0.0 · Layers 5.0 @ $11.00 · Catalog $11.00", "$55.00"}));
  EXPECT_EQ(textsIn(t, keyed("valuation-9")),
            (std::vector<std::string>{"A-STOCK", "On hand 4.0 · Layers 0.0 @ $0.00 · Catalog $7.25",
                                      "$0.50"}));
}

TEST_F(ValuationScreenTest, EmptyFailedAndReloadingReads) {
  WidgetTester t;
  lines_.clear();
  open(t);
  EXPECT_TRUE(
      t.exists(find::text("No layered inventory yet. Receive a PO or stock to create layers.")));
  EXPECT_EQ(textsIn(t, keyed("valuation-total")),
            (std::vector<std::string>{"Total: $0.00 · 0 parts"}));

  // A failure shows its text in place of the report; refresh tries again.
  fail_ = true;
  t.tap(keyed("valuation-refresh"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("permission denied for table parts")));
  EXPECT_FALSE(t.exists(keyed("valuation-total")));

  // While a load runs the spinner shows and refresh starts no second one.
  fail_ = false;
  lines_ = {valued(3, "C", "", 1, 1, "2", "2", "2")};
  held_.emplace();
  t.tap(keyed("valuation-refresh"));
  // A single pump, since the load is held and must still be running when the spinner is looked
  // for.
  t.pump();
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  // Taken after the held load has begun, so an unchanged count means the second tap started
  // nothing.
  const int before = computed_;
  t.tap(keyed("valuation-refresh"));
  t.pump();
  EXPECT_EQ(computed_, before);
  held_->complete();
  t.pumpAndSettle();
  EXPECT_EQ(textsIn(t, keyed("valuation-total")),
            (std::vector<std::string>{"Total: $2.00 · 1 parts"}));
}

// Puts the availability screen on a router, because a successful request navigates away and the
// tests read the location it ends at.
class AvailabilityScreenTest : public ::testing::Test {
 protected:
  void open(WidgetTester& t, bool standIn = true) {
    InventoryAvailabilityActions actions{
        .compute = [this]() -> base::Future<std::vector<InventoryAvailabilityLine>> {
          if (fail_) throw std::runtime_error("JWT expired");
          co_return lines_;
        }};
    if (standIn)
      actions.requestFromShortages =
          [this](std::string notes) -> base::Future<std::optional<std::int64_t>> {
        // Recorded before the wait, so a test can read the notes and count the calls while the
        // request is still held.
        notes_.push_back(std::move(notes));
        if (held_) co_await held_->future();
        if (failRequest_) throw std::runtime_error("Request failed: no supplier");
        co_return requestId_;
      };
    auto screen = std::make_shared<InventoryAvailabilityWidget>(std::move(actions));
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"InventoryAvailability", "/inventory-availability",
                    [screen](BuildContext&, const RouterState&) -> Widget { return screen; }},
                   {"PurchaseRequests", "/purchase-requests",
                    [](BuildContext&, const RouterState&) -> Widget {
                      return Scaffold({.body = Text("purchase requests")});
                    }}},
        .initialLocation = "/inventory-availability"});
    auto r = router_;
    t.pumpWidget(
        App({.navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }
  static InventoryAvailabilityLine line(std::int64_t id, std::string number, double onHand,
                                        double demand) {
    return {.partId = id,
            .partNumber = std::move(number),
            .description = "Part " + std::to_string(id),
            .onHand = onHand,
            .serviceDemand = demand};
  }

  // Avail is on hand minus demand here: -1, 0 and 8. Only the first is a shortage, since a part
  // that is exactly covered does not count as one.
  std::vector<InventoryAvailabilityLine> lines_ = {line(1, "SHORT", 1, 2), line(2, "EVEN", 3, 3),
                                                   line(3, "PLENTY", 9, 1)};
  std::shared_ptr<Router> router_;
  std::vector<std::string> notes_;
  std::optional<base::Completer<void>> held_;
  std::optional<std::int64_t> requestId_ = 17;
  bool fail_ = false, failRequest_ = false;
};

TEST_F(AvailabilityScreenTest, TheSwitchListsShortagesOnlyOrEveryPart) {
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Inventory availability")));
  EXPECT_TRUE(t.exists(find::text("Show shortages only")));
  EXPECT_TRUE(t.exists(keyed("availability-1")));
  EXPECT_FALSE(t.exists(keyed("availability-2")));
  EXPECT_EQ(textsIn(t, keyed("availability-1")),
            (std::vector<std::string>{"SHORT — Part 1", "On hand 1 · Demand 2 · Avail -1"}));
  EXPECT_TRUE(t.exists(find::descendant(keyed("availability-1"), find::byKind("Icon"))));

  // The switch is on when the screen opens, so this first tap turns it off and brings in the
  // covered parts.
  t.tap(keyed("availability-shortages-only"));
  t.pumpAndSettle();
  for (const char* k : {"availability-1", "availability-2", "availability-3"})
    EXPECT_TRUE(t.exists(keyed(k))) << k;
  EXPECT_TRUE(t.exists(keyed("availability-request")));
}

TEST_F(AvailabilityScreenTest, NoShortagesShowsSoAndNoRequestButton) {
  WidgetTester t;
  lines_ = {line(2, "EVEN", 3, 3)};
  open(t);
  EXPECT_TRUE(t.exists(find::text("No shortages — looking good.")));
  EXPECT_FALSE(t.exists(keyed("availability-request")));
  // No parts at all, with the switch off, says the same.
  lines_.clear();
  t.tap(keyed("availability-shortages-only"));
  // Emptying lines_ changes nothing on the screen until compute runs again, hence the refresh.
  t.tap(keyed("availability-refresh"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("No shortages — looking good.")));
}

TEST_F(AvailabilityScreenTest, ARequestFromTheShortagesOpensTheRequestList) {
  WidgetTester t;
  // Set before open(), which still settles because compute here does not wait on it; only the
  // request does.
  held_.emplace();
  open(t);
  t.tap(keyed("availability-request"));
  t.pump();
  EXPECT_TRUE(t.exists(find::descendant(keyed("availability-request"), find::text("Creating…"))));
  EXPECT_TRUE(t.exists(find::descendant(keyed("availability-request"), find::byKind("Progress"))));
  t.tap(keyed("availability-request"));  // disabled while the request is made
  t.pump();
  // An assertion that ends the test, since notes_[0] is read below. One entry after two taps shows
  // that the second made no request.
  ASSERT_EQ(notes_.size(), 1u);
  const auto today = base::DateTime::now();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year(), today.month(), today.day());
  EXPECT_EQ(notes_[0], std::string("From ATP shortages · ") + date);

  held_->complete();
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "Purchase request #17 created.");
  EXPECT_EQ(router_->location(), "/purchase-requests");
  EXPECT_TRUE(t.exists(find::text("purchase requests")));
}

// An empty id is an ordinary answer with its own message, while an exception shows its own text.
// The button has to remain usable after both.
TEST_F(AvailabilityScreenTest, NothingToRequestAndFailuresAreSaid) {
  WidgetTester t;
  requestId_.reset();
  open(t);
  t.tap(keyed("availability-request"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "No shortages to request.");
  EXPECT_EQ(router_->location(), "/inventory-availability");

  // Time passes between the attempts so that the first message can go before the next one is read.
  t.pump(std::chrono::seconds(10));
  failRequest_ = true;
  t.tap(keyed("availability-request"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "Request failed: no supplier");
  // The button is back for another try.
  EXPECT_TRUE(
      t.exists(find::descendant(keyed("availability-request"), find::text("PR from shorts"))));
}

TEST_F(AvailabilityScreenTest, MaterialPlanningWithoutAnOrganizationHasNothingToRequest) {
  WidgetTester t;
  open(t, /*standIn=*/false);
  t.tap(keyed("availability-request"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "No shortages to request.");
}

// The error takes the place of both the empty-list message and the spinner, so a failed read
// cannot be taken for having no shortages.
TEST_F(AvailabilityScreenTest, AFailedComputationShowsItsErrorAndRefreshTriesAgain) {
  WidgetTester t;
  fail_ = true;
  open(t);
  EXPECT_TRUE(t.exists(find::text("JWT expired")));
  EXPECT_FALSE(t.exists(find::text("No shortages — looking good.")));
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  fail_ = false;
  t.tap(keyed("availability-refresh"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("JWT expired")));
  EXPECT_TRUE(t.exists(keyed("availability-1")));
}

}  // namespace
}  // namespace app
