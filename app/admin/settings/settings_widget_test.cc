// The settings hub headless: the catalog by role, the account header and Google subtitles, the
// search with its close button, the choice tiles, and sign-out cancelled.
#include "app/admin/settings/settings_widget.h"

#include <gtest/gtest.h>

#include "app/admin/settings/settings_tiles.h"
#include "app/backend/sqlite/local_workspace_service.h"
#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

const AppLocalizations& english() {
  static const AppLocalizations strings(Locale{.languageCode = "en"});
  return strings;
}

TEST(SettingsAccountHeader, Cases) {
  struct Case {
    base::Json metadata;
    std::string email;
    SettingsAccountHeader expected;
  };
  const std::vector<Case> cases{
      {{{"full_name", " Ann Lee "}}, "ann@x.test", {"Ann Lee", "ann@x.test"}},
      {{{"name", "Bo"}}, "bo@x.test", {"Bo", "bo@x.test"}},
      {{{"full_name", "  "}, {"name", "Cy"}}, "", {"Cy", ""}},
      {base::Json::object(), "dee@x.test", {"dee@x.test", ""}},
      {base::Json::object(), "", {"My Profile", ""}},
      {{{"full_name", "eve@x.test"}}, "eve@x.test", {"eve@x.test", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metadata.dump() + " " + c.email);
    EXPECT_EQ(SettingsTilesBuilder::accountHeader(c.metadata, c.email, english()), c.expected);
  }
}

TEST(SettingsGoogleSubtitles, Cases) {
  const OrgPhotoStorageSettings connected{.googleDriveAccountEmail = "drive@x.test",
                                          .googleDriveRootFolderId = "root-1"};
  const OrgPhotoStorageSettings noMail{.googleDriveRootFolderId = "root-1"};
  const OrgPhotoStorageSettings blankRoot{.googleDriveAccountEmail = "drive@x.test",
                                          .googleDriveRootFolderId = " "};
  const std::string setup = "Setup required — OAuth client ID not configured";
  const std::string drive = english().googleDrivePhotosSubtitle();
  const std::string photos = english().googlePhotosSubtitle();
  struct Case {
    bool configured;
    std::optional<OrgPhotoStorageSettings> settings;
    SettingsTilesBuilder::GoogleSubtitles expected;
  };
  const std::vector<Case> cases{
      {false, connected, {setup, setup}},
      {true, connected, {"Connected: drive@x.test", photos}},
      {true, noMail, {"Connected: Google Drive", photos}},
      {true, blankRoot, {drive, photos}},
      {true, std::nullopt, {drive, photos}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettingsTilesBuilder::googleSubtitles(c.configured, c.settings, english()),
              c.expected);
}

class SettingsHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>());
    (void)WexloomTheme::initialize();
    AuthService::instance().setCurrentUser(
        supabase::User{.id = "hub-user", .email = "owner@x.test",
                       .userMetadata = {{"full_name", "Olive Owner"}}});
  }
  void TearDown() override {
    SettingsTilesBuilder::setThemeModeSink(nullptr);
    PermissionGroupService::instance().setGroups({}, std::nullopt);
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    WexloomTheme::resetForTesting();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  void show(const char* role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = role});
    t_.pumpWidget(App({.supportedLocales = AppLocalizations::supportedLocales(),
                       .localizationsDelegates = AppLocalizations::delegates(),
                       .home = make<SettingsWidget>()}));
    t_.pump();
  }
  // The view is tall enough for the whole catalog to be built.
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }

  WidgetTester t_{{.size = {900, 4000}}};
};

