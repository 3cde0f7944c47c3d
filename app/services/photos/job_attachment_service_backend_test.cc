// The attachment service against the local backend: which store is current, how uploads are
// numbered and tagged, and that organizing reaches only the current organization's rows and only
// for those allowed to organize.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/services/photos/photo_session_hooks.h"
#include "app/services/testing/organization_backend_test.h"
#include "app/utils/job_photo_path.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using supabase::testing::wait;
using Type = PhotoStorageProviderType;

// A store that records what it was handed and writes the row as every store does.
class RecordingStore : public PhotoStorageProvider {
 public:
  // The type is fixed at construction because it goes into the rows the store writes, so one class
  // can stand for four stores.
  explicit RecordingStore(Type type) : type_(type) {}
  Type type() const override { return type_; }
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override {
    uploads.push_back(upload);
    const std::string url =
        "https://store.test/" + std::to_string(uploads.size()) + "/" + upload.fileName;
    const auto place = photoUploadPlace(upload);
    // The row has to be written for real. The next number is worked out from the rows in the
    // backend, so without this insert a second photo of the same task would be numbered 01 again.
    co_await SupaLoom::client()
        ->from("job_attachments")
        .insert(attachmentRowFor(upload, type_,
                                 {url, "ext-" + upload.fileName,
                                  JobPhotoPath::folderPath(place.clientName, place.firstJobWord,
                                                           place.secondJobWord, place.date),
                                  "folder-1"}))
        .execute();
    co_return url;
  }
  // The call is recorded and the row left alone. When a row is gone after deleteAttachment, the
  // service removed it, not the store.
  base::Future<bool> deleteFile(std::string id, std::string folderId) override {
    deleted.push_back(id);
    deletedFrom.push_back(folderId);
    co_return true;
  }
  base::Future<bool> restoreSession() override {
    ++restores;
    co_return true;
  }
  base::Future<void> signOut() override {
    ++signOuts;
    co_return;
  }

  std::vector<PhotoUpload> uploads;
  // Both lists grow by one entry per deleteFile call, so equal positions belong to the same call.
  std::vector<std::string> deleted, deletedFrom;
  int restores = 0, signOuts = 0;

 private:
  Type type_;
};

