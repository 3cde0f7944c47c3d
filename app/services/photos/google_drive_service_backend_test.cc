/*
 * These tests drive the Drive photo store through its public calls and then look at both ends of
 * the work: the files and permissions held by a fake Drive, and the attachment rows written to the
 * backend. Each test starts connected, because the fixture signs in first; tests about a lost
 * session sign out themselves. Settings come from the fixture's `settings` and `settingsFail`,
 * except in the test that puts the real reader back. Refusals are checked by what did not happen:
 * no row, no file gone, no permission added, no window opened.
 */
#include "app/services/photos/google_drive_service.h"

#include <gtest/gtest.h>

#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/testing/google_store_test.h"

namespace app {
namespace {

using supabase::testing::wait;

using http::testing::FakeGoogleDrive;

class GoogleDriveServiceTest : public testing::GoogleStoreTest {
 protected:
  // A skip in the base set-up does not end this override, so without the check the sign-in would
  // run on a fixture that was not built. A failed sign-in is a fatal failure in SetUp, and the
  // test body is then not run.
  void SetUp() override {
    GoogleStoreTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(wait(drive().authenticate()));
  }
  // Uses EXPECT because the ASSERT macros need a function returning void. With no match it gives
  // null, so callers assert the result before they follow it; with two matches the test has
  // already failed, although the first is returned.
  const FakeGoogleDrive::File* only(const std::string& parent, const std::string& name) {
    auto found = drive_->childrenNamed(parent, name);
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? nullptr : found[0];
  }
};

// Walks down from "root" one folder at a time, so a photo filed under the right name but the wrong
// parent is caught. The row is then held against the stored file: same id, same folder, and the
// address that the call returned.
TEST_F(GoogleDriveServiceTest, AnUploadFilesThePhotoUnderBaltruneClientAndJobAndRecordsIt) {
  auto url = wait(drive().uploadJobPhoto(upload()));
  ASSERT_TRUE(url);
  auto* root = only("root", "Baltrune");
  ASSERT_TRUE(root);
  auto* client = only(root->id, "Smith & Sons");
  ASSERT_TRUE(client);
  auto* job = only(client->id, "JOB-7_Roof_2024-03-05");
  ASSERT_TRUE(job);
  EXPECT_EQ(drive().rootFolderId(), root->id);

  auto all = rows();
  ASSERT_EQ(all.size(), 1u);
  const auto& row = all[0];
  const auto& file = drive_->files.at(row["external_file_id"].get<std::string>());
  EXPECT_EQ(file.parents, std::vector<std::string>{job->id});
  EXPECT_EQ(file.name, "Roof_01.jpg");
  EXPECT_EQ(file.mimeType, "image/jpeg");
  EXPECT_EQ(file.bytes, upload().fileBytes);
  EXPECT_EQ(row["storage_provider"], "google_drive");
  EXPECT_EQ(row["folder_path"], "Baltrune/Smith & Sons/JOB-7_Roof_2024-03-05");
  EXPECT_EQ(row["drive_folder_id"], job->id);
  EXPECT_EQ(row["file_name"], "Roof_01.jpg");
  EXPECT_EQ(row["caption"], "East side");
  EXPECT_EQ(row["job_id"], std::to_string(jobId_));
  EXPECT_EQ(row["file_url"], *url);

  // The next photo of the job finds the folders again.
  ASSERT_TRUE(wait(drive().uploadJobPhoto(upload("Roof_02.jpg"))));
  // Had the second upload made a new client folder and job folder, the count would be 3 + 1 + 2 +
  // 1 = 7.
  EXPECT_EQ(drive_->files.size(), 5u);  // three folders, two photos
}

// A folder name is user text inside a quoted query, so a backslash and a quote must each gain a
// backslash. Otherwise the text could close the quotes and add a condition of its own, and photos
// would land in another client's folder.
TEST_F(GoogleDriveServiceTest, FolderNamesReachDriveQuotedAndMakeOneFolderOfThatExactName) {
  // Another folder of the same parent that a rewritten query would pick instead.
  drive_->add({.name = "decoy", .mimeType = FakeGoogleDrive::kFolderType, .parents = {"p\\'1"}});
  struct Case {
    std::string name;
    std::string quoted;
  };
  // The last case shows why escaping the quote alone is not enough: x\' would become x\\', where
  // the two backslashes read as one literal backslash and the quote closes the name. In the
  // second, an undoubled backslash at the end would escape the closing quote.
  const std::vector<Case> cases = {
      {"O'Brien", "name = 'O\\'Brien'"},
      {"Smith\\", "name = 'Smith\\\\'"},
      {"x' or name contains '", "name = 'x\\' or name contains \\''"},
      {"x\\' or name contains \\'", "name = 'x\\\\\\' or name contains \\\\\\''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = wait(drive().findOrCreateFolder(c.name, "p\\'1"));
    // `rfind(..., 0) == 0` means "starts with". The parent goes through the same quoting: p\'1 has
    // to arrive as p\\\'1.
    EXPECT_EQ(drive_->queries.back().rfind(c.quoted + " and 'p\\\\\\'1' in parents", 0), 0u)
        << drive_->queries.back();
    // The second call must find what the first one made. Equal ids and a single child of that
    // exact name together show that nothing was created twice.
    const std::string again = wait(drive().findOrCreateFolder(c.name, "p\\'1"));
    EXPECT_EQ(again, first);
    auto* made = only("p\\'1", c.name);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->id, first);
  }
}

TEST_F(GoogleDriveServiceTest, ASavedRootIsUsedAsItIsAndThePathStillStartsWithBaltrune) {
  const std::string saved = drive_->add(
      {.name = "Company photos", .mimeType = FakeGoogleDrive::kFolderType, .parents = {"root"}});
  // The spaces around the id must be trimmed before use; the later checks compare with the bare
  // id.
  settings = DriveOrgSettings{.rootFolderId = "  " + saved + " ", .linkSharing = true};
  ASSERT_TRUE(wait(drive().uploadJobPhoto(upload())));
  // No lookup of the default folder may be sent at all, since finding or creating it would leave a
  // stray folder beside the saved root. The recorded path keeps its fixed first word even though
  // the real folder is called "Company photos".
  for (const auto& q : drive_->queries) EXPECT_EQ(q.find("'Baltrune'"), std::string::npos) << q;
  EXPECT_TRUE(drive_->childrenNamed("root", "Baltrune").empty());
  EXPECT_TRUE(only(saved, "Smith & Sons"));
  EXPECT_EQ(drive().rootFolderId(), saved);
  EXPECT_EQ(rows()[0]["folder_path"], "Baltrune/Smith & Sons/JOB-7_Roof_2024-03-05");
  EXPECT_EQ(wait(drive().ensureRootFolder()), saved);
}

TEST_F(GoogleDriveServiceTest,
       APhotoIsSharedByLinkOnlyWhileTheOrganizationSharesAndItsSettingsRead) {
  struct Case {
    const char* name;
    std::optional<DriveOrgSettings> settings;
    bool fail;
    bool shared;
  };
  // The last two cases differ in kind. Without a row the default applies and the photo is shared;
  // after a failed read the held value says true, yet the photo stays private, because nobody can
  // tell whether sharing has since been turned off.
  const std::vector<Case> cases = {
      {"sharing on", DriveOrgSettings{.linkSharing = true}, false, true},
      {"sharing off", DriveOrgSettings{.linkSharing = false}, false, false},
      {"no organization row", std::nullopt, false, true},
      {"settings unreadable", DriveOrgSettings{.linkSharing = true}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings = c.settings;
    settingsFail = c.fail;
    // The cases share one job, so rows pile up and each case is measured against the count before
    // it. The newest row is taken to be the last.
    const auto before = rows().size();
    ASSERT_TRUE(wait(drive().uploadJobPhoto(upload())));
    auto all = rows();
    ASSERT_EQ(all.size(), before + 1);  // the photo is stored either way
    const auto& perms =
        drive_->files.at(all.back()["external_file_id"].get<std::string>()).permissions;
    if (c.shared) {
      ASSERT_EQ(perms.size(), 1u);
      EXPECT_EQ(perms[0].type, "anyone");
      EXPECT_EQ(perms[0].role, "reader");
      EXPECT_FALSE(perms[0].notified);
    } else {
      EXPECT_TRUE(perms.empty());
    }
  }
  EXPECT_TRUE(consoleHas("GoogleDriveService: organization photo settings unreadable"));

  // A refused permission does not fail the upload.
  settingsFail = false;
  // Sharing has to be on and readable here, or no permission would be requested and the refusal
  // would never be met.
  settings = DriveOrgSettings{.linkSharing = true};
  drive_->refusePermissions = true;
  EXPECT_TRUE(wait(drive().uploadJobPhoto(upload())));
  EXPECT_TRUE(consoleHas("GoogleDriveService link share error: "));
}

// Follows the order in which a link is chosen: the thumbnail with its ending size raised to s1000,
// then the content link, then the public address built from the id.
TEST_F(GoogleDriveServiceTest, DisplayLinksAskForTheLargeThumbnail) {
  auto url = wait(drive().uploadJobPhoto(upload()));
  ASSERT_TRUE(url);
  const std::string id = rows()[0]["external_file_id"];
  EXPECT_EQ(*url, "https://lh3.drive.example/thumb/" + id + "=s1000");
  EXPECT_EQ(wait(drive().resolveDisplayUrl(id)), *url);

  auto& file = drive_->files.at(id);
  file.thumbnailLink = "https://lh3.drive.example/s220/pic";  // no size at its end
  EXPECT_EQ(wait(drive().resolveDisplayUrl(id)), "https://lh3.drive.example/s220/pic");
  // A thumbnail link of spaces counts as absent, which lets the content link take over, itself
  // trimmed.
  file.thumbnailLink = "  ";
  file.webContentLink = " https://drive.example/content/" + id + " ";
  EXPECT_EQ(wait(drive().resolveDisplayUrl(id)), "https://drive.example/content/" + id);
  EXPECT_EQ(wait(drive().resolveDisplayUrl("")), std::nullopt);

  wait(drive().signOut());  // no account on the device: the public thumbnail address
  EXPECT_EQ(wait(drive().resolveDisplayUrl("a&b")),
            "https://drive.example/thumbnail?id=a%26b&sz=w1000");
}

// A slash becomes %2F and a question mark %3F, so an id stays one path segment or one parameter
// value. The dots are left alone, which is harmless once the slashes around them are encoded.
TEST_F(GoogleDriveServiceTest, WebLinksEncodeTheirIds) {
  EXPECT_EQ(GoogleDriveService::folderUrl("1/../x?y"),
            "https://drive.example/drive/folders/1%2F..%2Fx%3Fy");
  EXPECT_EQ(GoogleDriveService::viewerUrl("a b"), "https://drive.example/uc?id=a%20b&export=view");
  EXPECT_EQ(GoogleDriveService::thumbnailUrl("id1"),
            "https://drive.example/thumbnail?id=id1&sz=w1000");
}

TEST_F(GoogleDriveServiceTest, DeleteRemovesOnlyAPhotoInTheFolderItsRowNames) {
  ASSERT_TRUE(wait(drive().uploadJobPhoto(upload())));
  const std::string id = rows()[0]["external_file_id"];
  const std::string folder = rows()[0]["drive_folder_id"];
  const std::string root = *drive().rootFolderId();
  const std::string elsewhere =
      drive_->add({.name = "ledger.pdf", .mimeType = "application/pdf", .parents = {root}});
  // What a planted row could name: the company folder itself, a file of another folder, or an id
  // that a path would resolve to another file's.
  const struct {
    std::string id, folder;
  } refused[] = {
      {root, "root"},         {root, ""}, {folder, *drive_->files.at(folder).parents.begin()},
      {elsewhere, folder},    {id, root}, {id, ""},
      {"x/../" + id, folder},
  };
  // Two of the pairs name a folder with its true parent, so a parent check alone would let them
  // through; they must fail because the target is a folder. The pair of photo and root fails
  // because the root is two levels above the photo, not its direct parent.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.id + " in " + c.folder);
    EXPECT_FALSE(wait(drive().deleteFile(c.id, c.folder)));
  }
  EXPECT_EQ(drive_->files.size(), 5u);  // three folders, the photo and the ledger
  // The same photo id was refused three times above, so this success shows that the folder given
  // with it is what decides.
  EXPECT_TRUE(wait(drive().deleteFile(id, folder)));
  EXPECT_FALSE(drive_->files.count(id));
  EXPECT_FALSE(wait(drive().deleteFile(id, folder)));  // gone already
  EXPECT_TRUE(consoleHas("GoogleDriveService.deleteFile error: refused to delete a folder"));
}

TEST_F(GoogleDriveServiceTest, DownloadGivesTheBytes) {
  ASSERT_TRUE(wait(drive().uploadJobPhoto(upload())));
  const std::string id = rows()[0]["external_file_id"];
  EXPECT_EQ(wait(drive().downloadFileBytes(id, false)), upload().fileBytes);
  EXPECT_EQ(wait(drive().downloadFileBytes("missing", false)), std::nullopt);
}

// Each fault is set alone, so either one must be enough to stop the row. A row without a usable id
// could never be resolved or deleted later.
TEST_F(GoogleDriveServiceTest, AnAnswerWithoutAnIdOrNotJsonRecordsNothing) {
  drive_->omitUploadId = true;
  EXPECT_EQ(wait(drive().uploadJobPhoto(upload())), std::nullopt);
  drive_->omitUploadId = false;
  drive_->uploadAnswer = "<html>upload received</html>";
  EXPECT_EQ(wait(drive().uploadJobPhoto(upload())), std::nullopt);
  EXPECT_TRUE(rows().empty());
}

TEST_F(GoogleDriveServiceTest, TheOrganizationsOwnSettingsDecideTheLinkPermission) {
  drive().setSettingsReader({});  // read through the organization's settings service
  // The cache is cleared each time because the SQL below changes the row behind the settings
  // service, which could otherwise answer with the earlier value. False turns sharing off; null
  // falls back to the default, which is on.
  const auto sharedAfterUpload = [this] {
    OrgPhotoStorageService::instance().clearCache();
    EXPECT_TRUE(wait(drive().uploadJobPhoto(upload())));
    return !drive_->files.at(rows().back()["external_file_id"].get<std::string>())
                .permissions.empty();
  };
  supabase::testing::sql(backend_,
                         "update public.organizations set google_drive_link_sharing = false "
                         "where id = $1::uuid",
                         {org_});
  EXPECT_FALSE(sharedAfterUpload());
  supabase::testing::sql(backend_,
                         "update public.organizations set google_drive_link_sharing = null "
                         "where id = $1::uuid",
                         {org_});
  EXPECT_TRUE(sharedAfterUpload());
}

TEST_F(GoogleDriveServiceTest, DeletingAnAttachmentRemovesTheFileThenTheRow) {
  JobPhotoUploadRequest request{.clientName = "Smith & Sons",
                                .fileBytes = "bytes",
                                .fileName = "IMG_1.jpg",
                                .jobCode = "JOB-7",
                                .jobId = jobId_,
                                .jobTitle = "Roof",
                                .provider = PhotoStorageProviderType::googleDrive,
                                .userId = userId_};
  ASSERT_TRUE(wait(JobAttachmentService::instance().uploadJobPhoto(request)));
  auto listed = wait(JobAttachmentService::instance().getAttachmentsForJob(jobId_));
  ASSERT_EQ(listed.size(), 1u);
  const std::string fileId = rows()[0]["external_file_id"];
  bool rowWasThere = false;
  // Runs while the fake handles the delete, the one moment when the order can be seen. If the row
  // went first and the file delete then failed, the file would remain with no row naming it.
  drive_->onDelete = [&](const std::string& id) {
    if (id == fileId) rowWasThere = rows().size() == 1;
  };
  wait(JobAttachmentService::instance().deleteAttachment(listed[0]));
  EXPECT_TRUE(rowWasThere);
  EXPECT_FALSE(drive_->files.count(fileId));
  EXPECT_TRUE(rows().empty());
}

TEST_F(GoogleDriveServiceTest, SharingTheRootSkipsTheOwnerAndNonAddresses) {
  auto root = wait(drive().ensureRootFolder());
  ASSERT_TRUE(root);
  // Four entries give two shares: the first is the signed-in owner once trimmed and lower-cased,
  // and the second is no address. Ann's arrives in lower case as well.
  const int shared = wait(drive().shareRootWithEmails(
      {" Tech@Example.com ", "555-0100", "Ann@Example.com", "bob@example.com"}, *root));
  EXPECT_EQ(shared, 2);
  const auto& perms = drive_->files.at(*root).permissions;
  ASSERT_EQ(perms.size(), 2u);
  EXPECT_EQ(perms[0].emailAddress, "ann@example.com");
  EXPECT_EQ(perms[0].role, "writer");
  EXPECT_TRUE(perms[0].notified);

  wait(drive().setRootLinkSharing(false, *root));  // never shared by link: logged, no error
  EXPECT_TRUE(consoleHas("GoogleDriveService.setRootLinkSharing delete: "));
  wait(drive().setRootLinkSharing(true, *root));
  EXPECT_EQ(drive_->files.at(*root).permissions.back().type, "anyone");
  // Turning the link off removes only the "anyone" permission: the count goes from 2 to 3 and back
  // to 2, so the people invited by address keep their access.
  wait(drive().setRootLinkSharing(false, *root));
  EXPECT_EQ(drive_->files.at(*root).permissions.size(), 2u);
}

TEST_F(GoogleDriveServiceTest, WithoutAConnectionNothingIsStored) {
  wait(drive().signOut());
  google_->oauth.refuseConsent = true;  // the person cancels the sign-in that upload asks for
  EXPECT_EQ(wait(drive().uploadJobPhoto(upload())), std::nullopt);
  EXPECT_FALSE(wait(drive().deleteFile("any", "folder")));
  EXPECT_TRUE(rows().empty());

  AppConfig::overrideGoogleWebClientId("YOUR_CLIENT_ID.apps.googleusercontent.com");
  EXPECT_TRUE(drive().configurationBlocker());
  // With an unusable client id, sign-in has to stop before a window opens, which the unchanged
  // count shows.
  const auto windows = google_->webView.opened.size();
  EXPECT_FALSE(wait(drive().authenticate()));
  EXPECT_EQ(google_->webView.opened.size(), windows);
}

TEST_F(GoogleDriveServiceTest, ARestartRestoresTheSessionSilently) {
  wait(drive().signOut());
  ASSERT_TRUE(wait(drive().authenticate()));
  // What a new process finds: the kept session, no bound client.
  const auto kept = google_->store->entries();
  wait(drive().signOut());
  // Signing out empties the store too, so the copy taken beforehand is put back. That leaves saved
  // entries without a bound client, and the unchanged window count proves that the restore needed
  // no person.
  google_->store->entries() = kept;
  const auto windows = google_->webView.opened.size();
  EXPECT_TRUE(wait(drive().restoreSession()));
  EXPECT_TRUE(drive().isConnected());
  EXPECT_EQ(drive().accountEmail(), "tech@example.com");
  EXPECT_EQ(google_->webView.opened.size(), windows);
}

}  // namespace
}  // namespace app
