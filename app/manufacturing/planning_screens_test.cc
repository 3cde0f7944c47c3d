// The planning screens headless with stand-in reads: the manufacturing reports (cards, "1d
// overdue", export by tab, the load notice), material planning (tab counts, "Need 3.0", the
// what-if's guards, the shortage request, a failed load with Retry) and the buy week (empty,
// lines, purchasing rights, a failed load with Retry).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/manufacturing/make_buy_week_screen.h"
#include "app/manufacturing/manufacturing_reports_screen.h"
#include "app/manufacturing/mrp_planning_screen.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/sharing/recorded_shares.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

Finder keyed(const std::string& k) { return find::byKey(ValueKey(k)); }

// Collects the strings of the Text widgets under a finder, in the order findAll gives them.
// Comparing the whole vector therefore checks the order as well, and an extra or missing label
// fails the test, which a search for single texts would let through.
std::vector<std::string> textsIn(WidgetTester& t, const Finder& within) {
  std::vector<std::string> out;
  for (Element* e : t.findAll(find::descendant(within, find::byKind("Text"))))
    out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
  return out;
}

// For rows where only one of the texts matters; textsIn with a full comparison is the stricter
// check.
bool hasText(const std::vector<std::string>& texts, const std::string& want) {
  return std::find(texts.begin(), texts.end(), want) != texts.end();
}

// The screen at "/screen" and a stand-in page for every place it opens.
class PlanningScreensTest : public ::testing::Test {
 protected:
  // These services are process-wide singletons, so what one test sets would reach the next: an
  // owner's role could let a request through that the rights test expects to be refused. The share
  // sink must go too, because it comes from a recorder that is local to the test body.
  void TearDown() override {
    AuthService::instance().setOrganizationContext(std::nullopt);
    PermissionGroupService::instance().clear();
    ManufacturingReportExportService::instance().setShare(nullptr);
  }
  // Mounts the screen behind a real router, so a tap that navigates can be checked. It settles
  // before returning, which lets tests look at the outcome of the first load straight away.
  void open(WidgetTester& t, Widget screen) {
    const auto page = [](std::string name) {
      return [name](BuildContext&, const RouterState& s) -> Widget {
        // The page prints its name and the location it was opened with, so one text proves both
        // the matched route and the id in the path, as in "build /build-orders/7".
        return Scaffold({.body = Text(name + " " + s.location)});
      };
    };
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Screen", "/screen",
                    [screen](BuildContext&, const RouterState&) -> Widget { return screen; }},
                   {"PurchaseRequests", "/purchase-requests", page("requests")},
                   {"PurchaseOrders", "/purchase-orders", page("orders")},
                   {"BuildOrder", "/build-orders/:id", page("build")},
                   {"Builder", "/shop-report-builder", page("builder")},
                   {"Make", "/make", page("make")}},
        .initialLocation = "/screen"});
    // A local copy of the shared pointer goes into the builder, so the app holds the router itself
    // and does not reach it through the fixture.
    auto r = router_;
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }
  std::shared_ptr<Router> router_;
};

// Covers the plain text helpers without mounting a screen. Known statuses have set labels with
// only the first word capitalised ("In progress"), while a status outside that set is split at
// underscores and each word capitalised ("On Hold"). Empty pieces are dropped, so "__x__y" gives
// "X Y".
TEST(PlanningScreenTextTest, StatusLabelsQuantitiesAndTheBuildQuantity) {
  struct Label {
    std::string status, label;
  } labels[] = {{"draft", "Draft"},       {"planned", "Planned"},   {"in_progress", "In progress"},
                {"complete", "Complete"}, {"cancelled", "Cancelled"}, {"unknown", "Unknown"},
                {"on_hold", "On Hold"},   {"__x__y", "X Y"},        {"", ""}};
  for (const auto& c : labels) EXPECT_EQ(buildStatusLabel(c.status), c.label) << c.status;

  // Zero stands for text that is not a usable number: letters, trailing characters, overflow,
  // "inf" and "nan". A typed "0" gives the same result, and "-2" comes back as -2, so a caller
  // still has to test for a positive value.
  struct Quantity {
    std::string text;
    double value;
  } quantities[] = {{" 3 ", 3}, {"2.5", 2.5}, {"0", 0}, {"-2", -2}, {"abc", 0}, {"1e999", 0},
                    {"", 0},    {"3x", 0},    {"inf", 0}, {"nan", 0}};
  for (const auto& c : quantities) EXPECT_EQ(mrpBuildQuantity(c.text), c.value) << c.text;

  // Whole quantities show no decimals and others show exactly two, so 0.333 is rounded to "0.33".
  EXPECT_EQ(buyWeekQuantity(7), "7");
  EXPECT_EQ(buyWeekQuantity(2.5), "2.50");
  EXPECT_EQ(buyWeekQuantity(0.333), "0.33");
}