// Much of what these tests touch lives in singletons that outlast a test. The preferences, the
// store overrides and the cached organization settings are put back by TearDown, but
// preferredProvider_ in the service is not reset here. A test that uploads to a certain store
// therefore picks it first, through setPreferredProvider or an organization row that is then
// loaded.
class JobAttachmentBackendTest : public testing::OrganizationBackendTest {
 protected:
  void SetUp() override {
    OrganizationBackendTest::SetUp();
    // A skip inside the base SetUp ends just that function, not this one. Without the return, the
    // lines below would run with no organization and no signed-in user.
    if (IsSkipped()) return;
    prefs_ = std::make_shared<prefs::InMemoryPreferences>();
    prefs::Preferences::setInstanceForTesting(prefs_);
    // The overrides are plain pointers into stores_. Apple Photos has no entry there, so at()
    // would throw for it.
    for (auto type : kPhotoStorageProviderTypes)
      if (type != Type::applePhotos) overridePhotoStorageProvider(type, &stores_.at(type));
    // Settings cached by an earlier test would describe that test's organization.
    OrgPhotoStorageService::instance().clearCache();
    jobId_ = idOf(
        "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-1', "
        "'Roof') returning id",
        {orgId_});
    userId_ = SupaLoom::client()->auth().currentUser()->id;
  }
  // GoogleTest runs this after a skipped SetUp too, so it may rely on nothing SetUp made. The
  // overrides must go before the fixture is destroyed, since they point at its members.
  void TearDown() override {
    for (auto type : kPhotoStorageProviderTypes) overridePhotoStorageProvider(type, nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
    OrgPhotoStorageService::instance().clearCache();
    OrganizationBackendTest::TearDown();
  }

  // Writes a row directly, without the service or a store, so the name can be one the app would
  // not have produced. The file id is "f-" plus the name, which lets the delete tests tell which
  // row a store call came from. No user_id is set, so the photo belongs to nobody in particular.
  std::int64_t attachment(const std::string& org, std::int64_t job, const std::string& name,
                          const std::string& caption = "old") {
    return idOf(
        "insert into public.job_attachments (organization_id, job_id, file_name, caption, "
        "storage_provider, external_file_id, drive_folder_id) "
        "values ($1, $2, $3, $4, 'google_drive', 'f-' || $3, 'folder-1') returning id",
        {org, std::to_string(job), name, caption});
  }
  // Gives an array: empty when the row is gone, else one element. The values come back as text, so
  // booleans are compared with "t" and "f" and numbers with their decimal strings, while SQL null
  // stays a JSON null.
  base::Json rowById(std::int64_t id) {
    return sql("select * from public.job_attachments where id = $1", {std::to_string(id)});
  }
  // The organization and the store are left unset on purpose, so each upload also exercises how
  // the service fills in the current ones.
  JobPhotoUploadRequest photo(std::string fileName, std::string title = "Roof") {
    return JobPhotoUploadRequest{.clientName = "Smith",
                                 .fileBytes = "bytes",
                                 .fileName = std::move(fileName),
                                 .jobCode = "J-1",
                                 .jobId = jobId_,
                                 .jobTitle = std::move(title),
                                 .userId = userId_};
  }
  // The cache is cleared first because the tests change the organization's row by SQL, behind the
  // back of the settings service. Without that, a load could still answer from the earlier row.
  Type currentAfterLoad() {
    OrgPhotoStorageService::instance().clearCache();
    wait(JobAttachmentService::instance().loadPreferredProvider());
    return JobAttachmentService::instance().preferredProvider();
  }

  std::shared_ptr<prefs::InMemoryPreferences> prefs_;
  // A std::map keeps its elements in place, so the addresses given to overridePhotoStorageProvider
  // stay valid for the whole test.
  std::map<Type, RecordingStore> stores_ = {
      {Type::googleDrive, RecordingStore(Type::googleDrive)},
      {Type::googlePhotos, RecordingStore(Type::googlePhotos)},
      {Type::oneDrive, RecordingStore(Type::oneDrive)},
      {Type::immich, RecordingStore(Type::immich)}};
  std::int64_t jobId_ = 0;
  std::string userId_;
};

// The steps build on each other: no choice, then the device's, then the organization's on top of
// it, then the organization's taken away again. Reordering them changes what each one proves.
TEST_F(JobAttachmentBackendTest, TheOrganizationsStoreWinsOverTheDevices) {
  auto& service = JobAttachmentService::instance();
  EXPECT_EQ(currentAfterLoad(), Type::googleDrive);  // nothing chosen anywhere

  wait(service.setPreferredProvider(Type::oneDrive));
  // The stored text is checked as well as the type, because a preference already saved on a device
  // must still be readable later.
  EXPECT_EQ(prefs_->getString(JobAttachmentService::kPreferredProviderKey), "onedrive");
  EXPECT_EQ(currentAfterLoad(), Type::oneDrive);

  // The device still says "onedrive" here, so getting Immich shows that the organization's choice
  // wins and not merely that it is read.
  sql("update public.organizations set photo_storage_provider = 'immich' where id = $1", {orgId_});
  EXPECT_EQ(currentAfterLoad(), Type::immich);
  wait(service.uploadJobPhoto(photo("a.jpg")));
  EXPECT_EQ(stores_.at(Type::immich).uploads.size(), 1u);
  EXPECT_TRUE(stores_.at(Type::oneDrive).uploads.empty());

  // The device's Apple choice is taken, and stores nothing.
  sql("update public.organizations set photo_storage_provider = null where id = $1", {orgId_});
  // The key is written directly, since Apple Photos is not among the types offered to users. The
  // upload then gives no address, and the row count stays at the 1 left by the Immich upload of
  // a.jpg.
  wait(prefs_->setString(JobAttachmentService::kPreferredProviderKey, "apple_photos"));
  EXPECT_EQ(currentAfterLoad(), Type::applePhotos);
  EXPECT_EQ(wait(service.uploadJobPhoto(photo("b.jpg"))), std::nullopt);
  EXPECT_EQ(
      sql("select count(*) as n from public.job_attachments where organization_id = $1", {orgId_})
          .at(0)
          .at("n"),
      "1");

  // A preference of another type is no failure: the default store.
  wait(prefs_->setBool(JobAttachmentService::kPreferredProviderKey, true));
  EXPECT_EQ(currentAfterLoad(), Type::googleDrive);
}

// photoStepsAfterContextLoaded runs twice, once for a Google store and once for OneDrive, and the
// restore counters show which sessions were touched. With Google Photos current, its counter is 1
// and Google Drive's stays 0: only the current store is restored, not both Google ones.
TEST_F(JobAttachmentBackendTest, SignInLoadsTheStoreAndRestoresAGoogleSession) {
  sql("update public.organizations set photo_storage_provider = 'google_photos' where id = $1",
      {orgId_});
  wait(photoStepsAfterContextLoaded());
  EXPECT_EQ(JobAttachmentService::instance().preferredProvider(), Type::googlePhotos);
  EXPECT_TRUE(OrgPhotoStorageService::instance().settings());
  EXPECT_EQ(stores_.at(Type::googlePhotos).restores, 1);
  EXPECT_EQ(stores_.at(Type::googleDrive).restores, 0);

  // An account store of the user's own is not signed in silently.
  sql("update public.organizations set photo_storage_provider = 'onedrive' where id = $1",
      {orgId_});
  // Drops the settings loaded for Google Photos, so that the second run reads the changed row.
  OrgPhotoStorageService::instance().clearCache();
  wait(photoStepsAfterContextLoaded());
  EXPECT_EQ(JobAttachmentService::instance().preferredProvider(), Type::oneDrive);
  EXPECT_EQ(stores_.at(Type::oneDrive).restores, 0);

  // This is called without wait and checked at once, so the settings must be cleared and the
  // sign-outs begun by the time it returns. Both Google stores are signed out although OneDrive is
  // current and Google Drive was never restored here: sign-out does not go by the current store.
  photoStepsAtSignOut();
  EXPECT_FALSE(OrgPhotoStorageService::instance().settings());
  EXPECT_EQ(stores_.at(Type::googleDrive).signOuts, 1);
  EXPECT_EQ(stores_.at(Type::googlePhotos).signOuts, 1);
  EXPECT_EQ(stores_.at(Type::oneDrive).signOuts, 0);
}

TEST_F(JobAttachmentBackendTest, UploadsContinueTheJobsNumbering) {
  auto& service = JobAttachmentService::instance();
  wait(service.setPreferredProvider(Type::googleDrive));
  auto& store = stores_.at(Type::googleDrive);
  // The gap is deliberate. Counting rows would give 3 + 1 = 4, and filling the gap would give 3,
  // but the rule is highest number plus one: 5 + 1 = 6, hence Roof_06 below.
  for (const char* name : {"Roof_01.jpg", "Roof_02.jpg", "Roof_05.jpg"})
    attachment(orgId_, jobId_, name);
  // Another job's and another organization's photos do not count.
  const auto otherJob = idOf(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-9', 'x') "
      "returning id",
      {orgId_});
  // Same prefix and a higher number, but on another job. If the lookup were not limited to the
  // job, the next photo would become Roof_41.
  attachment(orgId_, otherJob, "Roof_40.jpg");

  auto request = photo("IMG_9.PNG");
  request.jobStartDate = base::DateTime::local(2024, 3, 5);
  ASSERT_TRUE(wait(service.uploadJobPhoto(request)));
  ASSERT_EQ(store.uploads.size(), 1u);
  const PhotoUpload& sent = store.uploads.back();
  // The picked name gives nothing but its extension, in lower case: IMG_9.PNG becomes .png behind
  // the job's own prefix and number.
  EXPECT_EQ(sent.fileName, "Roof_06.png");
  EXPECT_EQ(sent.caption, std::nullopt);
  EXPECT_EQ(sent.organizationId, orgId_);  // filled with the current one
  EXPECT_EQ(sent.jobId, jobId_);

  // A job whose three photos are named under other titles: the first under its own is 4.
  const auto deckJob = idOf(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-2', 'Deck') "
      "returning id",
      {orgId_});
  // None of these names starts with "Deck_", so there is no highest number to continue. The
  // fallback is the number of rows plus one, 3 + 1 = 4.
  for (const char* name : {"Porch_01.jpg", "Porch_02.jpg", "IMG_1.jpg"})
    attachment(orgId_, deckJob, name);
  auto deck = photo("p.jpg", "Deck");
  deck.jobId = deckJob;
  wait(service.uploadJobPhoto(deck));
  EXPECT_EQ(store.uploads.back().fileName, "Deck_04.jpg");

  // A task's photos are numbered among the task's rows, and captioned with its title.
  auto task = photo("t.heic", "Roof");
  task.taskId = "task-1";
  task.taskTitle = "Flush tank";
  // The first upload finds no rows for task-1 and takes 01. The second finds the row the store has
  // just written and takes 02, although the job itself holds several more photos by then. The file
  // name pads the number to two digits, while the caption shows it plain, as "(2)".
  wait(service.uploadJobPhoto(task));
  wait(service.uploadJobPhoto(task));
  EXPECT_EQ(store.uploads.back().fileName, "Roof_Flush_tank_02.heic");
  EXPECT_EQ(store.uploads.back().caption, "Flush tank (2)");
  EXPECT_EQ(store.uploads.back().taskId, "task-1");
}

// The backend counts the numbers where the rows are; it must read names exactly as the app writes
// and reads them.
TEST_F(JobAttachmentBackendTest, TheBackendNumbersByTheAppsNamingRule) {
  // There is no expected number in the table. It is computed below with the app's own
  // highestSequence, so a new case needs just names and a prefix, and the test fails as soon as
  // app and backend read a name differently.
  struct Case {
    std::vector<std::optional<std::string>> names;
    std::string prefix;
  } cases[] = {
      {{"Roof_02.jpg", "roof_10.PNG", "Roof_7.jpg", "Roof_Tear_off_05.jpg", "  Roof_03.heic  "},
       "Roof"},
      {{"Roof_12345.jpg", "Roof_01", "Roof_02.", "Roof_03.tar.gz", "XRoof_09.jpg", ""}, "Roof"},
      {{"Roof_9999.jpg", std::nullopt, "Roof_0042.webp"}, "Roof"},
      {{"Roof_Tear_off_05.jpg", "Roof_Tear_off_11.png", "Roof_12.jpg"}, "Roof_Tear_off"},
      {{"JOB-1_03.jpg", "job-1_04.JPG", "JOB-1_ 05.jpg"}, "JOB-1"},
      {{std::nullopt, std::nullopt}, "photo"},
      {{}, "photo"},
  };
  auto& service = JobAttachmentService::instance();
  for (const auto& c : cases) {
    // Each case gets a job of its own, with a random job id, so the rows of one case are not
    // counted in the next.
    const auto job = idOf(
        "insert into public.jobs (organization_id, job_id, title) "
        "values ($1, 'N-' || gen_random_uuid(), 'n') returning id",
        {orgId_});
    std::vector<std::string> names;
    for (const auto& name : c.names) {
      // A row without a name still counts as a row. It goes into the app's list as an empty
      // string, so that names.size() matches the number of rows in the backend.
      names.push_back(name.value_or(""));
      if (name) {
        attachment(orgId_, job, *name);
      } else {
        // The attachment helper always binds a name, so a null file_name has to come from leaving
        // the column out.
        sql("insert into public.job_attachments (organization_id, job_id) values ($1, $2)",
            {orgId_, std::to_string(job)});
      }
    }
    const int highest = JobPhotoPath::highestSequence(names, c.prefix);
    // The same two steps the backend must follow: continue from the highest number, or use the row
    // count when no name carries one. With no rows at all this gives 0 + 1 = 1.
    const int want = highest >= 1 ? highest + 1 : static_cast<int>(names.size()) + 1;
    // The task title is what fileNamePrefix adds after the job title: here the whole prefix.
    EXPECT_EQ(wait(service._nextSequenceFor(job, "", std::nullopt, c.prefix)), want) << c.prefix;
  }
}

TEST_F(JobAttachmentBackendTest, InspectionPhotosAreNumberedAmongTheInspections) {
  auto& service = JobAttachmentService::instance();
  wait(service.setPreferredProvider(Type::oneDrive));
  // The prefix for this folder is "Line_3_inspection", so the first name makes the next number 3
  // and the Deck name adds nothing.
  for (const char* name : {"Line_3_inspection_02.jpg", "Deck_01.jpg"})
    sql("insert into public.job_attachments (organization_id, quality_inspection_id, file_name) "
        "values ($1, 7, $2)",
        {orgId_, name});
  const JobPhotoFolderInfo folder{.clientFolderName = "Smith",
                                  .jobCode = "QA-1",
                                  .folderTitle = "Line 3",
                                  .folderDate = base::DateTime::local(2026, 12, 1)};
  ASSERT_TRUE(wait(service.uploadInspectionPhoto("QA Final", "jpeg", "scan.PNG", folder, 7)));
  auto& store = stores_.at(Type::oneDrive);
  ASSERT_EQ(store.uploads.size(), 1u);
  const PhotoUpload& sent = store.uploads[0];
  EXPECT_EQ(sent.fileName, "Line_3_inspection_03.png");
  EXPECT_EQ(sent.caption, "QA Final");
  EXPECT_EQ(sent.qualityInspectionId, 7);
  // An inspection photo hangs on the inspection alone. The job stays unset, so the photo does not
  // turn up among a job's attachments or in its numbering.
  EXPECT_EQ(sent.jobId, std::nullopt);
  EXPECT_EQ(sent.mimeType, "image/jpeg");
  EXPECT_EQ(sent.organizationId, orgId_);
  // The call takes no user, so the service has to supply the signed-in one.
  EXPECT_EQ(sent.userId, userId_);
  // The row count does not number inspections: another inspection with only other names starts
  // at 1.
  sql("insert into public.job_attachments (organization_id, quality_inspection_id, file_name) "
      "values ($1, 8, 'Deck_01.jpg')",
      {orgId_});
  // One row exists for inspection 8, under another prefix. The fallback used for jobs would give 1
  // + 1 = 2; inspections start at 01 instead.
  wait(service.uploadInspectionPhoto(std::nullopt, "jpeg", "scan.jpg", folder, 8));
  EXPECT_EQ(store.uploads.back().fileName, "Line_3_inspection_01.jpg");
  EXPECT_EQ(wait(service.getAttachmentsForInspection(7)).size(), 3u);  // the store wrote one
}

TEST_F(JobAttachmentBackendTest, AGroupWithoutPhotoRightsCannotAddPhotos) {
  auto& service = JobAttachmentService::instance();
  wait(service.setPreferredProvider(Type::googleDrive));
  // Gives the refusal's text, or an empty string when the call went through. Other exception types
  // escape and fail the test. The future is made before the try is entered, so the refusal must
  // travel inside it and not be thrown by the call itself.
  auto refusal = [](auto future) -> std::string {
    try {
      wait(future);
    } catch (const PhotoStateError& e) {
      return e.what();
    }
    return "";
  };
  PermissionGroup viewer{.organizationId = orgId_,
                         .levels = {{AppArea::jobPhotos, AreaAccessLevel::view}}};
  PermissionGroupService::instance().setGroups({viewer}, viewer);
  const JobPhotoFolderInfo folder{.clientFolderName = "Smith",
                                  .jobCode = "QA-1",
                                  .folderTitle = "Line 3",
                                  .folderDate = base::DateTime::local(2026, 12, 1)};
  // The sentences are spelled out here and not taken from the service's constants, so a change of
  // wording shows up as a failure.
  EXPECT_EQ(refusal(service.uploadJobPhoto(photo("a.jpg"))),
            "Your permission group cannot add job photos. Ask an admin.");
  EXPECT_EQ(refusal(service.uploadInspectionPhoto(std::nullopt, "b", "b.jpg", folder, 7)),
            "Your permission group cannot add inspection photos. Ask an admin.");
  // A refusal has to come before the store is called; afterwards a file would already have been
  // kept.
  EXPECT_TRUE(stores_.at(Type::googleDrive).uploads.empty());

  // Any access to inventory work is enough for inspection photos.
  PermissionGroup inventory = viewer;
  // Job photos stay at view level, so the inventory level is the one difference from the refused
  // call above.
  inventory.levels[AppArea::inventoryOps] = AreaAccessLevel::view;
  PermissionGroupService::instance().setGroups({inventory}, inventory);
  EXPECT_EQ(refusal(service.uploadInspectionPhoto(std::nullopt, "b", "b.jpg", folder, 7)), "");
  EXPECT_EQ(stores_.at(Type::googleDrive).uploads.size(), 1u);
  // The groups sit in a singleton. Left in place, they would make later tests run with this
  // group's limits.
  PermissionGroupService::instance().clear();
}

TEST_F(JobAttachmentBackendTest, ABeforePhotoIsTaggedInUtc) {
  // In a zone far from UTC, a local time written without its zone would be hours off.
  const char* oldTz = std::getenv("TZ");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedTz = oldTz ? oldTz : "";
  // This zone is 14 hours ahead of UTC, so a time sent without its zone would miss the 120-second
  // window below by far. tzset makes the C library take up the new value.
  setenv("TZ", "Pacific/Kiritimati", 1);
  tzset();
  auto& service = JobAttachmentService::instance();
  wait(service.setPreferredProvider(Type::googlePhotos));
  auto before = photo("b.jpg");
  before.stage = JobPhotoStage::before;
  const auto url = wait(service.uploadJobPhoto(before));
  ASSERT_TRUE(url);
  const auto general = wait(service.uploadJobPhoto(photo("g.jpg")));
  // A variable that was unset must be unset again. An empty TZ is not the same: it stands for UTC,
  // not for the system's own zone.
  if (oldTz)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  // Ordering by id gives the rows in upload order. The comparison of times is left to the
  // database, so the test does not have to parse them.
  auto rows =
      sql("select file_url, photo_stage, captured_at is null as no_capture, "
          "abs(extract(epoch from now() - captured_at)) < 120 as captured_now, "
          "abs(extract(epoch from now() - uploaded_at)) < 120 as uploaded_now "
          "from public.job_attachments where job_id = $1 order by id",
          {std::to_string(jobId_)});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["file_url"], *url);
  EXPECT_EQ(rows[0]["photo_stage"], "before");
  EXPECT_EQ(rows[0]["captured_now"], "t");
  EXPECT_EQ(rows[0]["uploaded_now"], "t");
  EXPECT_EQ(rows[1]["file_url"], *general);
  // A general photo is not tagged: it gets neither a stage nor a capture time. Its captured_now
  // would be null, which is why no_capture is checked instead.
  EXPECT_TRUE(rows[1]["photo_stage"].is_null());
  EXPECT_EQ(rows[1]["no_capture"], "t");
  EXPECT_EQ(rows[1]["uploaded_now"], "t");
}

