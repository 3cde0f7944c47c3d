// The job photo panel against the local backend: its rows, strips and viewer, adding photos
// through the file chooser, the Google Photos import, the store picker, the cloud sync of a job
// only on this device and the actions on one photo. Stores are recording stand-ins that write
// real attachment rows.
#include "app/widgets/job_photo_section.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <map>
#include <set>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/photos/immich_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/onedrive_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/utils/job_photo_path.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_photo_section_testing.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/images/testing/test_pictures.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;
using Type = PhotoStorageProviderType;
using testing::FaultProxy;
using testing::ProxyAnswer;
using testing::ProxyRequest;

// A signed-in store that files nothing outside: it writes the row every store writes. A file
// whose bytes are "nourl" is stored as nothing.
class RecordingStore : public PhotoStorageProvider {
 public:
  explicit RecordingStore(Type type) : type_(type) {}
  Type type() const override { return type_; }
  bool isAuthenticated() const override { return true; }
  // Records the upload before deciding what to do with it, so the count of uploads also includes
  // files that end up without a row. The job comes from the upload itself, which is how the sync
  // test can check which job id the panel sent.
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override {
    uploads.push_back(upload);
    // Returns before the insert, so this upload leaves an entry in the list but no attachment row
    // and no address. The Google Photos import test relies on it: three uploads, two rows, two
    // photos reported.
    if (upload.fileBytes == "nourl") co_return std::nullopt;
    // Numbered by the list length after the push, so a file stored as nothing still uses up a
    // number. Three files with "nourl" in the middle get /1 and /3, with external ids ext-1 and
    // ext-3.
    const std::string url = "https://store.test/" + std::to_string(uploads.size());
    const auto place = photoUploadPlace(upload);
    // The insert is awaited before the address is returned, so a caller that has the address can
    // already read the row.
    co_await SupaLoom::client()
        ->from("job_attachments")
        .insert(attachmentRowFor(upload, type_,
                                 {url, "ext-" + std::to_string(uploads.size()),
                                  JobPhotoPath::folderPath(place.clientName, place.firstJobWord,
                                                           place.secondJobWord, place.date),
                                  "folder-1"}))
        .execute();
    co_return url;
  }
  // Counts how many renewals overlap. The counter goes up before the wait and down after it, and
  // the highest value seen stays in maxInFlight for the strips test to compare with the panel's
  // limit.
  base::Future<std::optional<std::string>> resolveDisplayUrl(std::string id) override {
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
    resolved.push_back(id);
    // The wait suspends this call so that others can start while it is pending. Without a
    // suspension here, the count could drop back before the next request began, and the test could
    // not see any overlap.
    co_await base::delay(std::chrono::milliseconds(1));
    --inFlight;
    co_return "https://fresh.test/" + id;
  }
  base::Future<bool> deleteFile(std::string id, std::string) override {
    deleted.push_back(id);
    co_return true;
  }

  std::vector<PhotoUpload> uploads;
  std::vector<std::string> resolved, deleted;
  int inFlight = 0, maxInFlight = 0;

 private:
  Type type_;
};

