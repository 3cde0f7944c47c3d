// The OneDrive and Immich connect screens headless, against the fake Microsoft and Immich servers
// and the local backend: connecting, testing, signing out, and the test upload, which files a
// photo only into a job of the current organization.
#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

#include "app/auth/oauth/testing/browsing_web_view.h"
#include "app/auth/photos/immich_connect_screen.h"
#include "app/auth/photos/onedrive_connect_screen.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/l10n/app_localizations.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/onedrive_service.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/text.h"
#include "platform/http/testing/fake_immich.h"
#include "platform/http/testing/fake_microsoft.h"
#include "platform/images/testing/test_pictures.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Given both to the fake Microsoft server and to the service's configuration, so the two agree.
constexpr const char* kClientId = "0f3c9a55-client";
// The key the fake Immich server is built with; the Immich test also sends a different one and
// expects a 401.
constexpr const char* kKey = "immich-key-1";

// Joins the screens to their surroundings: fake servers for the two stores, one in-memory secure
// storage shared by both services, one message hub for the web view and the file chooser, and job
// rows in the local database. The services are singletons that outlive a test, so the fixture
// resets them on the way in and on the way out.
class PhotoConnectScreensTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip in the base class only returns from the base SetUp, so it has to be checked again
    // here before the backend is used.
    if (IsSkipped()) return;
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    setAppEndpoint(&hub_.app());
    oneDrive().setStorage(store_);
    oneDrive().setConfig({.clientId = kClientId,
                          .identityRoot = microsoft_.identityRoot(),
                          .graphRoot = microsoft_.graphRoot(),
                          .webRoot = "https://onedrive.fake"});
    // Resetting drops the state the singleton holds in memory, while the storage set above keeps
    // its entries; the restore test depends on that difference.
    oneDrive().resetForTesting();
    ImmichConfigService::instance().setStorage(store_);
    ImmichConfigService::instance().resetForTesting();
    // Two jobs: this one belongs to the current organization and must accept a photo, the next
    // belongs to another organization and must refuse it.
    jobId_ = idOf(
        "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-7', 'Deck') "
        "returning id",
        {orgId_});
    otherJobId_ = idOf(
        "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-8', 'Theirs') "
        "returning id",
        {otherOrgId_});
    // Plays the file chooser. It reads chosen_ at the moment of the call, so a test sets it before
    // pressing upload: an empty value answers null, which counts as a cancelled choice, and a path
    // answers a list of that one path.
    chooser_.setMethodCallHandler([this](const MethodCall&) -> base::Future<base::Json> {
      ++chooserCalls_;
      if (chosen_.empty()) co_return base::Json(nullptr);
      co_return base::Json::array({chosen_});
    });
  }
  void TearDown() override {
    // After a skip none of this was set up, so there is nothing to undo.
    if (!IsSkipped()) {
      // The hub is destroyed with the fixture, so the app must stop pointing at it first. The
      // lines below likewise take the fake addresses and the test's preferences out of objects
      // that live on into the next test.
      setAppEndpoint(nullptr);
      oneDrive().resetForTesting();
      oneDrive().setConfig(OneDriveService::defaultConfig());
      ImmichConfigService::instance().resetForTesting();
      prefs::Preferences::setInstanceForTesting(nullptr);
    }
    OrganizationBackendTest::TearDown();
  }
  static OneDriveService& oneDrive() { return OneDriveService::instance(); }

  void open(WidgetTester& t, Widget screen) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .localizationsDelegates = AppLocalizations::delegates(),
                      .home = std::move(screen)}));
    t.pumpUntil([] { return true; }, "the screen");
  }
  // A missing message line reads as empty text, so a wait for a non-empty message also works
  // before the screen has shown one.
  static std::string message(WidgetTester& t) {
    if (!t.exists(find::byKey(ValueKey("connect-message")))) return "";
    return t.props<RawTextProps>(find::byKey(ValueKey("connect-message"))).text;
  }
  // Scrolls first, because a control below the visible part of the page could not be hit.
  static void press(WidgetTester& t, const std::string& key) {
    t.ensureVisible(find::byKey(ValueKey(key)));
    t.tap(find::byKey(ValueKey(key)));
  }
  void waitFor(WidgetTester& t, const std::string& text) {
    t.pumpUntil([&] { return message(t) == text; }, "the message " + text);
  }
  void typeJob(WidgetTester& t, const std::string& id, const std::string& name) {
    t.enterText(find::byKey(ValueKey("test-upload-job-id")), id);
    t.enterText(find::byKey(ValueKey("test-upload-job-name")), name);
  }
  // The content is a JPEG whatever ending the name has. The process id keeps test runs side by
  // side from writing the same file, and it goes in front so that the ending, from which the
  // OneDrive screen makes the MIME type, stays last. The unnamed stream closes at the end of its
  // statement, so the file is complete before its path is returned.
  std::string picture(const std::string& name) {
    const std::string path =
        std::string(::testing::TempDir()) + std::to_string(::getpid()) + "-" + name;
    std::ofstream(path, std::ios::binary) << images::testing::encodedPicture(20, 10, "jpeg");
    return path;
  }
  // The count arrives as text in the row's JSON, hence the conversion.
  int rowsFor(std::int64_t job) {
    return std::stoi(sql("select count(*) as n from public.job_attachments where job_id = $1",
                         {std::to_string(job)})
                         .at(0)
                         .at("n")
                         .get<std::string>());
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::shared_ptr<InMemorySecureStorage> store_ = std::make_shared<InMemorySecureStorage>();
  http::testing::FakeMicrosoft microsoft_{kClientId};
  http::testing::FakeImmich immich_{kKey};
  // Must stay above the web view and the chooser channel, which are built on it: members are
  // created in order of declaration and destroyed in reverse.
  MessageHub hub_;
  testing::BrowsingWebView webView_{hub_};
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  std::string chosen_;
  int chooserCalls_ = 0;
  std::int64_t jobId_ = 0, otherJobId_ = 0;
};

