// The BOM list, where-used, revision diff, imported BOMs, create-BOM and upload screens, the CRM
// report and the Reporting tab drawn by the GTK renderer under the test X server, in the app's
// light and dark themes, saved as PNG files (BALTRUNE_SHOTS_DIR, else the build folder) for a
// developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "app/admin/admin_reporting_tab.h"
#include "app/finance/crm_ops_report_screen.h"
#include "app/inventory/bom_upload/bom_upload_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/manufacturing/bom_list_screen.h"
#include "app/manufacturing/bom_records_screen.h"
#include "app/manufacturing/bom_revision_diff_screen.h"
#include "app/manufacturing/bom_screen_services.h"
#include "app/manufacturing/create_bom_screen.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/manufacturing/where_used_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

// Wraps a value in a future that is already complete, with the type deduced from the argument, so
// the fakes answer without any waiting.
template <typename T>
base::Future<T> ready(T value) {
  return base::Future<T>::ready(std::move(value));
}

// Starts from the default sets and replaces members, so a member that isn't replaced still
// forwards to its real service. What is installed here is static and stays until the test takes it
// out at its end.
void fakeServices() {
  BomScreenServices s = BomScreenServices::app();
  // The second BOM has no assembly number or hours, so the list is drawn with both a full and a
  // sparse row.
  s.listBoms = [] {
    return ready(std::vector<AssemblyBom>{
        AssemblyBom{.id = 7, .name = "Dump body 12 ft", .assemblyNumber = "DB-12", .revision = "C",
                    .estimatedHours = 38.5},
        AssemblyBom{.id = 8, .name = "Hoist kit", .revision = "A"}});
  };
  s.directUses = [](std::optional<std::int64_t>, std::optional<std::string>) {
    return ready(std::vector<WhereUsedHit>{
        WhereUsedHit{.bomId = 8, .name = "Hoist kit", .assemblyNumber = "HK-2", .revision = "A", .quantity = 2}});
  };
  s.parents = [](std::optional<std::int64_t>, std::optional<std::string>) {
    return ready(std::vector<WhereUsedNode>{
        WhereUsedNode{.bomId = 7, .bomName = "Dump body 12 ft", .depth = 2, .isTop = true,
                      .revision = "C", .qtyPer = 1}});
  };
  // Together with the live lines below, this gives the diff something of each sort: part 1 goes
  // from quantity 1 to 2, part 2 is only in the snapshot and part 5 only in the live BOM.
  s.listSnapshots = [](std::int64_t) {
    return ready(std::vector<BomRevisionSnapshot>{BomRevisionSnapshot{
        .id = 3, .bomId = 7, .revision = "B", .snapshotAt = base::DateTime::utc(2026, 11, 2),
        .linesJson = {base::Json{{"part_id", 1}, {"part_number", "HP-1"}, {"quantity", 1}},
                      base::Json{{"part_id", 2}, {"part_number", "VALVE-4"}, {"quantity", 2}}}}});
  };
  s.getLinesForBom = [](std::int64_t) {
    return ready(std::vector<BomLine>{BomLine{.id = 1, .partId = 1, .partNumber = "HP-1", .quantity = 2},
                                      BomLine{.id = 3, .partId = 5, .partNumber = "TARP-12", .quantity = 1}});
  };
  BomScreenServices::setForTesting(s);

  BomRecordsScreenServices r = BomRecordsScreenServices::app();
  // One record for the shop step, one for the build step and one of a type with no next step; only
  // the first has a version.
  r.listRecords = [] {
    return ready(std::vector<base::Json>{
        {{"id", 1}, {"name", "Dump body CAD"}, {"bom_type", "engineering"}, {"version", "3"}},
        {{"id", 2}, {"name", "Dump body (shop)"}, {"bom_type", "manufacturing"}},
        {{"id", 3}, {"name", "Dump body QC"}, {"bom_type", "quality"}}});
  };
  BomRecordsScreenServices::setForTesting(r);

  CreateBomServices c = CreateBomServices::app();
  c.listEngagements = [] {
    return ready(std::vector<EngagementRecord>{
        EngagementRecord{.id = "e1", .name = "Redesign", .clientDisplayName = "Acme", .machineName = "Press 4"}});
  };
  CreateBomServices::setForTesting(c);

  CrmOpsReportSource::setForTesting(CrmOpsReportSource{.loadReport = [] {
    // The amounts are literals that have to parse, since each result is dereferenced on the spot.
    // Two of the aging rows are zero, so empty buckets are drawn as well.
    CrmOpsReport report;
    report.pipeline = {{"new", 4, *Money::parse("12500"), *Money::parse("4200")},
                       {"quoted", 2, *Money::parse("8000"), *Money::parse("6000")}};
    report.arAging = {{"Current", *Money::parse("2400"), 3}, {"1–30", *Money::parse("950"), 2},
                      {"31–60", Money(), 0}, {"61–90", *Money::parse("310.5"), 1}, {"90+", Money(), 0}};
    // The figures agree with each other: 120 outbound and 48 inbound make 168, as do 90 reminders
    // and 78 general messages.
    report.sms = {.outbound = 120, .inbound = 48, .failed = 2, .byMessageType = {{"reminder", 90}, {"general", 78}},
                  .campaignsSent = 4, .campaignsFailed = 0};
    report.techUtilization = {{"Dana Ruiz", 612.5, 720}, {"Lee Park", 310, 720}};
    return ready(std::move(report));
  }});
  NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath("app/manufacturing"), file);
}