// Puts recording stores, in-memory preferences and fake platform channels in place of process-wide
// ones around a real backend organization. What SetUp overrides there has to be undone in
// TearDown, or the next test in the process would inherit it.
class JobPhotoSectionBackendTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so it is checked here
    // before anything uses the backend.
    if (IsSkipped()) return;
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    ImmichConfigService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
    ImmichConfigService::instance().resetForTesting();
    OneDriveService::instance().setStorage(std::make_shared<InMemorySecureStorage>());
    OneDriveService::instance().resetForTesting();
    // Hands out pointers to the map's own elements. They stay valid because map nodes do not move,
    // and TearDown withdraws them before the map is destroyed.
    for (auto& [type, store] : stores_) overridePhotoStorageProvider(type, &store);
    OrgPhotoStorageService::instance().clearCache();
    AppConfig::overrideGoogleWebClientId("panel-test.apps.googleusercontent.com");
    jobId_ = idOf(
        "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-1', 'Roof') "
        "returning id",
        {orgId_});
    // The process id keeps test processes that run side by side from writing to the same file.
    picture_ =
        std::string(::testing::TempDir()) + std::to_string(::getpid()) + "-" + "panel-porch.png";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test can offer it to the panel.
    std::ofstream(picture_, std::ios::binary) << images::testing::encodedPicture(40, 30, "png");
    // Reads chosen_ at the time of each call, so a test can change the answer between two taps. An
    // empty path answers null, which stands for a cancelled chooser; otherwise the answer is a
    // list with that one path.
    chooser_.setMethodCallHandler([this](const MethodCall&) -> base::Future<base::Json> {
      ++chooserCalls_;
      if (chosen_.empty()) co_return base::Json(nullptr);
      co_return base::Json::array({chosen_});
    });
    // Keeps the address instead of opening it, so tests can compare the links in the order they
    // were requested. A call without an address is recorded as an empty string.
    launcher_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      opened_.push_back(call.arguments.value("url", ""));
      co_return base::Json();
    });
    setAppEndpoint(&hub_.app());
  }
  // Detaches the app from hub_ first, while the hub still exists, then clears the overrides, and
  // leaves the base teardown for last. A test that sets a hook, a group or the online flag needs
  // no cleanup of its own.
  void TearDown() override {
    setAppEndpoint(nullptr);
    JobPhotoSectionHooks::forTesting() = {};
    PermissionGroupService::instance().setGroups({}, std::nullopt);
    AppConfig::overrideGoogleWebClientId(std::nullopt);
    for (auto& [type, store] : stores_) overridePhotoStorageProvider(type, nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
    OrgPhotoStorageService::instance().clearCache();
    // The sync fixture turns this on. Turning it off here keeps the offline message in
    // WithoutABackendIdTheHintAndTheSyncMessages independent of the order in which tests run.
    WxAppState::instance().update([](WxAppState& s) { s.isOnline = false; });
    OrganizationBackendTest::TearDown();
  }

  // Inserts a row directly, bypassing the stores, and returns its id. The external id is derived
  // from the name, so "d1" becomes "f-d1", the value the delete test expects. An empty caption is
  // stored as null, while an empty address stays an empty string.
  std::int64_t attachment(const std::string& name, const std::string& stage = "general",
                          const std::string& provider = "google_photos",
                          const std::string& url = "https://old.test/x.jpg",
                          const std::string& caption = "") {
    return idOf(
        "insert into public.job_attachments (organization_id, job_id, file_name, file_url, "
        "caption, storage_provider, external_file_id, photo_stage, folder_path, drive_folder_id) "
        "values ($1, $2, $3, $4, nullif($5, ''), $6, 'f-' || $3, $7, 'Baltrune/Smith/J-1', "
        "'folder-9') returning id",
        {orgId_, std::to_string(jobId_), name, url, caption, provider, stage});
  }
  // Counts the rows of the fixture's own job and no others. The backend returns the count as text,
  // hence the conversion.
  int rowCount() {
    return std::stoi(sql("select count(*) as n from public.job_attachments where job_id = $1",
                         {std::to_string(jobId_)})
                         .at(0)
                         .at("n")
                         .get<std::string>());
  }
  // Changes the role in the app's organization context and leaves the signed-in account as it was.
  // Call it before show, so the panel is built under the new role.
  void asTechnician() {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = orgId_, .role = "technician"});
  }
  // Passes the same group both as the whole list and as the user's current one. Just the job photo
  // level and the organize capability are set; the other areas keep their defaults.
  void withGroup(AreaAccessLevel photos, bool organize = false) {
    PermissionGroup group{.id = "g1", .organizationId = orgId_, .name = "Crew"};
    group.levels[AppArea::jobPhotos] = photos;
    group.capabilities.organizeJobPhotos = organize;
    PermissionGroupService::instance().setGroups({group}, group);
  }

  // The panel on a host page, under a router whose connect pages close on "close".
  void show(WidgetTester& t, JobPhotoSectionProps props) {
    RouterConfig config;
    // The props are copied into the route because the builder runs after show has returned.
    config.routes.push_back({"Host", "/", [props](BuildContext&, const RouterState&) -> Widget {
                               return Scaffold({.body = SingleChildScrollView(
                                                    {.child = make<JobPhotoSection>(props)})});
                             }});
    for (const char* route : {"/google-drive-connect", "/google-photos-connect",
                              "/onedrive-connect", "/immich-connect", "/apple-photos-connect"}) {
      config.routes.push_back(
          {route, route, [this, route](BuildContext&, const RouterState&) -> Widget {
             // Runs whenever the page is built, so a rebuild may add the same route again. Tests
             // should look at the last entry rather than the number of entries.
             visited_.push_back(route);
             return Scaffold({.body = Builder({.builder = [](BuildContext& c) {
                                BuildContext* ctx = &c;
                                return TextButton(
                                    {.key = ValueKey("close"),
                                     .onPressed = [ctx] { Router::of(*ctx).popPage(); },
                                     .child = Text("close")});
                              }})});
           }});
    }
    router_ = std::make_shared<Router>(std::move(config));
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .navigatorBuilder = [r = router_](BuildContext&) { return RouterView({.router = r}); },
    }));
    settle(t);
  }
  // Waits for the loading marker to go, so tests can inspect the rows right after show. The strips
  // test also counts renewed links at that point, so the marker has to stay until the renewals are
  // finished.
  void settle(WidgetTester& t) {
    t.pumpUntil([&] { return !t.exists(find::byKey(ValueKey("job-photos-loading"))); },
                "the panel's rows");
  }
  // Gives the backend id and no job code, so the panel has nothing to look up before it loads its
  // rows.
  JobPhotoSectionProps forJob() { return {.jobId = jobId_, .title = "Roof"}; }
  static std::string storeLine(WidgetTester& t) {
    return t.props<RawTextProps>(find::byKey(ValueKey("job-photos-store-line"))).text;
  }
  static bool shows(WidgetTester& t, const std::string& text) { return t.exists(find::text(text)); }
  // Returns at once if an earlier message is still on screen. Call dismissMessage between two
  // actions, or the second wait may read the first action's text.
  void waitForMessage(WidgetTester& t) {
    t.pumpUntil([&] { return !t.snackBarText().empty(); }, "a message");
  }
  // Moves the test clock past the time a message stays up, then lets its closing animation finish.
  static void dismissMessage(WidgetTester& t) {
    t.pump(std::chrono::seconds(6));
    t.pumpAndSettle();
  }
  // Walks through the menu: the add button, then the stage, then the source. It does not settle
  // after the last tap, because the work that follows is asynchronous; the caller waits for the
  // result it expects.
  void add(WidgetTester& t, const char* stage, const char* entry) {
    t.tap(find::byKey(ValueKey("job-photos-add")));
    t.pumpAndSettle();
    t.tap(find::byKey(ValueKey(std::string("job-photos-stage-") + stage)));
    t.pumpAndSettle();
    t.tap(find::byKey(ValueKey(std::string("job-photos-pick-") + entry)));
  }
  void openActions(WidgetTester& t, std::int64_t id) {
    t.tap(find::byKey(ValueKey("job-photo-" + std::to_string(id))));
    t.pumpAndSettle();
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  std::map<Type, RecordingStore> stores_ = {
      {Type::googleDrive, RecordingStore(Type::googleDrive)},
      {Type::googlePhotos, RecordingStore(Type::googlePhotos)},
      {Type::oneDrive, RecordingStore(Type::oneDrive)},
      {Type::immich, RecordingStore(Type::immich)}};
  std::int64_t jobId_ = 0;
  // picture_ is the path of a real PNG written in SetUp; chosen_ is what the chooser will answer
  // and starts empty, so a test that forgets to set it gets a cancelled chooser.
  std::string picture_, chosen_;
  int chooserCalls_ = 0;
  std::vector<std::string> opened_, visited_;
  // Declared before the two channels because their initializers take its address. Members are
  // destroyed in reverse order, so the hub also outlives them.
  MessageHub hub_;
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  MethodChannel launcher_{plugins::kUrlLauncherChannel, &hub_.platform()};
  std::shared_ptr<Router> router_;
};