TEST_F(JobAttachmentBackendTest, ListsPageNewestFirst) {
  // now() is the same throughout one statement, so row g lies exactly g minutes back and no two
  // times tie. Roof_1 is the newest and Roof_1205 the oldest, so the checks of both ends cover the
  // order across pages.
  sql("insert into public.job_attachments (organization_id, job_id, file_name, uploaded_at) "
      "select $1, $2, 'Roof_' || g || '.jpg', now() - g * interval '1 minute' "
      "from generate_series(1, 1205) g",
      {orgId_, std::to_string(jobId_)});
  const auto rows = wait(JobAttachmentService::instance().getAttachmentsForJob(jobId_));
  ASSERT_EQ(rows.size(), 1205u);  // past the server's row cap
  EXPECT_EQ(rowText(rows.front(), "file_name"), "Roof_1.jpg");
  EXPECT_EQ(rowText(rows.back(), "file_name"), "Roof_1205.jpg");
}

TEST_F(JobAttachmentBackendTest, AnotherOrganizationsRowsAreNeverListedOrChanged) {
  // The user belongs to both, so only the service's own scope keeps the other one out.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1, $2, 'owner')",
      {otherOrgId_, userId_});
  const auto theirJob = idOf(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'T-1', 'Theirs') "
      "returning id",
      {otherOrgId_});
  const auto theirs = attachment(otherOrgId_, theirJob, "Theirs_01.jpg");
  const auto ours = attachment(orgId_, jobId_, "Roof_01.jpg");
  auto& service = JobAttachmentService::instance();

  EXPECT_TRUE(wait(service.getAttachmentsForJob(theirJob)).empty());
  // These calls must neither throw nor change anything: with the organization in the filter, they
  // simply match no row.
  wait(service.updateCaption(theirs, "mine now"));
  wait(service.setCustomerVisible(theirs, true));
  // The row handed in looks complete, with a store and a file id. It must not be enough to reach
  // the store, because no such row is found in the current organization.
  wait(service.deleteAttachment(supabase::Row::fromJson(
      {{"id", theirs}, {"storage_provider", "google_drive"}, {"external_file_id", "x"}})));
  const auto row = rowById(theirs);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_TRUE(stores_.at(Type::googleDrive).deleted.empty());  // their file stays too
  EXPECT_EQ(row[0]["caption"], "old");
  EXPECT_EQ(row[0]["visible_to_customer"], "f");

  // The same calls do reach the current organization's row.
  wait(service.updateCaption(ours, "   "));
  wait(service.setCustomerVisible(ours, true));
  EXPECT_TRUE(rowById(ours)[0]["caption"].is_null());  // blanks clear it
  EXPECT_EQ(rowById(ours)[0]["visible_to_customer"], "t");
  wait(service.updateCaption(ours, "  Ridge  "));
  EXPECT_EQ(rowById(ours)[0]["caption"], "Ridge");

  // Not even an owner of both moves a photo to the other organization.
  EXPECT_ANY_THROW(wait(SupaLoom::client()
                            ->from("job_attachments")
                            .update({{"organization_id", otherOrgId_}, {"job_id", theirJob}})
                            .eq("id", ours)
                            .execute()));
  // The refused update named their job along with their organization, so the row would have been
  // consistent in itself. It is the move between organizations that is turned down.
  EXPECT_EQ(rowById(ours)[0]["organization_id"], orgId_);
}

