// The overview page through the app's router: "/Dashboard" with parameters only, the sections and
// columns of each width class, buttons that only write their console line, and one connectivity
// listener however often the page opens.
#include "app/dashboard/dashboard_widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/services/dashboard/dashboard_data_service.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/widgets/primary_nav.h"
#include "base/debug_log.h"
#include "engine/layout/frame_layout.h"

namespace app {
namespace {

using namespace ui;

// Key figures that answer at once, without a backend or a database.
DashboardKpiSources quietFigures() {
  // The sources answer with futures that are already complete, so nothing in the key-figure panel
  // is left waiting when a test calls pumpAndSettle().
  DashboardKpiSources s;
  s.groups = [] { return DashboardKpiSources::Groups{}; };
  s.incomeThisMonth = [] { return base::Future<Money>::ready(Money::fromInt(1200)); };
  s.outstandingBalance = [] { return base::Future<Money>::ready(Money::fromInt(300)); };
  s.outstandingInvoices = [] { return base::Future<int>::ready(0); };
  s.jobs = [] { return base::Future<std::vector<GetJobsRow>>::ready({}); };
  // The two integer arguments are ignored: whichever day is asked for, the list is empty.
  s.jobsOfDay = [](std::int64_t, std::int64_t) {
    return base::Future<std::vector<GetJobsCopyRow>>::ready({});
  };
  s.parts = [] { return base::Future<std::vector<GetPartsRow>>::ready({}); };
  return s;
}

// Reports "no connection" at once and counts how often it is asked and how often its status stream
// is requested. The counters let a test tell one listener from two.
class CountingChecker : public net::ReachabilityChecker {
 public:
  int checks = 0, subscriptions = 0;
  // No test adds an event here, so the counts come from opening the page and not from a status
  // change.
  base::StreamController<bool> changes;
  base::Future<bool> hasConnection() override {
    ++checks;
    return base::Future<bool>::ready(false);
  }
  base::Stream<bool> onStatusChange() override {
    ++subscriptions;
    return changes.stream();
  }
};

class DashboardPageTest : public ::testing::Test {
 protected:
  // Runs before a test body builds its RouterHarness, so the fake figures and the checker are in
  // place when the page first appears. Both sit behind process-wide functions, hence the reset
  // before this test's checker goes in.
  void SetUp() override {
    DashboardDataService::instance().setSourcesForTesting(quietFigures());
    resetConnectivityListenerForTesting();
    setConnectivityChecker(checker_);
  }
  // Undoes SetUp for whatever test runs next in the same process: the listener is reset and the
  // fake sources give way to an empty set.
  void TearDown() override {
    resetConnectivityListenerForTesting();
    DashboardDataService::instance().setSourcesForTesting({});
  }
  bool shows(testing::RouterHarness& h, const char* key) {
    return h.t.exists(find::byKey(ValueKey(key)));
  }
  // The key must belong to a widget that is on the page and laid out, because the rectangle is
  // dereferenced without a check.
  double widthOf(testing::RouterHarness& h, const char* key) {
    return globalRectOf(h.t.findOne(find::byKey(ValueKey(key))))->width;
  }