// With 20 general photos the panel shows one strip without stage headings. One "before" photo
// splits it into "Other photos" and "Before", and a stage with no photos gets no heading.
TEST_F(JobPhotoSectionBackendTest, StripsByStageWithLinksRenewedSixAtATime) {
  for (int i = 0; i < 20; ++i) attachment("g" + std::to_string(i));
  {
    WidgetTester t;
    show(t, forJob());
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-photos-strip-all"))));
    EXPECT_FALSE(shows(t, "Other photos"));
    EXPECT_FALSE(shows(t, "Before"));
    // Every Google Photos link renewed, never more than six waiting at once.
    const auto& photos = stores_.at(Type::googlePhotos);
    EXPECT_EQ(photos.resolved.size(), 20u);
    EXPECT_LE(photos.maxInFlight, 6);
    // Requests made strictly one after another would also respect the upper limit, so this proves
    // that renewals really overlap.
    EXPECT_GT(photos.maxInFlight, 1);
    // The strip is lazy: only the tiles near the view are built.
    EXPECT_LT(t.count(find::byKind("ListItem")), 20u);
    EXPECT_NE(storeLine(t).find("Folder: Baltrune/Smith/J-1"), std::string::npos);
  }
  // Added after the first panel is gone, so the new split comes from a fresh load and not from a
  // live update.
  attachment("b1", "before");
  WidgetTester t;
  show(t, forJob());
  EXPECT_TRUE(shows(t, "Other photos"));
  EXPECT_TRUE(shows(t, "Before"));
  EXPECT_FALSE(shows(t, "After"));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-photos-strip-before"))));
}

