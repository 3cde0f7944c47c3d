// The business report screen headless on the app's router, its report handed in by the test:
// the figures, charts that grow into place, the rings' texts, technicians by first word, the
// client bars, zero months, a failed first load with Retry, and a refresh that keeps the report
// shown until the new one arrives or fails.
#include "app/finance/business_report_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <stdexcept>

#include "app/wexloom/nav/router_test_support.h"
#include "engine/layout/frame_layout.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;
using std::chrono::milliseconds;

// Month numbers run from 9 to 14, so the sample relies on DateTime::local carrying 13 and 14 into
// January and February 2026. The amounts are picked for easy ratios: 2400 is the largest month, so
// 1200 is half of it, and 25 written off out of 1000 is 2.5%.
BusinessReport sample() {
  BusinessReport r;
  const double amounts[] = {0, 1200, 800, 0, 2400, 600};
  for (int i = 0; i < 6; ++i)
    r.monthlyIncome.push_back({base::DateTime::local(2025, 9 + i, 1), amounts[i]});
  r.techRevenue = {{"Ann Lee", 3000}, {"Tech #7", 1500}};
  r.topClients = {{"Acme Corp", 2000}, {"", 500}};
  r.invoiceSummary = {.totalInvoiced = 1000,
                      .totalCollected = 870,
                      .totalWrittenOff = 25,
                      .paidCount = 4,
                      .overdueCount = 2};
  r.avgTicket = 1234.5;
  r.jobCompletion = {.totalJobs = 8, .completedJobs = 6};
  return r;
}

// Stands in for the report service and leaves each load open until the test ends it with answer()
// or fail(). The queue is first in, first out, so the oldest open load is settled first. Both
// methods take front() unchecked, so a load must have been started before either is called.
struct Loads {
  std::deque<base::Completer<BusinessReport>> pending;
  int calls = 0;
  BusinessReportSource source() {
    // The closure holds a pointer to this object, so the Loads must stay in place for as long as
    // the source is installed.
    return {.loadReport = [this] {
      ++calls;
      pending.emplace_back();
      return pending.back().future();
    }};
  }
  void answer(BusinessReport r) {
    // The completer leaves the queue before it is completed, so a load started in response joins a
    // queue that no longer holds this one.
    auto c = std::move(pending.front());
    pending.pop_front();
    c.complete(std::move(r));
  }
  void fail(const std::string& why) {
    auto c = std::move(pending.front());
    pending.pop_front();
    c.completeError(std::make_exception_ptr(std::runtime_error(why)));
  }
};

// Begins on another route so that the source is installed before the report screen exists; opening
// "/reports" then starts the first load against it.
struct ReportHarness : testing::RouterHarness {
  Loads loads;
  ReportHarness() : RouterHarness("/estimates") {
    settle();
    BusinessReportSource::setForTesting(loads.source());
    open("/reports");
  }
  // The destructor body runs before the members are destroyed, so the source pointing into loads
  // is removed while loads still exists.
  ~ReportHarness() { BusinessReportSource::setForTesting(std::nullopt); }
  std::string text(const std::string& key) {
    return t.props<RawTextProps>(descendant(byKey(ValueKey(key)), byKind("Text"))).text;
  }
  std::string ring(const std::string& key) {
    return t.exists(descendant(byKey(ValueKey(key)), byKind("Text"))) ? text(key) : "";
  }
  // Reads the height set on the bar's Container, not a laid-out size. The value is dereferenced
  // unchecked, so a bar of nothing must still carry an explicit height of 0.
  double bar(int i) {
    return *t.props<ContainerProps>(
                 descendant(descendant(byKey(ValueKey("report-monthly-chart")),
                                       byKey(ValueKey("bar-" + std::to_string(i)))),
                            byKind("Container")))
                .height;
  }
  // A single pump with no duration shows the report but leaves the bar animation at its start,
  // which the growth tests depend on.
  void answer(BusinessReport r) {
    loads.answer(std::move(r));
    t.pump();
  }
};

