// The Google Photos connect screen and the Drive picture, against the fake Google sign-in,
// Drive and Photos servers and the local backend.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/auth/photos/google_photos_connect_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/testing/google_store_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/google_drive_network_image.h"
#include "base/change_notifier.h"
#include "engine/core/builders.h"
#include "engine/testing/sample_images.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Network pictures: an address holding "thumbnail" or "expired" does not load (a file not shared
// by link, a stale link); memory pictures always do.
class StubImages : public ImageLoader {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  base::Future<Bytes> load(const ImageSource& s) override {
    if (s.kind == ImageSource::Kind::memory) return base::Future<Bytes>::ready(s.bytes);
    asked.push_back(s.path);
    if (s.path.find("thumbnail") != std::string::npos ||
        s.path.find("expired") != std::string::npos)
      return base::Future<Bytes>::failed(std::make_exception_ptr(std::runtime_error("403")));
    return base::Future<Bytes>::ready(
        std::make_shared<const std::vector<std::uint8_t>>(ui::testing::onePixelPng()));
  }
  std::vector<std::string> asked;
};

class GooglePhotoViewsTest : public testing::GoogleStoreTest {
 protected:
  void SetUp() override {
    GoogleStoreTest::SetUp();
    if (IsSkipped()) return;
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    ImageLoader::install(images_);
    const auto& png = ui::testing::onePixelPng();
    fileId_ = drive_->add({.name = "Roof_01.png",
                           .mimeType = "image/png",
                           .parents = {"root"},
                           .bytes = std::string(png.begin(), png.end()),
                           .thumbnailLink = "https://lh3.test/fresh=s220"});
  }
  void TearDown() override {
    ImageLoader::install(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
    GoogleStoreTest::TearDown();
  }

  void open(WidgetTester& t, Widget w) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .localizationsDelegates = AppLocalizations::delegates(),
                      .home = std::move(w)}));
  }
  static Widget picture(const std::string& fileId, const std::string& fileUrl, bool viewer) {
    return Center(make<GoogleDriveNetworkImage>(
        GoogleDriveNetworkImageProps{.key = ValueKey("drive-picture"),
                                     .fileId = fileId,
                                     .fileUrl = fileUrl,
                                     .width = viewer ? std::nullopt : std::optional<double>(88),
                                     .height = viewer ? std::nullopt : std::optional<double>(88),
                                     .interactive = viewer}));
  }
  static bool broken(WidgetTester& t) { return t.exists(find::icon(0xe3ad)); }
  static std::optional<ImageProps> shown(WidgetTester& t) {
    if (!t.exists(find::byKind("Image"))) return std::nullopt;
    return t.props<ImageProps>(find::byKind("Image"));
  }
  static std::string text(WidgetTester& t, const char* key) {
    if (!t.exists(find::byKey(ValueKey(key)))) return "";
    return t.props<RawTextProps>(find::byKey(ValueKey(key))).text;
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::shared_ptr<StubImages> images_ = std::make_shared<StubImages>();
  std::string fileId_;
};

TEST_F(GooglePhotoViewsTest, ADriveLinkThatExpiredIsReplacedByAFreshOne) {
  ASSERT_TRUE(supabase::testing::wait(drive().authenticate()));
  WidgetTester t;
  open(t, picture(fileId_, "https://expired.test/old", false));
  t.pumpUntil([&] { return shown(t).has_value(); }, "the picture");
  EXPECT_EQ(shown(t)->source.path, "https://lh3.test/fresh=s1000");
  EXPECT_FALSE(broken(t));
}

TEST_F(GooglePhotoViewsTest, WithoutAnAccountTheStripGivesUpQuietlyAndTheViewerSignsIn) {
  {
    auto fileId = std::make_shared<base::ValueNotifier<std::string>>(fileId_);
    WidgetTester t;
    open(t, ValueListenableBuilder<std::string>(
                {.valueListenable = fileId,
                 .builder = [](BuildContext&, const std::string& id, const Widget&) {
                   return picture(id, id.empty() ? "https://cdn.test/shared.png" : "", false);
                 }}));
    t.pumpUntil([&] { return broken(t); }, "the broken picture");
    ASSERT_FALSE(images_->asked.empty());
    EXPECT_NE(images_->asked.front().find("sz=w1000"), std::string::npos) << images_->asked.front();
    EXPECT_TRUE(google_->webView.opened.empty());  // the strip never asks to sign in

    // A new file id starts afresh: without an id the stored address is shown, and it loads.
    fileId->setValue("");
    t.pumpUntil([&] { return shown(t).has_value(); }, "the stored address");
    EXPECT_FALSE(broken(t));
    EXPECT_EQ(shown(t)->source.path, "https://cdn.test/shared.png");
  }
  WidgetTester t;
  open(t, picture(fileId_, "", true));
  t.pumpUntil([&] { return shown(t) && shown(t)->source.kind == ImageSource::Kind::memory; },
              "the downloaded picture");
  EXPECT_EQ(google_->webView.opened.size(), 1u);
  EXPECT_EQ(*shown(t)->source.bytes, ui::testing::onePixelPng());
}