// Goes from the widest access to the narrowest: the owner, a technician, then the technician with
// a view-only group and with no access. The role set halfway stays in force for the later steps.
TEST_F(JobPhotoSectionBackendTest, WhatTheStoreLineAndNoteSayByRole) {
  {
    WidgetTester t;
    show(t, forJob());
    EXPECT_EQ(storeLine(t), "Stored in: Google Drive · BETA · (tap to change)");
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-photos-connect-drive"))));
    t.tap(find::byKey(ValueKey("job-photos-store-tap")));
    t.pumpAndSettle();
    EXPECT_TRUE(shows(t, "Photo Storage Provider"));
  }
  asTechnician();
  {
    WidgetTester t;
    show(t, forJob());
    EXPECT_EQ(storeLine(t), "Stored in: Google Drive · BETA");
    EXPECT_TRUE(shows(t,
                      "An admin connects the company Google account once. After that, photos "
                      "added here go into the shared Drive folder."));
    // The line keeps its key for a technician, so the tap finds it; what changes is that no picker
    // opens.
    t.tap(find::byKey(ValueKey("job-photos-store-tap")));
    t.pumpAndSettle();
    EXPECT_FALSE(shows(t, "Photo Storage Provider"));
  }
  withGroup(AreaAccessLevel::view);
  {
    WidgetTester t;
    show(t, forJob());
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-photos-add"))));
  }
  withGroup(AreaAccessLevel::none);
  WidgetTester t;
  show(t, forJob());
  EXPECT_TRUE(shows(t, "Your group cannot view job photos."));
  EXPECT_FALSE(shows(t, "Job Photos"));
}

TEST_F(JobPhotoSectionBackendTest, ARowWithoutAddressShowsTheIconAndAViewerWithItsCaption) {
  // Long enough that a caption cut short anywhere between the row and the viewer would fail the
  // comparison.
  const std::string caption(2000, 'c');
  const auto id = attachment("empty", "general", "apple_photos", "", caption);
  {
    WidgetTester t;
    show(t, forJob());
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-photo-no-image"))));
    // The owner may organize; "View photo" needs an address.
    openActions(t, id);
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-photo-action-view"))));
    EXPECT_TRUE(shows(t, "Show in customer portal"));
  }

  // With an address the viewer shows the caption whole and closes on "Done".
  sql("update public.job_attachments set file_url = 'https://x.test/p.jpg' where id = $1",
      {std::to_string(id)});
  WidgetTester t2;
  show(t2, forJob());
  openActions(t2, id);
  t2.tap(find::byKey(ValueKey("job-photo-action-view")));
  t2.pumpAndSettle();
  EXPECT_EQ(t2.props<RawTextProps>(find::byKey(ValueKey("job-photo-viewer-caption"))).text,
            caption);
  t2.tap(find::byKey(ValueKey("job-photo-viewer-done")));
  t2.pumpAndSettle();
  EXPECT_FALSE(t2.exists(find::byKey(ValueKey("job-photo-viewer"))));
}