// Draws eight screens in two themes, so a full run writes sixteen pictures. The checks only catch
// a blank or flat picture; whether it looks right is left to the person who opens it.
TEST(BomScreensGuiTest, TheScreensInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display this fails and ends the test here, before any fake is installed, so there is
  // nothing to put back.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Has to come before the first capture, because a screen such as the revision diff takes its
  // services when its state is initialized.
  fakeServices();
  struct Shot {
    std::string name;
    // A function rather than a widget, so each theme gets a newly built screen that starts with
    // its own load.
    std::function<Widget()> screen;
    // The size of the picture, chosen per screen; the long forms and reports get more height.
    Size size;
  } shots[] = {
      {"bom-list", [] { return make<BomListScreen>(); }, {900, 520}},
      {"where-used", [] { return make<WhereUsedScreen>(WhereUsedArgs{.partId = 4, .partLabel = "HP-1 pump"}); },
       {900, 560}},
      {"bom-diff", [] { return make<BomRevisionDiffScreen>(7, std::nullopt, std::nullopt); }, {900, 640}},
      {"bom-records", [] { return make<BomRecordsScreen>(); }, {900, 480}},
      {"create-bom", [] { return make<CreateBomScreen>(std::nullopt); }, {900, 1500}},
      {"bom-upload", [] { return make<BomUploadScreen>(); }, {1100, 640}},
      {"crm-report", [] { return make<CrmOpsReportScreen>(); }, {900, 1300}},
      {"admin-reporting", [] { return Scaffold({.body = AdminReportingTab()}); }, {900, 1100}},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      // Names the screen and theme in a failure message, which the shared checks below couldn't
      // tell apart.
      SCOPED_TRACE(s.name + " " + theme);
      // Both themes are handed to the app in each round, and the theme mode alone decides which
      // one is drawn.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .localizationsDelegates = AppLocalizations::delegates(),
               .home = s.screen()}),
          out(s.name + "-" + theme + ".png"), s.size);
      // These checks don't stop the loop, so one bad picture still lets the remaining ones be
      // written.
      EXPECT_GT(shot.width, 0);
      // At least nine different colours are needed to pass; a screen that drew only its background
      // would fall short.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The overrides would otherwise outlive this test and answer for later ones in the same process.
  BomScreenServices::setForTesting(std::nullopt);
  BomRecordsScreenServices::setForTesting(std::nullopt);
  CreateBomServices::setForTesting(std::nullopt);
  CrmOpsReportSource::setForTesting(std::nullopt);
  NetworkAccessService::instance().setBackend(nullptr);
}

}  // namespace
}  // namespace app