// Manufacturing reports.

TEST_F(PlanningScreensTest, ReportCardsShowAgeYieldAndCounts) {
  // The two rows of each kind differ in what they leave out, so the test pins how a card shrinks:
  // without a description, build order or date, those parts disappear with no blank line or stray
  // separator in their place.
  WidgetTester t;
  ManufacturingReportsSources sources{
      .shortages = []() -> base::Future<std::vector<ShortageAgingLine>> {
        co_return std::vector<ShortageAgingLine>{
            {.partId = 1, .partNumber = "P-1", .description = "Bolt", .shortQty = 8, .onHand = 1.5,
             .orderByDate = base::DateTime::local(2024, 3, 5), .daysOverdue = 1, .source = "Build order",
             .buildOrder = "BO-7"},
            {.partId = 2, .partNumber = "P-2", .shortQty = 3, .source = "ATP"},
        };
      },
      .yields = []() -> base::Future<std::vector<ScrapYieldRow>> {
        // Order 7 made 3 good and 1 scrapped, 3 of 4, hence 75. Order 8 has no yieldPct at all,
        // which must read "No yield yet" and not 0%.
        co_return std::vector<ScrapYieldRow>{
            {.id = 7, .orderNumber = "BO-7", .bom = "Body", .qtyGood = 3, .qtyScrap = 1, .yieldPct = 75,
             .status = "complete"},
            {.id = 8, .orderNumber = "BO-8", .bom = "BOM", .status = "unknown"}};
      },
      .throughput = []() -> base::Future<std::vector<BuildThroughputRow>> {
        // The heading adds up the counts, 2 + 3 = 5, and not the number of statuses.
        co_return std::vector<BuildThroughputRow>{{"unknown", 2}, {"planned", 3}};
      }};
  open(t, std::make_shared<ManufacturingReportsScreen>(sources));
  EXPECT_TRUE(t.exists(find::text("Shortages (2)")));
  EXPECT_EQ(textsIn(t, keyed("mfg-shortage-0")),
            (std::vector<std::string>{"P-1", "Bolt\nShort 8.0 \u00b7 On hand 1.5\nBO-7\nOrder by Mar 5, 2024",
                                      "1d overdue"}));
  EXPECT_EQ(textsIn(t, keyed("mfg-shortage-1")),
            (std::vector<std::string>{"P-2", "Short 3.0 \u00b7 On hand 0.0"}))
      << "no chip at 0 days, and only the quantities";

  t.tap(find::text("Yield"));
  t.pumpAndSettle();
  EXPECT_TRUE(hasText(textsIn(t, keyed("mfg-yield-7")), "Good 3.0 \u00b7 Scrap 1.0 \u00b7 75.0% yield"));
  EXPECT_TRUE(hasText(textsIn(t, keyed("mfg-yield-8")), "Good 0.0 \u00b7 Scrap 0.0 \u00b7 No yield yet"));
  EXPECT_TRUE(hasText(textsIn(t, keyed("mfg-yield-8")), "Unknown"));

  t.tap(find::text("Throughput"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Build orders by status (5 total)")));
  EXPECT_EQ(textsIn(t, keyed("mfg-status-unknown")), (std::vector<std::string>{"Unknown", "2"}));

  // Returns to the yield tab because the row must be on screen to be tapped. The route uses the
  // row's id, 7, and not its order number "BO-7".
  t.tap(find::text("Yield"));
  t.pumpAndSettle();
  t.tap(keyed("mfg-yield-7"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("build /build-orders/7")));
}

// Runs the export twice from different tabs, first into a recorder that accepts the file and then
// into one that fails, so both the report chosen and the failure notice are checked.
TEST_F(PlanningScreensTest, ExportSharesTheSelectedTabsReportAndSaysWhenItFails) {
  WidgetTester t;
  testing::RecordedShares recorded;
  ManufacturingReportExportService::instance().setShare(recorded.sink());
  ManufacturingReportsSources sources{
      .shortages = []() -> base::Future<std::vector<ShortageAgingLine>> { co_return std::vector<ShortageAgingLine>{}; },
      .yields = []() -> base::Future<std::vector<ScrapYieldRow>> {
        // The order number begins with "=", which a spreadsheet would run as a formula. The export
        // puts an apostrophe in front so that the cell is read as text.
        co_return std::vector<ScrapYieldRow>{{.id = 1, .orderNumber = "=SUM(A1)", .bom = "BOM", .quantity = 5}};
      },
      .throughput = []() -> base::Future<std::vector<BuildThroughputRow>> { co_return std::vector<BuildThroughputRow>{}; }};
  open(t, std::make_shared<ManufacturingReportsScreen>(sources));
  EXPECT_TRUE(t.exists(find::text("Shortages (0)")));
  EXPECT_TRUE(t.exists(find::text("No open material shortages.")));
  t.tap(find::text("Yield"));
  t.pumpAndSettle();
  t.tap(keyed("mfg-reports-export"));
  t.pumpAndSettle();
  ASSERT_EQ(recorded.shares.size(), 1u);
  EXPECT_TRUE(recorded.shares[0].file.fileName().starts_with("scrap_yield_"));
  // The two commas in a row after the zeros are the missing yield, written as an empty cell and
  // not as 0. The status after it is empty too, which is why the row ends in a comma.
  EXPECT_EQ(recorded.shares[0].text,
            "order_number,bom,quantity,qty_good,qty_scrap,yield_pct,status\n'=SUM(A1),BOM,5.0,0.0,0.0,,\n");

  recorded.failure = "disk full";
  t.tap(find::text("Throughput"));
  t.pumpAndSettle();
  t.tap(keyed("mfg-reports-export"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "Export failed: disk full");
  // The button has to come back after a failure, or the user could not try again without leaving
  // the page.
  EXPECT_TRUE(t.props<ButtonProps>(keyed("mfg-reports-export")).enabled) << "usable again";
}

// Here one failing read of three gives a notice over the usual empty tabs, unlike the planning
// screen, where a failed load replaces the content with an error and Retry.
TEST_F(PlanningScreensTest, AFailedReportLoadSaysSoAndKeepsTheEmptyTabs) {
  WidgetTester t;
  bool fail = true;
  ManufacturingReportsSources sources{
      .shortages = [&fail]() -> base::Future<std::vector<ShortageAgingLine>> {
        // The lambda is a coroutine because of its co_return, so the throw does not escape from
        // the call: it is stored and surfaces where the screen awaits the result. The flag is
        // captured by reference, which lets the test mend the read before it presses refresh.
        if (fail) throw std::runtime_error("offline");
        co_return std::vector<ShortageAgingLine>{{.partId = 1, .partNumber = "P-1", .shortQty = 1}};
      },
      .yields = []() -> base::Future<std::vector<ScrapYieldRow>> { co_return std::vector<ScrapYieldRow>{}; },
      .throughput = []() -> base::Future<std::vector<BuildThroughputRow>> { co_return std::vector<BuildThroughputRow>{}; }};
  open(t, std::make_shared<ManufacturingReportsScreen>(sources));
  EXPECT_EQ(t.snackBarText(), "Could not load manufacturing reports.");
  EXPECT_TRUE(t.exists(find::text("No open material shortages.")));
  fail = false;
  t.pump(std::chrono::seconds(5));
  t.tap(keyed("mfg-reports-refresh"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Shortages (1)")));
}

// Material planning.

struct MrpStandIns {
  // Holds the answers and failure switches for the planning screen. The callbacks from sources()
  // keep a pointer to this object and read its fields when they are called, so a test can change a
  // field between two taps, and the object must stay in place while the screen can still call
  // them.
  std::vector<MrpRequirementLine> requirements = {
      {.partId = 1, .partNumber = "SHORT", .description = "Bolt", .gross = 3, .onHand = 1, .netShort = 2,
       .needBy = base::DateTime::local(2024, 3, 5)},
      {.partId = 2, .partNumber = "FINE", .gross = 1, .onHand = 4}};
  std::vector<PartsOnOrderLine> onOrder = {
      {.poNumber = "PO-9", .partLabel = "SHORT", .ordered = 5, .received = 3,
       .expectedDelivery = base::DateTime::local(2020, 1, 1), .supplierName = "Acme"}};
  std::vector<AssemblyBom> boms;
  // Each what-if call as BOM id and quantity, in order, including the calls that then fail.
  std::vector<std::pair<std::int64_t, double>> runs;
  // Empty means that there was nothing to request; a value is the number of the new purchase
  // request.
  std::optional<std::int64_t> requestId;
  bool failLoad = false, failRequest = false, failWhatIf = false;

  MrpPlanningSources sources() {
    AssemblyBom frame;
    frame.id = 4;
    frame.name = "Frame";
    // An empty list is filled with one BOM, so clearing boms does not give a screen without any. A
    // test that needs that replaces the .boms callback after calling sources().
    if (boms.empty()) boms.push_back(frame);
    return {.requirements = [this]() -> base::Future<std::vector<MrpRequirementLine>> {
              if (failLoad) throw std::runtime_error("JWT expired");
              co_return requirements;
            },
            .onOrder = [this]() -> base::Future<std::vector<PartsOnOrderLine>> { co_return onOrder; },
            .boms = [this]() -> base::Future<std::vector<AssemblyBom>> { co_return boms; },
            .whatIf = [this](std::int64_t bom, double qty) -> base::Future<std::vector<MrpRequirementLine>> {
              // Recorded before the possible throw, so a failed run counts. The answer depends on
              // the quantity: 3 gives a need of 6 and, with 1 on hand, a shortage of 5, so a wrong
              // quantity would show up in the row.
              runs.emplace_back(bom, qty);
              if (failWhatIf) throw std::runtime_error("BOM gone");
              co_return std::vector<MrpRequirementLine>{
                  {.partId = 9, .partNumber = "W", .gross = qty * 2, .onHand = 1, .netShort = qty * 2 - 1}};
            },
            .request = [this]() -> base::Future<std::optional<std::int64_t>> {
              if (failRequest) throw std::runtime_error("no supplier");
              co_return requestId;
            }};
  }
};

TEST_F(PlanningScreensTest, RequirementsAndOrdersCarryOneDecimalAndTheirMarks) {
  WidgetTester t;
  MrpStandIns s;
  open(t, std::make_shared<MrpPlanningScreen>(s.sources()));
  // The tab counts only the lines that are short, so two requirements give "1 short".
  EXPECT_TRUE(t.exists(find::text("Net requirements (1 short)")));
  EXPECT_TRUE(t.exists(find::text("On order (1)")));
  EXPECT_EQ(textsIn(t, keyed("mrp-line-1")),
            (std::vector<std::string>{"SHORT",
                                      "Bolt \u00b7 Need 3.0 \u00b7 On hand 1.0 \u00b7 On order 0.0 \u00b7 Need by Mar 5, 2024",
                                      "2.0"}));
  // A covered part has no third text: the shortage figure is left out and not shown as 0.0.
  EXPECT_EQ(textsIn(t, keyed("mrp-line-2")),
            (std::vector<std::string>{"FINE", "Need 1.0 \u00b7 On hand 4.0 \u00b7 On order 0.0"}));
  t.tap(find::text("On order (1)"));
  t.pumpAndSettle();
  // What remains is ordered less received, 5 - 3 = 2. The delivery date lies in the past with
  // goods still to come, which adds the "Overdue" mark.
  EXPECT_EQ(textsIn(t, keyed("mrp-po-0")),
            (std::vector<std::string>{"SHORT \u00b7 PO-9",
                                      "Remain 2.0 of 5.0 \u00b7 Acme \u00b7 Due Jan 1, 2020 \u00b7 Overdue"}));
  t.tap(keyed("mrp-po-0"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("orders /purchase-orders")));
}

// Goes through the what-if from refused input to a good run, a refresh, a failure and a retry. The
// runs list ties the steps together, since it shows whether the service was really called.
TEST_F(PlanningScreensTest, RunNeedsABomAndAPositiveNumber) {
  WidgetTester t;
  MrpStandIns s;
  open(t, std::make_shared<MrpPlanningScreen>(s.sources()));
  t.tap(find::text("Build-N what-if"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Pick a BOM and quantity to see net material impact.")));
  // What cannot be run used to do nothing and say nothing: the field says why now.
  const std::pair<const char*, const char*> bad[] = {{"0", "Zero is not allowed."},
                                                     {"-2", "Negative numbers are not allowed."},
                                                     {"abc", "Enter a number."},
                                                     {"1e999", "Enter a number."},
                                                     {"", "This field is required."}};
  // Each entry is typed over the last one and must bring up its own reason. "1e999" is too large
  // for a double and counts as no number, while 0 and -2 are numbers that are refused for their
  // value.
  for (const auto& [typed, why] : bad) {
    t.enterText(keyed("mrp-qty"), typed);
    t.tap(keyed("mrp-run"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text(why))) << typed;
  }
  // None of the five refused entries may reach the what-if call; checking the messages alone would
  // not show this.
  EXPECT_TRUE(s.runs.empty());
  t.enterText(keyed("mrp-qty"), " 3 ");
  t.tap(keyed("mrp-run"));
  t.pumpAndSettle();
  ASSERT_EQ(s.runs.size(), 1u);
  // The spaces around 3 are ignored, and the BOM is 4 although the test picked none, so the first
  // BOM is selected when the load ends.
  EXPECT_EQ(s.runs[0], (std::pair<std::int64_t, double>{4, 3}));
  EXPECT_EQ(textsIn(t, keyed("mrp-whatif-9")),
            (std::vector<std::string>{"W", "Need 6.0 \u00b7 OH 1.0 \u00b7 OO 0.0", "5.0"}));

  // A refresh keeps the BOM and the last run.
  t.tap(keyed("mrp-refresh"));
  t.pumpAndSettle();
  // The tab is selected again after the refresh, so the check does not depend on which tab a
  // reload leaves open.
  t.tap(find::text("Build-N what-if"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(keyed("mrp-whatif-9")));
  EXPECT_TRUE(t.exists(find::descendant(keyed("mrp-bom"), find::text("Frame"))));

  // A failed run says why and runs again from Retry.
  s.failWhatIf = true;
  t.tap(keyed("mrp-run"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::textContaining("BOM gone")));
  s.failWhatIf = false;
  t.tap(keyed("mrp-whatif-retry"));
  t.pumpAndSettle();
  // The three are the first good run, the failed one and the retry. The refresh in between added
  // none, so the row it kept came from the earlier result.
  EXPECT_EQ(s.runs.size(), 3u);
  EXPECT_TRUE(t.exists(keyed("mrp-whatif-9")));
}

TEST_F(PlanningScreensTest, WithoutBomsRunDoesNothing) {
  WidgetTester t;
  MrpStandIns s;
  auto sources = s.sources();
  // Replaces the callback because sources() would put its own BOM into an empty list.
  sources.boms = []() -> base::Future<std::vector<AssemblyBom>> { co_return std::vector<AssemblyBom>{}; };
  open(t, std::make_shared<MrpPlanningScreen>(sources));
  t.tap(find::text("Build-N what-if"));
  t.pumpAndSettle();
  t.tap(keyed("mrp-run"));
  t.pumpAndSettle();
  EXPECT_TRUE(s.runs.empty());
}

// Takes the same button through its three outcomes: no id, a thrown error and a new id. The
// requirements are empty throughout, yet the error and the id still come through, so the screen
// leaves it to the request call to decide whether there is anything to buy.
TEST_F(PlanningScreensTest, TheShortageRequestSaysWhatHappened) {
  WidgetTester t;
  MrpStandIns s;
  s.requirements.clear();
  open(t, std::make_shared<MrpPlanningScreen>(s.sources()));
  EXPECT_TRUE(t.exists(find::text("Net requirements (0 short)")));
  EXPECT_TRUE(t.exists(find::text("No open build demand.")));
  t.tap(keyed("mrp-generate"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "No shortages to purchase.");
  t.pump(std::chrono::seconds(5));

  s.failRequest = true;
  t.tap(keyed("mrp-generate"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "Could not create PR: no supplier");
  t.pump(std::chrono::seconds(5));

  s.failRequest = false;
  s.requestId = 5;
  t.tap(keyed("mrp-generate"));
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "Purchase request #5 created.");
  // Only the success opens the requests page; after the first two outcomes the button is still
  // there to be pressed again.
  EXPECT_TRUE(t.exists(find::text("requests /purchase-requests")));
}

// The load error's own text has to be visible, and Retry must run the reads again and replace the
// error with the rows.
TEST_F(PlanningScreensTest, AFailedPlanningLoadShowsTheErrorWithRetry) {
  WidgetTester t;
  MrpStandIns s;
  s.failLoad = true;
  open(t, std::make_shared<MrpPlanningScreen>(s.sources()));
  EXPECT_TRUE(t.exists(find::textContaining("JWT expired")));
  s.failLoad = false;
  t.tap(keyed("mrp-retry"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(keyed("mrp-line-1")));
}

// Buy this week.

TEST_F(PlanningScreensTest, TheBuyWeekListsWhatToBuyAndSendsIt) {
  // Sending is allowed by role, so the test signs in as an owner before the screen opens; the test
  // after this one repeats the press as a technician.
  AuthService::instance().setOrganizationContext(OrganizationContext{.organizationId = "org-1", .role = "owner"});
  WidgetTester t;
  std::vector<std::vector<BuyWeekLine>> sent;
  MakeBuyWeekSources sources{
      .load = []() -> base::Future<std::vector<BuyWeekLine>> {
        // The quantities are needs before stock is taken off. For BOLT, 12 needed with 5 on hand
        // gives "Buy 7 · have 5". Tape has no stock, so "have" is left out and the full 2.5 is
        // bought.
        co_return BuyWeekEngine::merge({{.key = "p:1", .label = "BOLT", .quantity = 12, .onHand = 5,
                                         .reason = "Builds + Quotes", .partId = 1, .dueThisWeek = true},
                                        {.key = "n:tape", .label = "Tape", .quantity = 2.5,
                                         .reason = "BO-7", .estimatedCost = 12.5}});
      },
      .request = [&sent](std::vector<BuyWeekLine> lines) -> base::Future<std::int64_t> {
        // Keeps every call as its own list, so the test can tell one request with two lines from
        // two requests with one line each.
        sent.push_back(std::move(lines));
        co_return 9;
      }};
  open(t, std::make_shared<MakeBuyWeekScreen>(sources));
  EXPECT_TRUE(t.exists(find::text("Buy these 2 things this week.")));
  EXPECT_TRUE(t.exists(find::text("Builds and jobs already counted. On-hand is subtracted.")));
  EXPECT_EQ(textsIn(t, keyed("buy-week-line-0")),
            (std::vector<std::string>{"BOLT", "This week \u00b7 Buy 7 \u00b7 have 5 \u00b7 Builds + Quotes"}));
  EXPECT_EQ(textsIn(t, keyed("buy-week-line-1")),
            (std::vector<std::string>{"Tape", "Buy 2.50 \u00b7 BO-7", "$12.50"}));
  t.tap(keyed("buy-week-send"));
  t.pumpAndSettle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 2u);
  EXPECT_EQ(t.snackBarText(), "Purchase request #9 is ready to approve.");
  EXPECT_TRUE(t.exists(find::text("requests /purchase-requests")));
}

// The send button can still be pressed without the right. The check comes with the press: the
// notice explains the refusal, and the counter proves that the request was not made.
TEST_F(PlanningScreensTest, WithoutPurchasingRightsNothingIsSent) {
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "technician"});
  WidgetTester t;
  int sent = 0;
  MakeBuyWeekSources sources{
      .load = []() -> base::Future<std::vector<BuyWeekLine>> {
        co_return BuyWeekEngine::merge({{.key = "p:1", .label = "BOLT", .quantity = 2}});
      },
      .request = [&sent](std::vector<BuyWeekLine>) -> base::Future<std::int64_t> {
        ++sent;
        co_return 1;
      }};
  open(t, std::make_shared<MakeBuyWeekScreen>(sources));
  t.tap(keyed("buy-week-send"));
  t.pumpAndSettle();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(t.snackBarText(),
            "Editing purchase_requests requires permission from an admin for your group.");
}

// An empty list and a failed load must not look alike: the first says that there is nothing to
// buy, while the second shows the error and a Retry that reads again.
TEST_F(PlanningScreensTest, AnEmptyOrFailedBuyWeek) {
  WidgetTester t;
  bool fail = true;
  MakeBuyWeekSources sources{.load = [&fail]() -> base::Future<std::vector<BuyWeekLine>> {
    if (fail) throw std::runtime_error("permission denied for table parts");
    co_return std::vector<BuyWeekLine>{};
  }};
  open(t, std::make_shared<MakeBuyWeekScreen>(sources));
  EXPECT_TRUE(t.exists(find::textContaining("permission denied for table parts")));
  fail = false;
  t.tap(keyed("buy-week-retry"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Nothing to buy.")));
  EXPECT_TRUE(t.exists(find::text("When a build or job is short, it shows up here. One list. One store run.")));
}

}  // namespace
}  // namespace app