// Covers two ways of having no backend id. Without a job code there is nothing to sync, so the
// user is told to save first; with a code but no connection, the user is told to go online.
TEST_F(JobPhotoSectionBackendTest, WithoutABackendIdTheHintAndTheSyncMessages) {
  {
    // An estimate panel: no job code, no id.
    WidgetTester t;
    show(t, {.title = "Deck"});
    EXPECT_TRUE(shows(t,
                      "This job is only on this device — sync it to the cloud before "
                      "uploading photos."));
    EXPECT_TRUE(shows(t, "No photos yet. Tap + to add, or attach a photo on a task step."));
    t.tap(find::byKey(ValueKey("job-photos-sync")));
    waitForMessage(t);
    EXPECT_EQ(t.snackBarText(), "Save this estimate first so photos can link to a job folder.");
    dismissMessage(t);
    // Adding a photo opens no chooser.
    chosen_ = picture_;
    add(t, "general", "gallery");
    waitForMessage(t);
    EXPECT_EQ(t.snackBarText(), "Save this job to your job list before adding photos.");
    EXPECT_EQ(chooserCalls_, 0);
  }
  WidgetTester t;
  show(t, {.jobCode = "LOCAL-9", .title = "Deck"});
  t.tap(find::byKey(ValueKey("job-photos-sync")));
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText(), "Go online to sync this job.");
}

// A job that is only on this device's database, whose backend requests pass a forwarder.
class JobPhotoSectionSyncTest : public JobPhotoSectionBackendTest {
 protected:
  // Points the client at the forwarder and signs in again, since the client was created anew. The
  // client C-1 exists on both sides and is marked as synced, while the job exists just in the
  // local database with synced 0, so the job is what remains to be pushed.
  void SetUp() override {
    JobPhotoSectionBackendTest::SetUp();
    // The return in the parent's SetUp does not end this one, so the skip is checked again before
    // env_ is used.
    if (IsSkipped()) return;
    proxy_ = std::make_unique<FaultProxy>(env_->url);
    SupaLoom::reinitialize(env_->anonKey, proxy_->url());
    ASSERT_TRUE(base::runUntil(SupaLoom::client()->auth().signInWithPassword(ownerEmail_, kPassword))
                    .session);
    sql("insert into public.clients (organization_id, client_id, first_name) values ($1, 'C-1', "
        "'Ann')",
        {orgId_});
    auto db = SQLiteManager::database();
    db->insert("local_clients", {{"client_id", "C-1"}, {"first_name", "Ann"}, {"synced", 1}})
        .get();
    db->insert("local_jobs", {{"job_Id", "LOCAL-9"},
                              {"client_id", "C-1"},
                              {"title", "Deck"},
                              {"organization_id", orgId_},
                              {"synced", 0}})
        .get();
    WxAppState::instance().update([](WxAppState& s) { s.isOnline = true; });
  }
  // The forwarder goes last because the client still points at its address while the base class
  // cleans up. After a skipped SetUp the pointer is null and the reset does nothing.
  void TearDown() override {
    JobPhotoSectionBackendTest::TearDown();
    proxy_.reset();
  }
  std::string backendJobs() {
    return sql("select count(*) as n from public.jobs where organization_id = $1 and job_id = "
               "'LOCAL-9'",
               {orgId_})
        .at(0)
        .at("n")
        .get<std::string>();
  }
  bool showsHint(WidgetTester& t) {
    return shows(t,
                 "This job is only on this device — sync it to the cloud before uploading "
                 "photos.");
  }

  testing::ManagedDatabase device_;
  std::unique_ptr<FaultProxy> proxy_;
};