TEST(ReportTexts, MoneyAndPercents) {
  EXPECT_EQ(reportMoney(1234.5), "$1,234.50");
  EXPECT_EQ(reportMoney(-5), "-$5.00");
  EXPECT_EQ(reportMoney(0), "$0.00");
  EXPECT_EQ(reportPercent(25.0 / 1000, 1), "2.5%");
  EXPECT_EQ(reportPercent(870.0 / 1000, 0), "87%");
  EXPECT_EQ(reportPercent(1.04, 0), "104%");
  // 0.125 is exact in binary, so 12.5 is a true half and this really tests the rounding direction.
  EXPECT_EQ(reportPercent(0.125, 0), "13%") << "halves away from zero";
  EXPECT_EQ(reportPercent(0, 1), "0.0%");
}

TEST(BusinessReportScreenTest, AReportShowsItsFiguresAndItsBarsGrowIntoPlace) {
  ReportHarness h;
  EXPECT_TRUE(h.shows("Business Reports"));
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("business-report-loading"))));
  h.answer(sample());
  EXPECT_EQ(h.text("report-avg-ticket"), "$1,234.50");
  EXPECT_EQ(h.text("report-collected"), "$870.00");
  // 1000 invoiced less 870 collected less 25 written off leaves 105.
  EXPECT_EQ(h.text("report-outstanding"), "$105.00");
  // Six bars from nothing, over 600 ms: the largest month fills 100 px.
  EXPECT_EQ(h.bar(4), 0);
  // Halfway through, just the bounds are checked, so the test doesn't depend on the animation's
  // curve.
  h.t.pump(milliseconds(300));
  EXPECT_GT(h.bar(4), 0);
  EXPECT_LT(h.bar(4), 100);
  // Now 700 ms in all, past the 600 ms growth. Heights scale with the largest month: 1200 / 2400
  // of 100 px is 50.
  h.t.pump(milliseconds(400));
  EXPECT_DOUBLE_EQ(h.bar(4), 100);
  EXPECT_DOUBLE_EQ(h.bar(1), 50);
  EXPECT_DOUBLE_EQ(h.bar(0), 0);
  for (const char* m : {"Sep", "Oct", "Nov", "Dec", "Jan", "Feb"}) EXPECT_TRUE(h.shows(m)) << m;
  EXPECT_TRUE(h.shows("$2,400.00"));
  // The sample's other money figures are not zero, so this text could come just from September or
  // December.
  EXPECT_FALSE(h.shows("$0.00")) << "a month of nothing has no amount";

  EXPECT_TRUE(h.shows("87%"));
  EXPECT_TRUE(h.shows("2.5%"));
  EXPECT_TRUE(h.shows("75%"));
  EXPECT_EQ(h.text("report-paid"), "4 paid");
  EXPECT_EQ(h.text("report-overdue"), "2 overdue");
  EXPECT_EQ(h.text("report-jobs"), "8 jobs total");

  EXPECT_TRUE(h.shows("Revenue by Technician"));
  EXPECT_TRUE(h.shows("Ann"));
  EXPECT_TRUE(h.shows("Tech")) << "Tech #7 by its first word";
  EXPECT_FALSE(h.shows("Ann Lee"));
  EXPECT_TRUE(h.shows("Top Clients by Revenue"));
  EXPECT_TRUE(h.shows("Acme Corp"));
  // Client bars are measured against the top client, not the total: 2000 / 2000 is 1 and 500 /
  // 2000 is 0.25.
  EXPECT_EQ(*h.t.props<ProgressProps>(byKey(ValueKey("report-client-bar-0"))).value, 1);
  EXPECT_EQ(*h.t.props<ProgressProps>(byKey(ValueKey("report-client-bar-1"))).value, 0.25);
}