TEST_F(PhotoConnectScreensTest, OneDriveWithoutAClientIdSaysWhatIsMissingAndOpensNothing) {
  // Replaces the fixture's configuration with an id that the service reports as a blocker.
  oneDrive().setConfig({.clientId = "YOUR_MICROSOFT_CLIENT_ID"});
  WidgetTester t;
  open(t, make<OneDriveConnectScreen>());
  press(t, "onedrive-connect");
  t.pumpUntil([&] { return !message(t).empty(); }, "the set-up text");
  EXPECT_EQ(message(t), *oneDrive().configurationBlocker());
  // The web view records what it was asked to open; an empty record shows that connect stopped
  // before the sign-in.
  EXPECT_TRUE(webView_.opened.empty());
  press(t, "onedrive-test");
  // The idle label says that the test is over and the message that its result is in; during the
  // test the message is unset.
  t.pumpUntil([&] { return t.exists(find::text("Test connection")) && !message(t).empty(); },
              "the test");
  EXPECT_EQ(message(t), *oneDrive().configurationBlocker());
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("test-upload-job-id"))));
}

TEST_F(PhotoConnectScreensTest, OneDriveConnectRestoreSignOutAndTheTestUpload) {
  {
    // The inner block destroys the first screen before the service is reset, so the second one can
    // learn of the sign-in only from storage.
    WidgetTester t;
    open(t, make<OneDriveConnectScreen>());
    press(t, "onedrive-connect");
    waitFor(t, "Connected to OneDrive. Job photos go in Baltrune/Client/job folders.");
    EXPECT_EQ(JobAttachmentService::instance().preferredProvider(),
              PhotoStorageProviderType::oneDrive);
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("test-upload-job-id"))));
  }
  // A new screen on the kept session says who is signed in.
  oneDrive().resetForTesting();
  WidgetTester t;
  open(t, make<OneDriveConnectScreen>());
  waitFor(t, "Signed in as ada@example.com.");

  struct Case {
    const char* name;
    std::string id, jobName, file;
    std::string says;  // empty: the screen stays as it was
    bool chooserAsked;
  };
  // The cases stop at successive points: the first two at reading the fields, the third at the
  // chooser, and the last two at the job lookup. An id that matches no job and one from another
  // organization get the same text, so the answer does not reveal that the second job exists.
  const std::vector<Case> cases = {
      {"not a whole number", "12a", "Deck", "", "Enter a valid Job ID and Job Name.", false},
      {"no name", std::to_string(jobId_), "  ", "", "Enter a valid Job ID and Job Name.", false},
      {"chooser cancelled", std::to_string(jobId_), "Deck", "", "", true},
      {"a job of no organization", "-1", "Deck", "IMG_1.jpg",
       "No job with that ID in this organization.", true},
      {"another organization's job", std::to_string(otherJobId_), "Deck", "IMG_2.jpg",
       "No job with that ID in this organization.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, since a cancelled choice must leave whatever message the case
    // before it produced.
    const std::string before = message(t);
    chooserCalls_ = 0;
    chosen_ = c.file.empty() ? "" : picture(c.file);
    typeJob(t, c.id, c.jobName);
    press(t, "test-upload");
    if (c.says.empty()) {
      // No new text will appear here, so the chooser call is the sign that the press was handled.
      // Settling afterwards gives an unwanted change the time to show.
      t.pumpUntil([&] { return chooserCalls_ == 1; }, "the chooser");
      t.pumpAndSettle();
      EXPECT_EQ(message(t), before);  // the screen unchanged
    } else {
      waitFor(t, c.says);
    }
    EXPECT_EQ(chooserCalls_, c.chooserAsked ? 1 : 0);
  }
  // Nothing reached OneDrive or the backend for the refused jobs.
  EXPECT_TRUE(microsoft_.requestsTo("PUT").empty());
  EXPECT_EQ(rowsFor(otherJobId_), 0);

  // The upper-case ending is deliberate input for the content type checked below, which must
  // arrive as "image/HEIC" with its case kept.
  chosen_ = picture("IMG_0001.HEIC");
  typeJob(t, std::to_string(jobId_), "Deck");
  press(t, "test-upload");
  waitFor(t, "Photo uploaded to the OneDrive job folder.");
  const auto row =
      sql("select organization_id::text as org, storage_provider, folder_path from "
          "public.job_attachments where job_id = $1",
          {std::to_string(jobId_)});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row.at(0).at("org"), orgId_);
  EXPECT_EQ(row.at(0).at("storage_provider"), "onedrive");
  // A search from the end limited to position 0 is a starts-with test; what follows "TEST_Deck_"
  // is not compared.
  EXPECT_EQ(
      row.at(0).at("folder_path").get<std::string>().rfind("Baltrune/Test Client/TEST_Deck_", 0),
      0u);
  const auto puts = microsoft_.requestsTo("PUT");
  ASSERT_FALSE(puts.empty());
  EXPECT_EQ(puts.back().headers.at("content-type"), "image/HEIC");

  press(t, "onedrive-sign-out");
  waitFor(t, "Signed out of OneDrive on this device.");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("test-upload-job-id"))));
}