TEST_F(GooglePhotoViewsTest, GooglePhotosScreenConnectsRefusesAndSignsOut) {
  {
    AppConfig::overrideGoogleWebClientId("YOUR_WEB_CLIENT_ID");
    WidgetTester t;
    open(t, make<GooglePhotosConnectScreen>());
    t.pumpAndSettle();
    EXPECT_EQ(text(t, "photos-status"), "Status: Setup required");
    EXPECT_TRUE(t.exists(find::text("Setup required")));
    EXPECT_FALSE(t.props<ButtonProps>(find::byKey(ValueKey("photos-connect"))).enabled);
    AppConfig::overrideGoogleWebClientId(google_->oauth.clientId);
  }
  {
    // The Photos boxes left unticked: the denial text, the device's store unchanged.
    google_->oauth.uncheckScopes = {GooglePhotosService::photosScopes().begin(),
                                    GooglePhotosService::photosScopes().end()};
    WidgetTester t;
    open(t, make<GooglePhotosConnectScreen>());
    t.pumpUntil([&] { return text(t, "photos-status") == "Status: Not connected"; }, "the status");
    t.tap(find::byKey(ValueKey("photos-connect")));
    t.pumpUntil([&] { return !text(t, "photos-message").empty(); }, "the refusal");
    EXPECT_EQ(text(t, "photos-message").rfind("Photos permission was denied.", 0), 0u)
        << text(t, "photos-message");
    EXPECT_FALSE(prefs_->getString(JobAttachmentService::kPreferredProviderKey).has_value());
    google_->oauth.uncheckScopes.clear();
  }
  WidgetTester t;
  open(t, make<GooglePhotosConnectScreen>());
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("photos-connect")));
  t.pumpUntil([&] { return !text(t, "photos-message").empty(); }, "the connection");
  EXPECT_EQ(text(t, "photos-message").rfind("Connected. New job photos will land", 0), 0u)
      << text(t, "photos-message");
  EXPECT_EQ(text(t, "photos-status"), "Status: Connected as tech@example.com");
  EXPECT_EQ(prefs_->getString(JobAttachmentService::kPreferredProviderKey), "google_photos");

  t.tap(find::byKey(ValueKey("photos-disconnect")));
  t.pumpUntil(
      [&] { return text(t, "photos-message") == "Signed out of Google Photos on this device."; },
      "the sign-out");
  EXPECT_EQ(text(t, "photos-status"), "Status: Not connected");
  // Signing out again, already signed out, says the same.
  t.tap(find::byKey(ValueKey("photos-disconnect")));
  t.pumpAndSettle();
  EXPECT_EQ(text(t, "photos-message"), "Signed out of Google Photos on this device.");
}

TEST_F(GooglePhotoViewsTest, GooglePhotosScreenFollowsASessionRestoredSilently) {
  ASSERT_TRUE(supabase::testing::wait(photos().authenticate()));
  photos().resetForTesting();  // a new process, the account kept on the device
  const auto pages = google_->webView.opened.size();
  WidgetTester t;
  open(t, make<GooglePhotosConnectScreen>());
  // The silent restore may already have finished by the first frame on a fast run.
  EXPECT_THAT(text(t, "photos-status"),
              ::testing::AnyOf("Status: Not connected", "Status: Connected as tech@example.com"));
  t.pumpUntil([&] { return text(t, "photos-status") == "Status: Connected as tech@example.com"; },
              "the restored account");
  EXPECT_EQ(google_->webView.opened.size(), pages);  // nothing shown to the person
  EXPECT_EQ(text(t, "photos-message"), "");
}

}  // namespace
}  // namespace app