TEST(BusinessReportScreenTest, AnEmptyReportShowsZerosWithoutTechnicianOrClientSections) {
  ReportHarness h;
  BusinessReport none;
  for (int i = 0; i < 6; ++i)
    none.monthlyIncome.push_back({base::DateTime::local(2026, i + 1, 1), 0});
  h.answer(none);
  h.t.pump(milliseconds(700));
  // With all months at zero the largest is zero too; a plain division by it would give NaN, which
  // fails this comparison.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(h.bar(i), 0);
  EXPECT_TRUE(h.shows("Jan"));
  EXPECT_EQ(h.text("report-outstanding"), "$0.00");
  EXPECT_TRUE(h.shows("0%"));
  EXPECT_TRUE(h.shows("0.0%"));
  EXPECT_EQ(h.text("report-jobs"), "0 jobs total");
  EXPECT_FALSE(h.shows("Revenue by Technician"));
  EXPECT_FALSE(h.shows("Top Clients by Revenue"));

  // Collected above invoiced: the text tells the figure, the ring stops full.
  BusinessReport over = none;
  over.invoiceSummary = {.totalInvoiced = 1000, .totalCollected = 1040};
  h.t.tap(byKey(ValueKey("business-report-refresh")));
  h.answer(over);
  EXPECT_TRUE(h.shows("104%"));
}

TEST(BusinessReportScreenTest, AFailedFirstLoadShowsItsErrorAndRetryLoadsAgain) {
  ReportHarness h;
  h.loads.fail("Connection refused");
  h.t.pump();
  EXPECT_TRUE(h.shows("Could not load the report.\nConnection refused"));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("report-avg-ticket")))) << "no zero figures";
  h.tapKey("business-report-retry");
  // One load from opening the screen and one from Retry.
  EXPECT_EQ(h.loads.calls, 2);
  h.answer(sample());
  EXPECT_EQ(h.text("report-avg-ticket"), "$1,234.50");
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("business-report-retry"))));
}

TEST(BusinessReportScreenTest, ARefreshKeepsTheReportShownUntilTheNewOneOrItsFailure) {
  ReportHarness h;
  h.answer(sample());
  h.t.tap(byKey(ValueKey("business-report-refresh")));
  h.t.pump();
  EXPECT_EQ(h.loads.calls, 2);
  EXPECT_EQ(h.text("report-avg-ticket"), "$1,234.50") << "kept while the new one loads";
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("business-report-loading"))));

  h.loads.fail("Server busy");
  h.t.pump();
  EXPECT_EQ(h.text("report-avg-ticket"), "$1,234.50") << "the last good report stays";
  EXPECT_TRUE(h.shows("Could not refresh the report: Server busy"));

  BusinessReport next = sample();
  next.avgTicket = 99;
  // The refresh notice carries the same retry key as the full-page failure, so one key drives
  // both.
  h.tapKey("business-report-retry");
  h.answer(next);
  EXPECT_EQ(h.text("report-avg-ticket"), "$99.00");
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("business-report-failure"))));
  // The month bars move from the heights shown to the new ones.
  next.monthlyIncome[1].amount = 2400;
  // Lets any running bar animation finish first, so the next refresh starts from settled heights.
  // The edit to next above doesn't touch the shown report, because answer() took a copy.
  h.t.pump(milliseconds(700));
  h.t.tap(byKey(ValueKey("business-report-refresh")));
  h.answer(next);
  // The new report is in, yet the bar still stands at its old 50 px; it then grows to 100, since
  // 2400 now equals the largest month.
  EXPECT_DOUBLE_EQ(h.bar(1), 50);
  h.t.pump(milliseconds(700));
  EXPECT_DOUBLE_EQ(h.bar(1), 100);
}

// Pictures of a full report in both themes, painted by the engine's layout for a developer to look
// at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST(BusinessReportScreenTest, PicturesOfAReport) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // An empty variable counts as unset.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    ReportHarness h;
    h.t.setBrightness(b);
    h.t.setWindowSize({1000, 1250});
    h.answer(sample());
    // Runs past the 600 ms growth so the picture has full-height bars.
    h.t.pump(milliseconds(700));
    const std::string name = b == Brightness::dark ? "dark" : "light";
    EXPECT_TRUE(EngineLayout::of(h.t.binding())
                    ->tree()
                    .writePng(folder + "/business-report-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