TEST_F(SettingsHubTest, OwnerSeesEverySectionAndTheDeveloperRows) {
  show("owner");
  for (const char* text : {"Settings", "Account", "Olive Owner", "owner@x.test",
                           "Accounts on this device", "Sign out", "App Theme", "Language",
                           "Notifications & Security", "Organization",
                           "Company Branding & Payments", "Job Quick Picks & Job IDs", "Job forms",
                           "Team Location", "Share my location", "Photo Storage & Hosting",
                           "Data", "Help and guides", "Get Baltrune on your other devices",
                           "Developer", "Remote Logs"}) {
    EXPECT_TRUE(shows(text)) << text;
  }
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(SettingsHubTest, TechnicianSeesNoDeveloperRows) {
  show("technician");
  EXPECT_TRUE(shows("Sign out"));
  EXPECT_TRUE(shows("Help and guides"));
  EXPECT_FALSE(shows("Developer"));
  EXPECT_FALSE(shows("Remote Logs"));
  EXPECT_FALSE(shows("Company Branding & Payments"));
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(SettingsHubTest, AMemberWithTimeAdjustmentsOnlySeesNoOrganizationSection) {
  PermissionGroup group{.id = "g-1",
                        .organizationId = "org-1",
                        .levels = {{AppArea::timeAdjustments, AreaAccessLevel::edit},
                                   {AppArea::navJobs, AreaAccessLevel::view}}};
  PermissionGroupService::instance().setGroups({group}, group);
  show("member");
  EXPECT_FALSE(shows("Organization"));
  EXPECT_FALSE(shows("Accrual rules"));
  EXPECT_FALSE(shows("Job Quick Picks & Job IDs"));
  EXPECT_TRUE(shows("Team Location"));  // jobs: both rows of the section
  EXPECT_TRUE(shows("Team Locations"));
  EXPECT_TRUE(shows("Share my location"));
  EXPECT_FALSE(shows("Notifications & Security"));
  // The search knows only each entry's own area.
  t_.enterText(find::byKey(ValueKey("settings-search")), "vacation");
  EXPECT_TRUE(t_.exists(find::text("Accrual rules")));
  t_.enterText(find::byKey(ValueKey("settings-search")), "quick pick");
  EXPECT_TRUE(t_.exists(find::text("Job Quick Picks & Job IDs")));
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(SettingsHubTest, SearchNarrowsAndTheCloseButtonEmptiesTheField) {
  show("owner");
  t_.enterText(find::byKey(ValueKey("settings-search")), "   ");
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("settings-search-clear"))));
  EXPECT_TRUE(t_.exists(find::text("Account")));  // spaces only: the catalog stays
  t_.enterText(find::byKey(ValueKey("settings-search")), "vacation");
  EXPECT_TRUE(t_.exists(find::text("Accrual rules")));
  EXPECT_TRUE(t_.exists(find::text("Time off by person")));
  EXPECT_FALSE(t_.exists(find::text("Account")));
  t_.enterText(find::byKey(ValueKey("settings-search")), "acumulacion");
  EXPECT_TRUE(t_.exists(find::text("No settings match that search.")));
  t_.enterText(find::byKey(ValueKey("settings-search")), "dark theme");
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("settings-theme-tile"))));
  t_.enterText(find::byKey(ValueKey("settings-search")), "idioma");
  EXPECT_TRUE(t_.exists(find::byKey(ValueKey("settings-language-tile"))));
  t_.tap(find::byKey(ValueKey("settings-search-clear")));
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("settings-search-clear"))));
  EXPECT_TRUE(t_.exists(find::text("Account")));
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(SettingsHubTest, ThemeCardsApplyOnlyAChange) {
  std::vector<ThemeMode> applied;
  SettingsTilesBuilder::setThemeModeSink([&](ThemeMode m) { applied.push_back(m); });
  show("owner");
  t_.tap(find::byKey(ValueKey("theme-option-dark")));
  t_.tap(find::byKey(ValueKey("theme-option-dark")));  // already current: nothing
  t_.tap(find::byKey(ValueKey("theme-option-system")));
  EXPECT_EQ(applied, (std::vector<ThemeMode>{ThemeMode::dark, ThemeMode::system}));
  t_.pumpAndSettle();
  // The language cards hand the code to the locale service.
  t_.tap(find::byKey(ValueKey("language-option-es")));
  t_.pumpAndSettle();
  EXPECT_EQ(LocaleService::instance().languageCode(), "es");
  (void)LocaleService::instance().setLanguageCode(std::nullopt);
  t_.pumpAndSettle();
  EXPECT_EQ(LocaleService::instance().languageCode(), std::nullopt);
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(SettingsHubTest, TilesAndSearchResultsOpenTheirRoutesOnTop) {
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  auto page = [](const char* text) {
    return std::function<Widget(BuildContext&, const RouterState&)>(
        [text](BuildContext&, const RouterState&) { return Scaffold({.body = Text(text)}); });
  };
  auto router = std::make_shared<Router>(RouterConfig{
      .routes = {{"Settings", "/settings",
                  [](BuildContext&, const RouterState&) { return make<SettingsWidget>(); }},
                 {"CompanyBranding", "/company-branding", page("Branding page")},
                 {"ScheduleRules", "/schedule/rules", page("Rules page")}},
      .initialLocation = "/settings"});
  t_.pumpWidget(App({.supportedLocales = AppLocalizations::supportedLocales(),
                     .localizationsDelegates = AppLocalizations::delegates(),
                     .navigatorBuilder =
                         [router](BuildContext&) { return RouterView({.router = router}); }}));
  t_.pumpAndSettle();
  t_.tap(find::byKey(ValueKey("settings-tile/company-branding")));
  t_.pumpAndSettle();
  EXPECT_EQ(router->location(), "/company-branding");
  EXPECT_TRUE(router->canPop());
  router->pop();
  t_.pumpAndSettle();
  t_.enterText(find::byKey(ValueKey("settings-search")), "pto");
  t_.tap(find::byKey(ValueKey("settings-result/Accrual rules")));
  t_.pumpAndSettle();
  EXPECT_EQ(router->location(), "/schedule/rules");
  EXPECT_TRUE(t_.takeErrors().empty());
}

TEST_F(SettingsHubTest, CancelledSignOutKeepsTheSession) {
  show("owner");
  t_.tap(find::byKey(ValueKey("settings-sign-out")));
  EXPECT_TRUE(t_.exists(find::text("Sign out?")));
  t_.tap(find::text("Cancel"));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::text("Sign out?")));
  EXPECT_TRUE(AuthService::instance().currentUser().has_value());
  EXPECT_TRUE(t_.takeErrors().empty());
}