// Follows one panel from the hint through the sync to an upload, without building it again, so the
// new backend id has to reach the state already on screen.
TEST_F(JobPhotoSectionSyncTest, ASyncedJobTakesPhotosAtOnce) {
  WidgetTester t;
  show(t, {.jobCode = "LOCAL-9", .title = "Deck"});
  EXPECT_TRUE(showsHint(t));
  t.tap(find::byKey(ValueKey("job-photos-sync")));
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText(), "Job linked to cloud — you can add photos now.");
  EXPECT_EQ(backendJobs(), "1");
  EXPECT_FALSE(showsHint(t));

  // The panel now holds the backend job: a photo goes to it.
  dismissMessage(t);
  chosen_ = picture_;
  add(t, "general", "gallery");
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText(), "Photo saved to google_drive");
  ASSERT_EQ(stores_.at(Type::googleDrive).uploads.size(), 1u);
  // A missing job id becomes 0, which fails the comparison with a readable value instead of
  // throwing.
  EXPECT_EQ(std::to_string(stores_.at(Type::googleDrive).uploads[0].jobId.value_or(0)),
            sql("select id::text as id from public.jobs where organization_id = $1 and job_id = "
                "'LOCAL-9'",
                {orgId_})
                .at(0)
                .at("id")
                .get<std::string>());
}

TEST_F(JobPhotoSectionSyncTest, ASyncWhoseJobCannotBeFoundAfterwardsSaysSo) {
  WidgetTester t;
  show(t, {.jobCode = "LOCAL-9", .title = "Deck"});
  // The push lands, but the backend never shows the job's id to the lookup after it.
  proxy_->intercept = [](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
    if (r.method == "GET" && r.target.rfind("/rest/v1/jobs?", 0) == 0 &&
        r.target.find("job_id=eq.LOCAL-9") != std::string::npos)
      return ProxyAnswer{200, "[]"};
    return std::nullopt;
  };
  t.tap(find::byKey(ValueKey("job-photos-sync")));
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText(), "Synced, but the cloud job id is still missing. Check Debug Logs.");
  // The job did reach the backend; the panel still shows the hint and the sync button because it
  // has no id to attach photos to.
  EXPECT_EQ(backendJobs(), "1");
  EXPECT_TRUE(showsHint(t));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-photos-sync"))));
}

// Runs four uploads in one panel: a general photo, a "before" photo, a cancelled choice and a file
// that is no picture. The later counts build on the earlier steps, so the order matters.
TEST_F(JobPhotoSectionBackendTest, UploadsFromTheChooser) {
  WidgetTester t;
  show(t, forJob());
  chosen_ = picture_;
  add(t, "general", "gallery");
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText(), "Photo saved to google_drive");
  ASSERT_EQ(stores_.at(Type::googleDrive).uploads.size(), 1u);
  EXPECT_EQ(stores_.at(Type::googleDrive).uploads[0].mimeType, "image/png");
  EXPECT_EQ(stores_.at(Type::googleDrive).uploads[0].organizationId, orgId_);
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-photos-uploading"))));

  dismissMessage(t);
  add(t, "before", "camera");
  // Waits for the start of this particular message rather than for any message, so a different one
  // shown earlier does not end the wait.
  t.pumpUntil([&] { return t.snackBarText().find("Saved as") == 0; }, "the before message");
  EXPECT_EQ(t.snackBarText(), "Saved as a \"before\" photo.");
  EXPECT_EQ(sql("select count(*) as n from public.job_attachments where organization_id = $1 and "
                "photo_stage = 'before'",
                {orgId_})
                .at(0)
                .at("n"),
            "1");
  EXPECT_TRUE(shows(t, "Before"));

  // A cancelled chooser: nothing said, nothing stored, the menu back.
  dismissMessage(t);
  t.pumpAndSettle();
  chosen_.clear();
  add(t, "after", "camera");
  // A cancelled choice produces no message to wait for, so the wait uses the call count: gallery,
  // camera and this one make three. It also shows that the camera entry goes through the same
  // channel.
  t.pumpUntil([&] { return chooserCalls_ == 3; }, "the chooser");
  t.pumpAndSettle();
  EXPECT_EQ(t.snackBarText(), "");
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("job-photos-add"))));

  // Bytes that are no picture: the decoder's message and no row.
  const std::string junk =
      std::string(::testing::TempDir()) + std::to_string(::getpid()) + "-" + "panel-junk.jpg";
  // The name ends in .jpg, so it is the content that has to be refused, not the extension.
  std::ofstream(junk, std::ios::binary) << "not a picture at all";
  chosen_ = junk;
  add(t, "general", "gallery");
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText().rfind("Error: ", 0), 0u) << t.snackBarText();
  // The two rows are the general and the "before" photo; neither the cancelled choice nor the
  // unreadable file added one.
  EXPECT_EQ(rowCount(), 2);
}

