// The key-figure panel headless: its cards and up to five of today's jobs, what the group flags
// hide, and a reload with the progress indicator after a payment anywhere in the app.
#include "app/dashboard/dashboard_kpi_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/services/dashboard/dashboard_data_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "engine/core/builders.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

// Leaving hours out passes a default-constructed Value, which stands for a job without an
// estimate; the title test below expects no subtitle for it.
GetJobsCopyRow jobRow(sqlite::Value id, sqlite::Value name, sqlite::Value hours = {}) {
  return GetJobsCopyRow(
      sqlite::Row({{"job_Id", id}, {"display_name", name}, {"estimated_hours", hours}}));
}

// The panel's figures come from here; each load answers what `next` holds then.
struct FakeFigures {
  // Read when a source is called, not when it is installed, so a test can change it between two
  // loads.
  DashboardKpiData next;
  int loads = 0;
  std::optional<base::Completer<DashboardKpiData>> held;  // set: the next load waits on it

  // The lambdas capture this object by pointer, so they must be taken out of the service before it
  // is destroyed. Changes to `next` reach them without installing them again.
  DashboardKpiSources sources() {
    DashboardKpiSources s;
    s.groups = [this] {
      return DashboardKpiSources::Groups{next.showTodaysJobs, next.showLowStock};
    };
    // Loads are counted here alone, so `loads` equals the number of times the income figure was
    // asked for.
    s.incomeThisMonth = [this] {
      ++loads;
      return base::Future<Money>::ready(next.incomeThisMonth);
    };
    s.outstandingBalance = [this] { return base::Future<Money>::ready(next.outstandingBalance); };
    s.outstandingInvoices = [this] { return base::Future<int>::ready(next.outstandingInvoices); };
    s.jobs = [this] {
      return base::Future<std::vector<GetJobsRow>>::ready(
          std::vector<GetJobsRow>(next.activeJobs, GetJobsRow(sqlite::Row({{"status", "Open"}}))));
    };
    // The two day bounds are ignored: whatever rows a test puts in `next` count as today's.
    s.jobsOfDay = [this](std::int64_t, std::int64_t) {
      return base::Future<std::vector<GetJobsCopyRow>>::ready(next.todaysJobRows);
    };
    // A quantity of 1 against a safety stock of 2 puts each row below its threshold, so
    // lowStockParts = 2 should come out as "2" on the card.
    s.parts = [this] {
      return base::Future<std::vector<GetPartsRow>>::ready(std::vector<GetPartsRow>(
          next.lowStockParts, GetPartsRow(sqlite::Row({{"quantity", 1}, {"safety_stock", 2}}))));
    };
    return s;
  }
};

class DashboardKpiPanelTest : public ::testing::Test {
 protected:
  // The sources go in before show(), because the panel loads as soon as it opens.
  void SetUp() override {
    figures_.next.incomeThisMonth = *Money::parse("1234.5");
    figures_.next.outstandingBalance = Money::fromInt(980);
    figures_.next.activeJobs = 4;
    figures_.next.outstandingInvoices = 3;
    figures_.next.lowStockParts = 2;
    DashboardDataService::instance().setSourcesForTesting(figures_.sources());
  }
  // The service is shared by the whole process and outlives the fixture, while the installed
  // lambdas point into figures_. Replacing them here keeps a later test from reaching a destroyed
  // object.
  void TearDown() override { DashboardDataService::instance().setSourcesForTesting({}); }

  void show() {
    t_.pumpWidget(InApp(SingleChildScrollView({.child = make<DashboardKpiPanel>()})));
    t_.pumpAndSettle();
  }
  // The value text of the card with that label.
  std::string cardValue(const std::string& label) {
    // The search stays inside one card because "Today's Jobs" is also the subheading of the list.
    // The first Text found is taken as the value, so a card has to place its value ahead of its
    // label. A missing card gives an empty string.
    const auto texts =
        t_.findAll(find::descendant(find::byKey(ValueKey("kpi-" + label)), find::byKind("Text")));
    return texts.empty() ? "" : static_cast<const RenderWidget*>(texts[0]->widget().get())->text();
  }
  std::size_t jobRows() { return t_.count(find::byKind("ListTile")); }

  WidgetTester t_;
  FakeFigures figures_;
};