TEST_F(JobAttachmentBackendTest, DeleteRemovesTheFileTheBackendsRowNamesThenTheRow) {
  auto& service = JobAttachmentService::instance();
  const auto drive = attachment(orgId_, jobId_, "Roof_01.jpg");
  // The caller's copy names another file and store; the backend's row decides.
  wait(service.deleteAttachment(supabase::Row::fromJson(
      {{"id", drive}, {"storage_provider", "onedrive"}, {"external_file_id", "root"}})));
  EXPECT_EQ(stores_.at(Type::googleDrive).deleted, std::vector<std::string>{"f-Roof_01.jpg"});
  // The folder is taken from the backend's row too; the caller's copy did not name one.
  EXPECT_EQ(stores_.at(Type::googleDrive).deletedFrom, std::vector<std::string>{"folder-1"});
  EXPECT_TRUE(stores_.at(Type::oneDrive).deleted.empty());
  EXPECT_TRUE(rowById(drive).empty());

  // Only the two folder stores' exact keys reach a store; Google Photos keeps its files, and a key
  // the app does not know is no Drive file. The row goes in every case.
  for (const char* key : {"google_photos", "", "Google_Drive", "google_drive ", "dropbox"}) {
    SCOPED_TRACE(key);
    const auto id = attachment(orgId_, jobId_, "Roof_02.jpg");
    // nullif turns the empty key into null, so that round covers a row with no store recorded. The
    // keys with capitals or a trailing blank show that the match is exact.
    sql("update public.job_attachments set storage_provider = nullif($1, '') where id = $2",
        {key, std::to_string(id)});
    wait(service.deleteAttachment(supabase::Row::fromJson({{"id", id}})));
    EXPECT_TRUE(rowById(id).empty());
  }
  // The 1 is the deletion of Roof_01 from before the loop, so none of the five keys led to a Drive
  // call.
  EXPECT_EQ(stores_.at(Type::googleDrive).deleted.size(), 1u);
  EXPECT_TRUE(stores_.at(Type::googlePhotos).deleted.empty());

  const auto one = attachment(orgId_, jobId_, "Roof_03.jpg");
  sql("update public.job_attachments set storage_provider = 'onedrive' where id = $1",
      {std::to_string(one)});
  wait(service.deleteAttachment(supabase::Row::fromJson({{"id", one}})));
  EXPECT_EQ(stores_.at(Type::oneDrive).deleted, std::vector<std::string>{"f-Roof_03.jpg"});
}