// Photos picked from Google Photos are filed in the organization's chosen store, here OneDrive,
// and not in the Google Photos store. The store is set before show so the panel loads it from the
// start.
TEST_F(JobPhotoSectionBackendTest, GooglePhotosImportGoesToTheCurrentStore) {
  sql("update public.organizations set photo_storage_provider = 'onedrive' where id = $1",
      {orgId_});
  JobPhotoSectionHooks::forTesting().pickGooglePhotos =
      []() -> base::Future<std::vector<PickedGooglePhoto>> {
    co_return std::vector<PickedGooglePhoto>{{"a", "one.jpg", "image/jpeg"},
                                             {"nourl", "two.jpg", "image/jpeg"},
                                             {"c", "three.heic", "image/heic"}};
  };
  WidgetTester t;
  show(t, forJob());
  // Although "before" is tapped, the imported rows are expected to count as general, which the
  // query below checks.
  add(t, "before", "google-photos");
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText(), "Imported 2 photo(s) from Google Photos.");
  EXPECT_EQ(stores_.at(Type::oneDrive).uploads.size(), 3u);
  EXPECT_TRUE(stores_.at(Type::googlePhotos).uploads.empty());
  EXPECT_EQ(sql("select count(*) as n from public.job_attachments where organization_id = $1 and "
                "storage_provider = 'onedrive' and coalesce(photo_stage, 'general') = 'general'",
                {orgId_})
                .at(0)
                .at("n"),
            "2");

  dismissMessage(t);
  JobPhotoSectionHooks::forTesting().pickGooglePhotos =
      []() -> base::Future<std::vector<PickedGooglePhoto>> {
    throw std::runtime_error("picker closed");
    // Never reached, but it makes the lambda a coroutine. The exception is then thrown inside the
    // coroutine body rather than by an ordinary function call.
    co_return std::vector<PickedGooglePhoto>{};
  };
  add(t, "general", "google-photos");
  waitForMessage(t);
  EXPECT_EQ(t.snackBarText(), "Google Photos import failed: picker closed");
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("job-photos-uploading"))));
}

// Each pass picks a store, leaves its connect page and waits for the panel to name that store, so
// every pass after the first starts from the previous one's choice.
TEST_F(JobPhotoSectionBackendTest, TheStorePickerOpensEachConnectPageAndReloadsTheStore) {
  WidgetTester t;
  show(t, forJob());
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"google_drive", "/google-drive-connect"},
      {"google_photos", "/google-photos-connect"},
      {"onedrive", "/onedrive-connect"},
      {"immich", "/immich-connect"}};
  for (const auto& [key, route] : kinds) {
    SCOPED_TRACE(key);
    t.tap(find::byKey(ValueKey("job-photos-store-tap")));
    t.pumpAndSettle();
    EXPECT_EQ(t.count(find::byKey(ValueKey("job-photos-provider-apple_photos"))), 0u);
    EXPECT_EQ(t.count(find::byKey(ValueKey("job-photos-provider-current"))), 1u);
    t.tap(find::byKey(ValueKey("job-photos-provider-" + key)));
    t.pumpAndSettle();
    ASSERT_FALSE(visited_.empty());
    EXPECT_EQ(visited_.back(), route);
    // The connect page chose this store before it closed.
    sql("update public.organizations set photo_storage_provider = $2 where id = $1", {orgId_, key});
    // The row was changed behind the service's back, so its cached store is dropped before the
    // page closes and the panel reads the choice again.
    OrgPhotoStorageService::instance().clearCache();
    t.tap(find::byKey(ValueKey("close")));
    // The first pass picks Google Drive, which the line already names, so the wait can end at
    // once; the later passes need a real reload.
    t.pumpUntil(
        [&] {
          return storeLine(t).find(std::string(photoStorageProviderDisplayName(
                     photoStorageProviderTypeFromString(key)))) != std::string::npos;
        },
        "the store reloaded");
  }
}