  std::shared_ptr<CountingChecker> checker_ = std::make_shared<CountingChecker>();
};

// One harness serves all cases, so each go() also has to replace what the previous case left on
// screen.
TEST_F(DashboardPageTest, OnlyARouteWithParametersOpensThePageOutsideTheTabShell) {
  testing::RouterHarness h("/ClientList");
  struct Case {
    const char* location;
    base::Json extra;
    bool page;
  };
  // The bare path and an extra holding just "__transition_info__" count as having no parameters
  // and stay in the tab shell. A query string, or any other extra such as {"from": "menu"}, opens
  // the page.
  const Case cases[] = {
      {"/Dashboard", nullptr, false},
      {"/Dashboard", base::Json{{"__transition_info__", "fade"}}, false},
      {"/Dashboard?from=menu", nullptr, true},
      {"/Dashboard", base::Json{{"from", "menu"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " " + c.extra.dump());
    h.go(c.location, c.extra);
    h.t.pumpAndSettle();
    EXPECT_EQ(h.t.exists(find::byType<DashboardWidget>()), c.page);
    EXPECT_EQ(h.t.exists(find::byType<NavBarPage>()), !c.page);
    EXPECT_EQ(h.t.exists(find::text("Live Overview")), c.page);
  }
}

TEST_F(DashboardPageTest, EachWidthClassShowsItsSectionsAndColumns) {
  struct Case {
    double width;
    bool badgeName, rings, invoices, cardHeader, contractColumn;
    double accountWidth;  // 0: beside the invoices, a third of the row
  };
  // Account widths: at 478 the card fills the window less 32 of padding, which gives 446; at 800
  // it is a fixed 450; at 991 it shares the row with the invoices and is measured further down.
  const Case cases[] = {
      {478, false, true, false, true, false, 478 - 32},
      {800, true, false, false, true, true, 450},
      {991, true, true, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // A fresh harness per case, with the window sized before navigation, so the page is laid out
    // at the tested width from its first frame.
    testing::RouterHarness h("/ClientList");
    h.t.setWindowSize({c.width, 1600});
    h.go("/Dashboard?view=overview");
    h.t.pumpAndSettle();
    EXPECT_EQ(shows(h, "overview-badge-name"), c.badgeName);
    EXPECT_TRUE(shows(h, "overview-badge"));
    EXPECT_EQ(shows(h, "progressBarOnPageLoadAnimation1"), c.rings);
    EXPECT_EQ(shows(h, "progressBarOnPageLoadAnimation2"), c.rings);
    EXPECT_EQ(shows(h, "overview-invoices"), c.invoices);
    EXPECT_EQ(shows(h, "overview-card-header"), c.cardHeader);
    if (c.cardHeader) {
      EXPECT_EQ(h.t.count(find::descendant(find::byKey(ValueKey("overview-card-header")),
                                           find::text("Contract Amount"))),
                c.contractColumn ? 1u : 0u);
      // Seven sample rows carry the amount, matching the four "Paid" and three "Pending" badges
      // counted below. Where the column is hidden, both its heading and its amounts must be gone.
      EXPECT_EQ(h.t.count(find::descendant(find::byKey(ValueKey("overview-card-header")),
                                           find::text("$2,100"))),
                c.contractColumn ? 7u : 0u);
      EXPECT_EQ(h.t.count(find::text("Paid")), 4u);
      EXPECT_EQ(h.t.count(find::text("Pending")), 3u);
    }
    const double account = widthOf(h, "overview-account");
    EXPECT_EQ(widthOf(h, "overview-budget"), account);
    if (c.accountWidth > 0) {
      EXPECT_DOUBLE_EQ(account, c.accountWidth);
    } else {
      const Rect column = *globalRectOf(h.t.findOne(find::byKey(ValueKey("overview-account"))));
      const Rect invoices = *globalRectOf(h.t.findOne(find::byKey(ValueKey("overview-invoices"))));
      // At 991 the row has 991 - 32 - 16 = 943 to share, so a third is about 314.3; the tolerance
      // of 1 allows for rounding.
      EXPECT_NEAR(column.width, (c.width - 32 - 16) / 3, 1);
      EXPECT_DOUBLE_EQ(invoices.left, column.left + column.width + 16);
      EXPECT_DOUBLE_EQ(invoices.top, column.top);
    }
    // These counts are the same in all three cases, so the sections that come and go must not
    // contain these texts.
    EXPECT_EQ(h.t.count(find::text("Total Orders")), 2u);
    EXPECT_EQ(h.t.count(find::text("2,208")), 3u);
  }
}

// Every text on the page, in tree order.
std::vector<std::string> textsOf(WidgetTester& t) {
  std::vector<std::string> out;
  // The cast relies on byKind("Text") yielding render elements whose props are RawTextProps.
  for (Element* e : t.findAll(find::byKind("Text")))
    out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
  return out;
}

TEST_F(DashboardPageTest, ButtonsOnlyWriteTheirConsoleLine) {
  testing::RouterHarness h("/ClientList");
  // At width 800 the card table is present, which the "overview-card-header" keys need; at 991 it
  // would be missing.
  h.t.setWindowSize({800, 4000});
  h.go("/Dashboard?view=overview");
  h.t.pumpAndSettle();
  // Texts and route stack are captured once and compared after each press, so a press that changed
  // the page or navigated would show up.
  const auto before = textsOf(h.t);
  const auto stack = h.stack();
  std::vector<std::string> lines;
  // The sink writes into the local vector by reference, so it has to be removed before this
  // function returns.
  base::setDebugConsoleSink([&](std::string_view line) { lines.emplace_back(line); });
  const std::vector<std::pair<std::string, std::string>> presses = {
      {"overview-todays-jobs-add", "Button pressed ..."},
      {"overview-low-stock-add", "Button pressed ..."},
      {"overview-card-header-add", "Button pressed ..."},
      {"overview-transfer", "Button pressed ..."},
      {"overview-edit", "Button pressed ..."},
      {"overview-todays-jobs-more", "IconButton pressed ..."},
      {"overview-low-stock-more", "IconButton pressed ..."},
      {"overview-card-header-more-7", "IconButton pressed ..."},
  };
  for (const auto& [key, line] : presses) {
    SCOPED_TRACE(key);
    // Cleared per press, so the comparison below demands exactly one line from this button and
    // none left from the one before.
    lines.clear();
    h.t.ensureVisible(find::byKey(ValueKey(key)));
    h.t.tap(find::byKey(ValueKey(key)));
    h.t.pumpAndSettle();
    EXPECT_EQ(lines, std::vector<std::string>{line});
    EXPECT_EQ(textsOf(h.t), before);
    EXPECT_EQ(h.stack(), stack);
  }
  base::setDebugConsoleSink({});
}

TEST_F(DashboardPageTest, OpeningThePageAgainStartsNoSecondConnectivityListener) {
  testing::RouterHarness h("/ClientList");
  EXPECT_EQ(checker_->subscriptions, 0) << "not before the page's first frame";
  h.go("/Dashboard?view=overview");
  h.t.pumpAndSettle();
  EXPECT_EQ(checker_->subscriptions, 1);
  EXPECT_EQ(checker_->checks, 1);
  h.go("/ClientList");
  h.go("/Dashboard?view=again");
  h.t.pumpAndSettle();
  // Asserted first, because unchanged counters would prove nothing if the second visit had not
  // opened the page.
  ASSERT_TRUE(h.t.exists(find::byType<DashboardWidget>()));
  EXPECT_EQ(checker_->subscriptions, 1);
  EXPECT_EQ(checker_->checks, 1);
}

}  // namespace
}  // namespace app