TEST_F(PhotoConnectScreensTest, ImmichTestSaveAndTheTestUpload) {
  WidgetTester t;
  open(t, make<ImmichConnectScreen>());
  // Blank fields ask nothing of the server.
  press(t, "immich-test");
  // A form that fails validation sets no message to wait for, so the test lets the screen settle
  // instead.
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("URL required")));
  EXPECT_TRUE(t.exists(find::text("API key required")));
  EXPECT_TRUE(immich_.requests.empty());

  // A refused key: its text as an error, nothing kept.
  t.enterText(find::byKey(ValueKey("immich-server")), immich_.url() + "/");
  t.enterText(find::byKey(ValueKey("immich-key")), "wrong");
  // Save is pressed, not test, because only save could have kept something; the configuration, the
  // storage and the preferred store are then each checked.
  press(t, "immich-save");
  t.pumpUntil([&] { return !message(t).empty(); }, "the refusal");
  EXPECT_NE(message(t).find("401"), std::string::npos) << message(t);
  EXPECT_FALSE(ImmichConfigService::instance().isConfigured());
  EXPECT_TRUE(store_->entries().empty());
  EXPECT_EQ(JobAttachmentService::instance().preferredProvider(),
            PhotoStorageProviderType::googleDrive);

  // A good test saves nothing; saving keeps the address without its "/".
  t.enterText(find::byKey(ValueKey("immich-key")), kKey);
  press(t, "immich-test");
  // The earlier refusal may still be on the screen when the wait begins, so the condition also
  // demands a message without "401".
  t.pumpUntil([&] { return !message(t).empty() && message(t).find("401") == std::string::npos; },
              "the test");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("test-upload-job-id"))));
  EXPECT_TRUE(store_->entries().empty());
  press(t, "immich-save");
  t.pumpUntil(
      [&] {
        // Searches within the message because the server's own text, or "Connected.", comes before
        // this sentence.
        return message(t).find(
                   "New job photos go into Immich albums named Baltrune - "
                   "Client - Job.") != std::string::npos;
      },
      "the save");
  EXPECT_EQ(ImmichConfigService::instance().serverUrl(), immich_.url());
  EXPECT_EQ(JobAttachmentService::instance().preferredProvider(), PhotoStorageProviderType::immich);

  // The test section shows at once; another organization's job is refused before uploading.
  chosen_ = picture("deck.jpg");
  // The foreign job goes first: no asset afterwards shows that the refusal came before the upload,
  // and the single asset and row at the end belong to the second attempt alone.
  typeJob(t, std::to_string(otherJobId_), "Deck");
  press(t, "test-upload");
  waitFor(t, "No job with that ID in this organization.");
  EXPECT_TRUE(immich_.assets.empty());
  typeJob(t, std::to_string(jobId_), "Deck");
  press(t, "test-upload");
  waitFor(t, "Photo uploaded to the Immich album for this job.");
  ASSERT_EQ(immich_.assets.size(), 1u);
  EXPECT_EQ(rowsFor(jobId_), 1);
}

}  // namespace
}  // namespace app