// One row for each store, since the offered action depends on where the photo is kept. The Drive
// photo is deleted last because an earlier step opens its folder.
TEST_F(JobPhotoSectionBackendTest, ActionsOnOnePhoto) {
  const auto drive = attachment("d1", "general", "google_drive");
  const auto photos = attachment("p1", "general", "google_photos");
  const auto immich = attachment("i1", "general", "immich");
  const auto oneDrive = attachment("o1", "general", "onedrive");
  // Saved with a trailing slash, while the album link expected below has a single slash before
  // "albums", so the two must be joined without doubling it.
  base::runUntil(ImmichConfigService::instance().saveConfig("https://immich.test/", "k"));
  {
    WidgetTester t;
    show(t, forJob());

    openActions(t, drive);
    t.tap(find::byKey(ValueKey("job-photo-action-drive")));
    t.pumpUntil([&] { return !opened_.empty(); }, "the folder opened");
    t.pumpAndSettle();
    EXPECT_NE(opened_.back().find("folder-9"), std::string::npos);

    // Immich opens the album; OneDrive, with no address for the file, its folder.
    openActions(t, immich);
    t.tap(find::byKey(ValueKey("job-photo-action-immich")));
    // Waits for the second entry, as the Drive link is already in the list and a check for a
    // non-empty list would pass too early.
    t.pumpUntil([&] { return opened_.size() == 2; }, "the album opened");
    EXPECT_EQ(opened_.back(), "https://immich.test/albums/folder-9");
    t.pumpAndSettle();
    openActions(t, oneDrive);
    t.tap(find::byKey(ValueKey("job-photo-action-onedrive")));
    t.pumpUntil([&] { return opened_.size() == 3; }, "the folder opened");
    EXPECT_EQ(opened_.back(), OneDriveService::instance().folderWebUrl("folder-9"));
    t.pumpAndSettle();

    openActions(t, photos);
    t.tap(find::text("Show in customer portal"));
    waitForMessage(t);
    EXPECT_EQ(t.snackBarText(), "Photo is now visible in the client portal.");
    dismissMessage(t);
    EXPECT_EQ(sql("select visible_to_customer::text as v from public.job_attachments where id = $1",
                  {std::to_string(photos)})
                  .at(0)
                  .at("v"),
              "true");

    openActions(t, photos);
    t.tap(find::byKey(ValueKey("job-photo-action-rename")));
    t.pumpAndSettle();
    t.enterText(find::byKey(ValueKey("job-photo-rename-field")), "Front porch");
    t.tap(find::byKey(ValueKey("job-photo-rename-save")));
    t.pumpUntil([&] { return shows(t, "Front porch"); }, "the new caption");

    openActions(t, drive);
    t.tap(find::byKey(ValueKey("job-photo-action-delete")));
    t.pumpAndSettle();
    t.tap(find::byKey(ValueKey("job-photo-delete-confirm")));
    t.pumpUntil(
        [&] { return !t.exists(find::byKey(ValueKey("job-photo-" + std::to_string(drive)))); },
        "the photo gone");
    // The store is asked to delete by external id, "f-d1", not by row id. Four rows minus this one
    // leaves three.
    EXPECT_EQ(stores_.at(Type::googleDrive).deleted, std::vector<std::string>{"f-d1"});
    EXPECT_EQ(rowCount(), 3);
  }

  // A technician who may not organize: a stored photo offers only viewing and the request.
  asTechnician();
  // Edit access alone is not enough to organize: the group may work with photos, but the
  // capability is off, so the menu offers the request to an admin and no delete.
  withGroup(AreaAccessLevel::edit, false);
  WidgetTester t2;
  show(t2, forJob());
  openActions(t2, photos);
  EXPECT_TRUE(t2.exists(find::byKey(ValueKey("job-photo-action-view"))));
  EXPECT_TRUE(shows(t2, "Ask an admin to grant Organize job photos"));
  EXPECT_FALSE(t2.exists(find::byKey(ValueKey("job-photo-action-delete"))));
}

}  // namespace
}  // namespace app
