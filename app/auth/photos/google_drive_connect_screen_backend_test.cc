// The Google Drive connect screen headless, against the fake Google sign-in and Drive servers and
// the local backend: the set-up state, an administrator's connect, sharing and link viewing, a
// member's connect, and disconnecting.
#include "app/auth/photos/google_drive_connect_screen.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/testing/google_store_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

class DriveConnectScreenTest : public testing::GoogleStoreTest {
 protected:
  void SetUp() override {
    GoogleStoreTest::SetUp();
    if (IsSkipped()) return;
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
  }
  void TearDown() override {
    prefs::Preferences::setInstanceForTesting(nullptr);
    GoogleStoreTest::TearDown();
  }

  void open(WidgetTester& t) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .localizationsDelegates = AppLocalizations::delegates(),
                      .home = make<GoogleDriveConnectScreen>()}));
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("drive-bootstrapping"))); },
                "the screen");
  }
  static std::string text(WidgetTester& t, const char* key) {
    if (!t.exists(find::byKey(ValueKey(key)))) return "";
    return t.props<RawTextProps>(find::byKey(ValueKey(key))).text;
  }
  static void press(WidgetTester& t, const char* key) {
    t.ensureVisible(find::byKey(ValueKey(key)));
    t.tap(find::byKey(ValueKey(key)));
  }
  void waitFor(WidgetTester& t, const std::string& start) {
    t.pumpUntil([&] { return text(t, "drive-message").rfind(start, 0) == 0; }, "the line " + start);
  }
  base::Json org() {
    return supabase::testing::sql(
               backend_,
               "select coalesce(google_drive_root_folder_id, '') as root, "
               "coalesce(google_drive_account_email, '') as email, "
               "coalesce(google_drive_link_sharing::text, '') as link, "
               "coalesce(photo_storage_provider, '') as store from public.organizations "
               "where id = $1::uuid",
               {org_})
        .at(0);
  }
  std::vector<std::string> folders(const std::string& name) {
    std::vector<std::string> ids;
    for (const auto& [id, f] : drive_->files)
      if (f.name == name && f.mimeType == "application/vnd.google-apps.folder") ids.push_back(id);
    return ids;
  }
  bool sharedByLink(const std::string& id) {
    for (const auto& p : drive_->files.at(id).permissions)
      if (p.type == "anyone") return true;
    return false;
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
};

TEST_F(DriveConnectScreenTest, ABuildWithoutGoogleSaysSoAndCannotConnect) {
  AppConfig::overrideGoogleWebClientId("YOUR_WEB_CLIENT_ID");
  WidgetTester t;
  open(t);
  EXPECT_EQ(text(t, "drive-chip"), "Setup required");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("drive-setup-card"))));
  EXPECT_FALSE(t.props<ButtonProps>(find::byKey(ValueKey("drive-connect"))).enabled);
  EXPECT_TRUE(t.exists(find::text("Connect Google Drive")));
  AppConfig::overrideGoogleWebClientId(google_->oauth.clientId);
}

TEST_F(DriveConnectScreenTest, AnAdministratorConnectsSharesAndDisconnects) {
  // The Google account is the administrator's own backend address: sharing skips it.
  google_->oauth.email = SupaLoom::client()->auth().currentUser()->email;
  WidgetTester t;
  open(t);
  EXPECT_EQ(text(t, "drive-chip"), "Not connected");
  press(t, "drive-connect");
  waitFor(t, "Connected. Job photos will be stored under Baltrune/{Client}/{Job}");
  const auto roots = folders("Baltrune");
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(org().at("root"), roots[0]);
  EXPECT_EQ(org().at("email"), google_->oauth.email);
  EXPECT_EQ(org().at("link"), "true");
  EXPECT_EQ(org().at("store"), "google_drive");
  EXPECT_TRUE(sharedByLink(roots[0]));
  EXPECT_EQ(prefs_->getString(JobAttachmentService::kPreferredProviderKey), "google_drive");
  EXPECT_EQ(text(t, "drive-chip"), "Org folder: " + google_->oauth.email);
  EXPECT_TRUE(t.exists(find::text("Reconnect Google Drive")));

  press(t, "drive-share");
  waitFor(t, "Shared the Baltrune folder with 0 of 1 teammate(s).");

  // Reconnecting reuses the saved folder.
  press(t, "drive-connect");
  waitFor(t, "Connected.");
  EXPECT_EQ(folders("Baltrune").size(), 1u);

  // Link viewing off while signed out of Google: only the organization's setting changes.
  supabase::testing::wait(drive().signOut());
  t.tap(find::byKey(ValueKey("drive-link-sharing")));
  waitFor(t, "Link viewing is off. Teammates need Drive access to open photos.");
  EXPECT_EQ(org().at("link"), "false");
  EXPECT_TRUE(sharedByLink(roots[0]));

  const auto files = drive_->files.size();
  press(t, "drive-disconnect");
  waitFor(t, "Disconnected. Existing photo links in jobs still work until you delete them.");
  EXPECT_EQ(org().at("root"), "");
  EXPECT_EQ(drive_->files.size(), files);  // nothing deleted in Drive
  EXPECT_EQ(text(t, "drive-chip"), "Not connected");
}

TEST_F(DriveConnectScreenTest, AMemberOnlySignsInAndACancelledSignInSaysSo) {
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = org_, .role = "technician"});
  {
    google_->oauth.refuseConsent = true;
    WidgetTester t;
    open(t);
    press(t, "drive-connect");
    waitFor(t, "Sign-in was cancelled or failed. Please try again.");
    google_->oauth.refuseConsent = false;
  }
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("drive-member-card"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("drive-share"))));
  press(t, "drive-connect");
  waitFor(t, "Google account connected. You can add photos on jobs you can edit.");
  EXPECT_TRUE(folders("Baltrune").empty());
  EXPECT_EQ(org().at("root"), "");
  EXPECT_FALSE(prefs_->getString(JobAttachmentService::kPreferredProviderKey).has_value());
  EXPECT_EQ(text(t, "drive-chip"), "Signed in as tech@example.com");
}

TEST_F(DriveConnectScreenTest, ABootstrapThatFailsEndsOnTheScreenWithItsDefaults) {
  // An account this device signed in earlier, in a new process that reaches neither Google's
  // token service nor the backend.
  ASSERT_TRUE(supabase::testing::wait(drive().authenticate()));
  drive().resetForTesting();
  const char* unreachable = "http://127.0.0.1:1";
  setenv("BALTRUNE_GOOGLE_OAUTH2_URL", unreachable, 1);
  SupaLoom::reinitialize(backend_.anonKey, unreachable);
  OrgPhotoStorageService::instance().clearCache();
  {
    WidgetTester t;
    open(t);
    EXPECT_EQ(text(t, "drive-chip"), "Not connected");
    EXPECT_TRUE(t.props<ButtonProps>(find::byKey(ValueKey("drive-connect"))).enabled);
    EXPECT_TRUE(t.exists(find::text("Connect Google Drive")));
    EXPECT_EQ(text(t, "drive-message"), "");
    EXPECT_TRUE(consoleHas("GoogleDriveService.restoreSession error: "));
  }

  // The failure kept the stored account: with Google back, the next visit restores it.
  setenv("BALTRUNE_GOOGLE_OAUTH2_URL", google_->oauth.url().c_str(), 1);
  SupaLoom::reinitialize(backend_.anonKey, backend_.url);
  WidgetTester t;
  open(t);
  EXPECT_EQ(text(t, "drive-chip"), "Signed in as tech@example.com");
  EXPECT_EQ(google_->webView.opened.size(), 1u);
}

}  // namespace
}  // namespace app