TEST_F(JobAttachmentBackendTest, TheBackendRefusesOrganizingToAMemberWithoutTheRight) {
  const auto id = attachment(orgId_, jobId_, "Roof_01.jpg");
  const std::string email = supabase::testing::uniqueEmail("photo-member");
  // Signing up also switches the client to the new user. From here on the client's requests carry
  // the member's rights, while userId_ still names the first user.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string member = SupaLoom::client()->auth().currentUser()->id;
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "values ($1, $2, 'member')",
      {orgId_, member});
  // The app believes the member may organize; the backend decides.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = orgId_, .role = "admin"});
  auto& service = JobAttachmentService::instance();
  EXPECT_ANY_THROW(wait(service.updateCaption(id, "new")));
  EXPECT_ANY_THROW(wait(service.setCustomerVisible(id, true)));
  // The app's own check passes here, so the refusal comes from asking the backend. That must
  // happen before the store is called: a file deleted first would be lost while its row stayed.
  try {
    wait(
        service.deleteAttachment(supabase::Row::fromJson({{"id", id},
                                                          {"storage_provider", "google_drive"},
                                                          {"external_file_id", "f-Roof_01.jpg"}})));
    ADD_FAILURE() << "no refusal";
  } catch (const PhotoStateError& e) {
    EXPECT_STREQ(e.what(), "Your permission group cannot organize job photos. Ask an admin.");
  }
  EXPECT_TRUE(stores_.at(Type::googleDrive).deleted.empty());  // the file is still there
  auto row = rowById(id);
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0]["caption"], "old");
  EXPECT_EQ(row[0]["visible_to_customer"], "f");
  // Tagging the stage of a photo of one's own is not organizing it; nothing else of any row moves
  // for the member, least of all what an organizer's delete would remove in the store.
  const auto own = attachment(orgId_, jobId_, "Roof_02.jpg");
  // The helper leaves user_id empty, so ownership is set here. The row id keeps none and serves as
  // someone else's photo.
  sql("update public.job_attachments set user_id = $1 where id = $2",
      {member, std::to_string(own)});
  // Goes to the table directly, past the service's checks, so that the backend's rules alone are
  // tested. It returns the query unsent; the caller adds execute().
  auto change = [&](std::int64_t row, base::Json values) {
    return SupaLoom::client()->from("job_attachments").update(std::move(values)).eq("id", row);
  };
  EXPECT_NO_THROW(wait(
      change(own, {{"photo_stage", "after"}, {"captured_at", "2026-12-01T10:00:00Z"}}).execute()));
  EXPECT_EQ(rowById(own)[0]["photo_stage"], "after");
  const auto otherJob = idOf(
      "insert into public.jobs (organization_id, job_id, title) values ($1, 'J-5', 'x') "
      "returning id",
      {orgId_});
  // Each entry must be refused as a whole. The last one pairs a column the member may change with
  // one he may not, and must not go through in part.
  const struct {
    std::int64_t row;
    base::Json values;
  } refused[] = {
      {id, {{"photo_stage", "after"}}},  // someone else's photo
      {own, {{"external_file_id", "the-company-root-folder"}}},
      {own, {{"storage_provider", "onedrive"}}},
      {own, {{"file_url", "https://elsewhere.test/x"}}},
      {own, {{"drive_folder_id", "root"}}},
      {own, {{"job_id", otherJob}}},
      {own, {{"user_id", nullptr}}},
      {own, {{"photo_stage", "before"}, {"file_name", "Other_01.jpg"}}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.values.dump());
    EXPECT_ANY_THROW(wait(change(c.row, c.values).execute()));
  }
  EXPECT_TRUE(rowById(id)[0]["photo_stage"].is_null());
  // Still the value from the permitted update, so the mixed change did not leave its "before"
  // behind.
  EXPECT_EQ(rowById(own)[0]["photo_stage"], "after");
  for (const auto row : {id, own}) {
    const auto kept = rowById(row);
    // The file id was built from the name at insert, so this one comparison notices a change to
    // either of them.
    EXPECT_EQ(kept[0]["external_file_id"], "f-" + kept[0]["file_name"].get<std::string>());
    EXPECT_EQ(kept[0]["storage_provider"], "google_drive");
    EXPECT_EQ(kept[0]["job_id"], std::to_string(jobId_));
  }
  EXPECT_EQ(rowById(own)[0]["user_id"], member);
  // Nor does a member add a photo in someone else's name.
  EXPECT_ANY_THROW(wait(SupaLoom::client()
                            ->from("job_attachments")
                            .insert({{"organization_id", orgId_},
                                     {"job_id", jobId_},
                                     {"user_id", userId_}})
                            .execute()));

  // A group with the switch gives the right.
  const auto group =
      sql("insert into public.permission_groups (organization_id, name, capabilities) "
          "values ($1, 'Photos', '{\"organize_job_photos\": true}') returning id",
          {orgId_})[0]["id"]
          .get<std::string>();
  // The member's session and the app's context stay as they were. The update that was refused
  // above now passes because of the group alone.
  sql("update public.organization_members set permission_group_id = $1 "
      "where organization_id = $2 and user_id = $3",
      {group, orgId_, member});
  wait(service.updateCaption(id, "new"));
  EXPECT_EQ(rowById(id)[0]["caption"], "new");

  // Without the context's claim the app refuses first, with the sentence screens show.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = orgId_, .role = "member"});
  try {
    // The group would still let the backend accept this, so the refusal can come from nowhere but
    // the app's check of the context.
    wait(service.updateCaption(id, "again"));
    ADD_FAILURE() << "no refusal";
  } catch (const PhotoStateError& e) {
    EXPECT_STREQ(e.what(), "Your permission group cannot organize job photos. Ask an admin.");
  }
}

}  // namespace
}  // namespace app
