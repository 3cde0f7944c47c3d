// The key-figure panel and the overview page drawn by the GTK renderer under the test X server:
// the panel with seven of today's jobs, the page at a phone's, a tablet's and a desktop's width,
// each in light and dark, saved as PNG files (in BALTRUNE_SHOTS_DIR when set, else the build
// folder) for a developer to look at.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/dashboard/dashboard_kpi_panel.h"
#include "app/dashboard/dashboard_widget.h"
#include "app/services/dashboard/dashboard_data_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;

// Builds a row under the column names that the dashboard's job getters read, so the sample jobs
// pass through the same row type as real ones.
GetJobsCopyRow job(const char* id, const char* client, double hours) {
  return GetJobsCopyRow(
      sqlite::Row({{"job_Id", id}, {"display_name", client}, {"estimated_hours", hours}}));
}

// Fixed figures for the data service. Each asynchronous source returns a future that is already
// complete, so the pictures depend on neither a database nor a network.
DashboardKpiSources sampleFigures() {
  DashboardKpiSources s;
  s.groups = [] { return DashboardKpiSources::Groups{}; };
  s.incomeThisMonth = [] { return base::Future<Money>::ready(*Money::parse("18420.5")); };
  s.outstandingBalance = [] { return base::Future<Money>::ready(*Money::parse("6310.75")); };
  s.outstandingInvoices = [] { return base::Future<int>::ready(9); };
  // Twenty-three copies of one open job; the row carries nothing but its status.
  s.jobs = [] {
    return base::Future<std::vector<GetJobsRow>>::ready(
        std::vector<GetJobsRow>(23, GetJobsRow(sqlite::Row({{"status", "Open"}}))));
  };
  // The two day bounds are ignored, so the same seven jobs appear on whatever date the test runs.
  s.jobsOfDay = [](std::int64_t, std::int64_t) {
    return base::Future<std::vector<GetJobsCopyRow>>::ready(
        {job("JOB-101", "North Yard Co.", 2.5), job("JOB-102", "Client A", 1),
         job("JOB-103", "Client B", 4.25), job("JOB-104", "Client C", 0.5),
         job("JOB-105", "Client D", 3), job("JOB-106", "Client E", 1),
         job("JOB-107", "Client F", 2)});
  };
  // Four equal parts, each with quantity 1 against a safety stock of 3, to give the low-stock
  // figure something to count.
  s.parts = [] {
    return base::Future<std::vector<GetPartsRow>>::ready(std::vector<GetPartsRow>(
        4, GetPartsRow(sqlite::Row({{"quantity", 1}, {"safety_stock", 3}}))));
  };
  return s;
}

// Answers that there is no connection, and its stream stays silent because nothing here adds to
// changes.
class Offline : public net::ReachabilityChecker {
 public:
  base::StreamController<bool> changes;
  base::Future<bool> hasConnection() override { return base::Future<bool>::ready(false); }
  base::Stream<bool> onStatusChange() override { return changes.stream(); }
};

class DashboardGuiTest : public ::testing::Test {
 protected:
  // Runs once before the tests of this fixture. A failed directory change returns at once, so the
  // fonts are then not registered either.
  static void SetUpTestSuite() {
    ASSERT_EQ(g_chdir(base::testing::sourceDir().c_str()), 0);  // the sample picture's asset
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
  }
  // The display is checked first: a failed ASSERT here ends SetUp and keeps the test body from
  // running, while TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    DashboardDataService::instance().setSourcesForTesting(sampleFigures());
    // The reset comes before the new checker is set, so it acts on what an earlier test left
    // behind.
    resetConnectivityListenerForTesting();
    setConnectivityChecker(std::make_shared<Offline>());
  }
  // The data service and the listener outlive the fixture, so the sample figures and the offline
  // checker's listener must not stay for later tests in the same process.
  void TearDown() override {
    resetConnectivityListenerForTesting();
    DashboardDataService::instance().setSourcesForTesting({});
  }

  // Supplies both themes and picks one explicitly through themeMode, so the desktop's own light or
  // dark setting does not decide the picture.
  static Widget themed(Brightness brightness, Widget home) {
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .home = std::move(home)});
  }
  static std::string out(const std::string& file) {
    return ui::testing::shotPath(base::testing::buildPath(DASHBOARD_OUTPUT_DIR), file);
  }
  // The ASSERT leaves just this helper, so a calling loop goes on to its next picture. A capture
  // needs at least nine colours to pass.
  static void expectDrawn(const ui::testing::Shot& shot) {
    ASSERT_GT(shot.width, 0) << "nothing captured";
    EXPECT_GT(shot.colours, 8u) << "a blank or flat capture";
  }
  // The fills run on the real clock: let them end before the picture is taken.
  static void waitForFills(Element&) { ui::testing::spinFrames(90); }
};

// The scroll view lets the panel be taller than the 640 high window without overflowing it.
TEST_F(DashboardGuiTest, ThePanelWithSevenJobsToday) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    expectDrawn(ui::testing::capture(
        themed(b, Scaffold({.body = SingleChildScrollView({.child = make<DashboardKpiPanel>()})})),
        out("dashboard-kpi-panel-" + name + ".png"), Size{900, 640}));
  }
}

TEST_F(DashboardGuiTest, TheOverviewPageAtThreeWidths) {
  struct Width {
    const char* name;
    Size size;
  };
  // The windows get shorter as they get wider. Three widths in two brightnesses make six pictures.
  for (const Width& w : {Width{"phone", {478, 3000}}, Width{"tablet-landscape", {800, 2700}},
                         Width{"desktop", {1280, 1900}}}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // The name labels a failure and also forms the file name: the phone in dark gives
      // dashboard-overview-phone-dark.png.
      const std::string name = std::string(w.name) + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      expectDrawn(ui::testing::capture(themed(b, make<DashboardWidget>()),
                                       out("dashboard-overview-" + name + ".png"), w.size,
                                       waitForFills));
    }
  }
}

}  // namespace
}  // namespace app
