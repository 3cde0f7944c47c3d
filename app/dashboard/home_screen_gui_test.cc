// The home screen as an owner with a running timer and as a technician, and its quick-actions
// sheet, drawn by the GTK renderer under the test X server in light and dark, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/dashboard/home_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/quick_actions/quick_action_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "base/time.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(HOME_SCREEN_OUTPUT_DIR), file);
}

// An address, phone or hours passed as nullopt stays unset, as the second sample card's phone
// does.
TechnicianTodayJob card(std::string id, std::string title, std::string client, std::string time,
                        std::optional<std::string> address, std::optional<std::string> phone,
                        std::optional<double> hours) {
  TechnicianTodayJob j;
  j.jobId = std::move(id);
  j.title = std::move(title);
  // Reads j.jobId, not id, since id has already been moved from: "J-101" gives the client id
  // "C-J-101".
  j.clientId = "C-" + j.jobId;
  j.status = "Scheduled";
  j.timeLabel = std::move(time);
  j.showClient = true;
  j.clientName = std::move(client);
  j.siteAddress = std::move(address);
  j.contactPhone = std::move(phone);
  j.estimatedHours = hours;
  return j;
}

// Fixed answers for the screen's loads. assignedCount is written to match the two cards, while
// openJobCount is a separate figure. createJob is left empty, as no picture opens the new-job
// sheet.
HomeScreenServices sample() {
  TechnicianTodayData today{.jobs = {card("J-101", "Boiler service", "Client A", "9:00 AM",
                                          "12 Example Street", "555-0100", 1.5),
                                     card("J-102", "Pump replacement", "Client B", "1:30 PM",
                                          "48 Sample Road", std::nullopt, 3.0)},
                            .openJobCount = 7,
                            .assignedCount = 2};
  // Amounts are in cents, the last digit mark setting off the cents: 1'842'50 is $1,842.50.
  DashboardKpiData kpis{.incomeThisMonth = Money::fromCents(1'842'50),
                        .outstandingBalance = Money::fromCents(960'00),
                        .lowStockParts = 3,
                        .outstandingInvoices = 4,
                        .showLowStock = true};
  // The lambdas capture by value, because today and kpis are locals that end with this call. The
  // futures are ready at once, so a load does not keep a picture waiting.
  return {.today = [today] { return base::Future<TechnicianTodayData>::ready(today); },
          .kpis = [kpis] { return base::Future<DashboardKpiData>::ready(kpis); },
          .dispatchPath = [] { return std::string("/dispatch"); }};
}

Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .localizationsDelegates = AppLocalizations::delegates(),
              .home = Scaffold({.body = std::move(home)})});
}

class HomeScreenGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The in-memory store is installed before the services are reset, so that what they read
    // through the preferences from then on comes from it and not from the developer's own
    // settings.
    prefs::Preferences::setInstanceForTesting(store_);
    QuickActionService::instance().clearCache();
    ActiveJobTimerService::instance().resetForTesting(store_);
    supabase::User user;
    user.id = "u-1";
    user.userMetadata = {{"full_name", "Sam Example"}};
    AuthService::instance().setCurrentUser(user);
  }
  void TearDown() override {
    ActiveJobTimerService::instance().resetForTesting(nullptr);
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    PermissionGroupService::instance().clear();
    QuickActionService::instance().clearCache();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // Sets a timer running by saving its state as JSON under the service's key and letting
  // initialize() read it back. The save is waited for first, or initialize() could find nothing.
  // The job is the first sample card's.
  void runningTimer() {
    ActiveJobTimerState state;
    state.localJobId = "J-101";
    state.sessionId = "live";
    state.jobTitle = "Boiler service";
    state.isRunning = true;
    // 47 minutes in milliseconds, 2,820,000, already counted, so the card has a plausible time to
    // show without the test waiting.
    state.accumulatedMs = 47 * 60'000;
    state.startedAt = base::DateTime::now();
    store_->setString(ActiveJobTimerService::kPrefKey, state.toJsonText()).get();
    ActiveJobTimerService::instance().initialize().get();
  }

  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(HomeScreenGuiTest, OwnerTechnicianAndTheSheetInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // gtk_init_check reports a display it cannot open by returning false, where gtk_init would end
  // the process; the assertion then stops the test before anything is drawn.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  runningTimer();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // The role goes in before the widget tree is built. The owner stays signed in for the sheet's
    // picture too, and the next pass of the loop sets this again after the technician.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    auto owner = ui::testing::capture(themed(b, make<HomeScreen>(sample())),
                                      out("home-owner-" + name + ".png"), {1100, 1500});
    // Eight colours or fewer fail the test. This catches an empty window, not a wrong layout,
    // which is left to the eye.
    EXPECT_GT(owner.colours, 8u) << "the picture looks blank or flat";

    auto sheet = ui::testing::capture(
        themed(b, make<HomeScreen>(sample())), out("home-quick-actions-sheet-" + name + ".png"),
        {900, 900},
        [](Element& root) { EXPECT_TRUE(ui::testing::pressButton(root, "home-edit-actions")); });
    EXPECT_GT(sheet.colours, 8u);

    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "technician"});
    auto technician = ui::testing::capture(themed(b, make<HomeScreen>(sample())),
                                           out("home-technician-" + name + ".png"), {900, 1100});
    EXPECT_GT(technician.colours, 8u);
  }
}

}  // namespace
}  // namespace app