// Three changes the cloud has not got: the clear asks again with the count, and only a second yes
// drops them.
TEST_F(SettingsHubTest, ClearingTheCacheOverUnsyncedChangesAsksWithTheCount) {
  testing::ManagedDatabase local;
  prefs::Preferences::setInstanceForTesting(std::make_shared<prefs::InMemoryPreferences>(
      std::map<std::string, base::Json>{{LocalWorkspaceService::kLastUserKey, "hub-user"},
                                        {LocalWorkspaceService::kLastOrgKey, "org-1"}}));
  auto& db = local.db();
  for (const char* edit : {"INSERT INTO local_jobs (job_Id) VALUES ('J2')",
                           "INSERT INTO local_clients (client_id) VALUES ('C2')",
                           "INSERT INTO local_parts (part_id) VALUES ('P2')"})
    db.execute(edit).get();
  auto unsynced = [&db] {
    std::int64_t n = 0;
    for (const char* t : {"local_jobs", "local_clients", "local_parts"})
      n += db.rawQuery(std::string("SELECT COUNT(*) AS n FROM ") + t + " WHERE synced = 0")
               .get()[0]["n"]
               .asInteger();
    return n;
  };
  int pushes = 0;
  auto& workspace = LocalWorkspaceService::instance();
  workspace.setUnsyncedPush([&](std::string, std::optional<std::string>) -> base::Future<void> {
    ++pushes;  // offline: nothing lands
    co_return;
  });
  show("owner");
  const std::string question =
      "3 changes on this device have not reached the cloud yet. Clearing the cache now loses them.";

  t_.tap(find::byKey(ValueKey("settings-clear-cache")));
  EXPECT_TRUE(t_.exists(find::text("Clear offline cache?")));
  t_.tap(find::byKey(ValueKey("clear-cache-confirm")));
  t_.pumpAndSettle();
  EXPECT_EQ(pushes, 1);
  EXPECT_TRUE(t_.exists(find::text(question)));
  t_.tap(find::byKey(ValueKey("clear-cache-unsynced-cancel")));
  t_.pumpAndSettle();
  EXPECT_EQ(unsynced(), 3) << "Cancel keeps them";
  EXPECT_FALSE(t_.exists(find::text("Offline cache cleared. Sync or reopen Clients/Jobs to reload.")));

  t_.tap(find::byKey(ValueKey("settings-clear-cache")));
  t_.tap(find::byKey(ValueKey("clear-cache-confirm")));
  t_.pumpAndSettle();
  t_.tap(find::byKey(ValueKey("clear-cache-unsynced-confirm")));
  t_.pumpAndSettle();
  EXPECT_EQ(unsynced(), 0);
  EXPECT_TRUE(t_.exists(find::text("Offline cache cleared. Sync or reopen Clients/Jobs to reload.")));
  workspace.setUnsyncedPush(nullptr);
  EXPECT_TRUE(t_.takeErrors().empty());
}

}  // namespace
}  // namespace app
