// The CRM and collections screen headless on the app's router, its report answered by the test:
// the four sections' rows, the empty report, the clamped bar and share, a refresh that keeps the
// old figures until the new report arrives, and a failed load with Retry.
#include "app/finance/crm_ops_report_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/progress.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// The text must be a valid amount, since the parse result is dereferenced unchecked.
Money m(const char* text) { return *Money::parse(text); }

CrmOpsReport sample() {
  CrmOpsReport r;
  // The third value is the amount shown for the stage and the fourth its weighted amount. The 0 on
  // "new" exercises the row that leaves the weighted part out.
  r.pipeline = {{"won", 1, m("4000"), m("4000")}, {"new", 3, m("1234.5"), m("0")}};
  r.arAging = {{"Current", m("250"), 1}, {"1–30", Money(), 0}, {"31–60", m("400"), 2},
               {"61–90", Money(), 0}, {"90+", Money(), 0}};
  r.sms = {.outbound = 7, .inbound = 2, .failed = 1, .byMessageType = {{"reminder", 5}, {"general", 4}},
           .campaignsSent = 3, .campaignsFailed = 1};
  // Dana is over capacity (1500 / 720 is about 208%, past the 200% cap) and Lee far below it
  // (12.34 / 720 is about 1.7%, shown as 2%).
  r.techUtilization = {{"Dana", 1500, 720}, {"Lee", 12.34, 720}};
  return r;
}

// Opens the report screen with a source whose loads stay pending until the test completes them.
// The source must be set before the route opens, because opening already starts the first load.
struct CrmHarness : testing::RouterHarness {
  std::vector<base::Completer<CrmOpsReport>> loads;
  CrmHarness() : RouterHarness("/make") {
    t.setWindowSize({1280, 2000});
    settle();
    // Each load adds its own completer, so loads keeps the order in which they began and
    // loads.back() is the newest.
    CrmOpsReportSource::setForTesting(CrmOpsReportSource{.loadReport = [this] {
      loads.emplace_back();
      return loads.back().future();
    }});
    open("/crm-ops-reports");
  }
  // The source is static and its callback holds this harness, so it must not outlive it.
  ~CrmHarness() { CrmOpsReportSource::setForTesting(std::nullopt); }
  void answer(CrmOpsReport report) {
    loads.back().complete(std::move(report));
    settle();
  }
  // Bars are numbered in the order of techUtilization. The value is dereferenced, so the bar must
  // have one.
  double bar(int i) {
    return *t.props<ProgressProps>(byKey(ValueKey("crm-tech-bar-" + std::to_string(i)))).value;
  }
};

TEST(CrmUtilizationText, HoursWithOneDecimalAndTheShareClamped) {
  EXPECT_EQ(crmUtilizationText({"Lee", 12.34, 720}), "12.3h · 2%");
  EXPECT_EQ(crmUtilizationText({"Dana", 1500, 720}), "1500.0h · 200%");
  // Zero capacity gives 0% rather than a division by zero.
  EXPECT_EQ(crmUtilizationText({"Kim", 0, 0}), "0.0h · 0%");
}

TEST(CrmOpsReportScreen, TheFourSectionsOfAReport) {
  CrmHarness h;
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("crm-report-loading"))));
  h.answer(sample());
  EXPECT_TRUE(h.shows("CRM & collections"));
  for (const char* text : {"1 lead · weighted $4,000.00", "$4,000.00", "3 leads", "$1,234.50",
                           "1 invoice", "0 invoices", "2 invoices", "$0.00", "31–60",
                           "7 / 2", "3 / 1", "By message type", "reminder", "1500.0h · 200%",
                           "12.3h · 2%"})
    EXPECT_TRUE(h.shows(text)) << text;
  EXPECT_FALSE(h.shows("3 leads · weighted $0.00")) << "no weighted part at 0";
  // The bar stops at 1.0 while the text beside it goes on to 200%.
  EXPECT_EQ(h.bar(0), 1.0) << "above capacity the bar is full";
  EXPECT_NEAR(h.bar(1), 12.34 / 720, 1e-9);
}

TEST(CrmOpsReportScreen, TheEmptyReport) {
  CrmHarness h;
  h.answer(CrmOpsReport{});
  EXPECT_TRUE(h.shows("No quote requests yet"));
  EXPECT_TRUE(h.shows("AR aging"));
  EXPECT_TRUE(h.shows("0 / 0"));
  EXPECT_FALSE(h.shows("By message type"));
  EXPECT_TRUE(h.shows("No time cards or job sessions yet"));
}

TEST(CrmOpsReportScreen, ARefreshKeepsTheOldFiguresAndAFailureOffersRetry) {
  CrmHarness h;
  h.loads.back().completeError(std::make_exception_ptr(std::runtime_error("permission denied")));
  h.settle();
  EXPECT_TRUE(h.t.exists(textContaining("permission denied")));
  h.tapKey("crm-report-retry");
  h.answer(sample());
  EXPECT_TRUE(h.shows("$4,000.00"));

  h.tapKey("crm-report-refresh");
  EXPECT_TRUE(h.shows("$4,000.00")) << "the old figures stay while loading";
  // A second refresh starts while the first is still pending, leaving two loads in flight.
  h.tapKey("crm-report-refresh");
  CrmOpsReport newer = sample();
  newer.pipeline = {{"won", 2, m("9000"), m("9000")}};
  h.answer(newer);
  EXPECT_TRUE(h.shows("$9,000.00"));
  // The second to last load is the first of those two refreshes. Its $4,000.00 must not replace
  // the newer $9,000.00.
  h.loads[h.loads.size() - 2].complete(sample());
  h.settle();
  EXPECT_TRUE(h.shows("$9,000.00")) << "an older load arriving late is ignored";

  h.tapKey("crm-report-refresh");
  h.loads.back().completeError(std::make_exception_ptr(std::runtime_error("offline")));
  h.settle();
  EXPECT_TRUE(h.shows("$9,000.00")) << "the last good report stays";
  EXPECT_TRUE(h.t.exists(textContaining("Could not refresh the report: offline")));
}

}  // namespace
}  // namespace app