TEST_F(DashboardKpiPanelTest, SevenJobsTodayShowFiveRowsAndTheCardCountsSeven) {
  for (int i = 1; i <= 7; ++i)
    figures_.next.todaysJobRows.push_back(
        jobRow("J" + std::to_string(i), "Client " + std::to_string(i), 1.25 * i));
  show();
  EXPECT_TRUE(t_.exists(find::text("Live Overview")));
  EXPECT_EQ(cardValue("Income This Month"), "$1,234.50");
  EXPECT_EQ(cardValue("Outstanding Balance"), "$980.00");
  EXPECT_EQ(cardValue("Active Jobs"), "4");
  EXPECT_EQ(cardValue("Today's Jobs"), "7");
  EXPECT_EQ(cardValue("Low Stock Parts"), "2");
  EXPECT_EQ(cardValue("Outstanding Invoices"), "3");
  EXPECT_EQ(t_.count(find::text("Today's Jobs")), 2u) << "the card's label and the subheading";
  EXPECT_EQ(jobRows(), 5u);
  EXPECT_TRUE(t_.exists(find::text("Client 5")));
  EXPECT_FALSE(t_.exists(find::text("Client 6")));
  // The first job has 1.25 hours, exactly halfway between 1.2 and 1.3, and must round up; rounding
  // half to even would give 1.2.
  EXPECT_TRUE(t_.exists(find::text("Est: 1.3h")));
  EXPECT_TRUE(t_.exists(find::text("Est: 2.5h")));
}

TEST_F(DashboardKpiPanelTest, ARowIsTitledByItsClientElseItsJobIdElseJob) {
  struct Case {
    sqlite::Value id, name, hours;
    const char* title;
    std::optional<std::string> subtitle;
  };
  // The third case shows that a name of blanks counts as missing, and the last that hours which
  // are not a number give no subtitle.
  const Case cases[] = {
      {"J-1", "Acme Ltd", 2, "Acme Ltd", "Est: 2.0h"},
      {"J-2", sqlite::Value(), sqlite::Value(), "J-2", std::nullopt},
      {"J-3", "  ", 0.25, "J-3", "Est: 0.3h"},
      {sqlite::Value(), sqlite::Value(), "x", "Job", std::nullopt},
  };
  for (const Case& c : cases) {
    const GetJobsCopyRow row = jobRow(c.id, c.name, c.hours);
    EXPECT_EQ(DashboardKpiPanel::jobRowTitle(row), c.title);
    EXPECT_EQ(DashboardKpiPanel::jobRowSubtitle(row), c.subtitle) << c.title;
  }
  figures_.next.todaysJobRows = {jobRow(sqlite::Value(), sqlite::Value())};
  show();
  EXPECT_TRUE(t_.exists(find::text("Job")));
}

TEST_F(DashboardKpiPanelTest, HiddenGroupsDropTheJobRowsOrTheLowStockCard) {
  figures_.next.todaysJobRows = {jobRow("J1", "Ann"), jobRow("J2", "Bea")};
  // The flag hides the rows only; the card still counts both jobs.
  figures_.next.showTodaysJobs = false;
  show();
  EXPECT_EQ(jobRows(), 0u);
  EXPECT_EQ(t_.count(find::text("Today's Jobs")), 1u) << "the card stays";
  EXPECT_EQ(cardValue("Today's Jobs"), "2");
  EXPECT_TRUE(t_.exists(find::text("Low Stock Parts")));

  figures_.next.showTodaysJobs = true;
  figures_.next.showLowStock = false;
  show();
  EXPECT_EQ(jobRows(), 2u);
  EXPECT_FALSE(t_.exists(find::text("Low Stock Parts")));
}

TEST_F(DashboardKpiPanelTest, APaymentElsewhereShowsTheIndicatorThenTheNewFigures) {
  show();
  ASSERT_EQ(cardValue("Income This Month"), "$1,234.50");
  EXPECT_EQ(figures_.loads, 1);

  // The next load waits until the test lets it answer.
  base::Completer<Money> income;
  auto sources = figures_.sources();
  sources.incomeThisMonth = [&] {
    ++figures_.loads;
    return income.future();
  };
  DashboardDataService::instance().setSourcesForTesting(sources);
  figures_.next.incomeThisMonth = Money::fromInt(2000);
  FinanceRefreshBus::instance().notifyListeners();
  // One pump instead of settling: the income future is still open, and the indicator exists only
  // while it is.
  t_.pump();
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("kpi-loading"))));
  EXPECT_FALSE(t_.exists(find::text("Live Overview")));
  EXPECT_EQ(figures_.loads, 2);

  income.complete(Money::fromInt(2000));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("kpi-loading"))));
  EXPECT_EQ(cardValue("Income This Month"), "$2,000.00");

  // The replaced income source is still installed and its future is already complete, so this load
  // ends without further help.
  t_.tap(find::byKey(ValueKey("kpi-refresh")));
  t_.pumpAndSettle();
  EXPECT_EQ(figures_.loads, 3);
}

TEST_F(DashboardKpiPanelTest, AClosedPanelNoLongerListensForPayments) {
  show();
  // Putting another widget in its place unmounts the panel. The unchanged load count and the empty
  // listener list both have to confirm that it unsubscribed.
  t_.pumpWidget(InApp(Text("elsewhere")));
  FinanceRefreshBus::instance().notifyListeners();
  t_.pumpAndSettle();
  EXPECT_EQ(figures_.loads, 1);
  EXPECT_FALSE(FinanceRefreshBus::instance().hasListeners());
}

}  // namespace
}  // namespace app
