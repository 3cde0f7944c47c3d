/*
 * Checks the parts of photo handling that need no backend: choosing a file extension, wording a
 * task caption, listing the stores a user may pick, and turning an organization's row into storage
 * settings. The functions are static and called directly, so the tests share no state and can run
 * in any order. Two of them are tables, where a new case is one more entry.
 */
#include <gtest/gtest.h>

#include "app/services/photos/job_attachment_service.h"
#include "app/services/photos/org_photo_storage_service.h"

namespace app {
namespace {

using Type = PhotoStorageProviderType;

TEST(JobAttachmentServiceTest, ExtensionFromNameElseType) {
  // "backup" has six characters, one over the limit, so the type decides: webp when it is
  // image/webp, jpg when there is none.
  struct Case {
    std::string fileName;
    std::optional<std::string> mime;
    std::string want;
  } cases[] = {
      {"IMG_1234.JPEG", std::nullopt, "jpeg"},
      {"photo", std::string("image/png"), "png"},
      {"archive.backup", std::string("image/webp"), "webp"},
      {"archive.backup", std::nullopt, "jpg"},
      {"a.b.HeIc", std::string("image/png"), "heic"},
      {"trailing.", std::string("IMAGE/HEIC"), "heic"},
      {"x.tiff", std::string("image/png"), "tiff"},
      {"noext", std::string("application/octet-stream"), "jpg"},
      {"", std::string(""), "jpg"},
      // Only letters and digits: the extension ends up in a store's path.
      {"x.b/c", std::string("image/png"), "png"},
      {"x.j g", std::nullopt, "jpg"},
      {"x.\xC3\xA9", std::string("image/webp"), "webp"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JobAttachmentService::_extensionFrom(c.fileName, c.mime), c.want) << c.fileName;
}

TEST(JobAttachmentServiceTest, TaskCaption) {
  EXPECT_EQ(JobAttachmentService::taskCaption(std::string("Flush tank"), 2), "Flush tank (2)");
  // Given as is, not trimmed, and with the number as counted.
  EXPECT_EQ(JobAttachmentService::taskCaption(std::string(" Flush "), 10000), " Flush  (10000)");
  // A blank title counts as no title; otherwise the caption would be just a number in brackets.
  EXPECT_EQ(JobAttachmentService::taskCaption(std::string("   "), 2), std::nullopt);
  EXPECT_EQ(JobAttachmentService::taskCaption(std::nullopt, 2), std::nullopt);
}

TEST(JobAttachmentServiceTest, PickerNeverOffersApplePhotos) {
  // Comparing whole vectors fixes the order of the stores as well.
  EXPECT_EQ(
      JobAttachmentService::availableProviderTypes(),
      (std::vector<Type>{Type::googleDrive, Type::googlePhotos, Type::oneDrive, Type::immich}));
}

TEST(OrgPhotoStorageSettingsTest, FromOrgRow) {
  using S = OrgPhotoStorageSettings;
  // A blank root folder id is kept as it stands but does not count as connected. The store key is
  // matched by case, so "OneDrive" falls back to Google Drive, and link sharing is on unless the
  // row says false.
  struct Case {
    base::Json row;
    S want;
    bool connected;
  } cases[] = {
      {{{"photo_storage_provider", nullptr}, {"google_drive_root_folder_id", "  "}},
       S{.googleDriveRootFolderId = "  "},
       false},
      {{{"google_drive_link_sharing", nullptr}}, S{.googleDriveLinkSharing = true}, false},
      {{{"google_drive_link_sharing", false}}, S{.googleDriveLinkSharing = false}, false},
      {{{"photo_storage_provider", "OneDrive"}},
       S{.photoStorageProvider = Type::googleDrive},
       false},
      {{{"photo_storage_provider", "immich"}}, S{.photoStorageProvider = Type::immich}, false},
      {{{"photo_storage_provider", "google_drive"},
        {"google_drive_account_email", "drive@x.test"},
        {"google_drive_root_folder_id", "root-1"},
        {"google_drive_connected_by", "u-1"},
        {"google_drive_connected_at", "2026-01-02T03:04:05Z"}},
       S{.photoStorageProvider = Type::googleDrive,
         .googleDriveAccountEmail = "drive@x.test",
         .googleDriveRootFolderId = "root-1"},
       true},
      {base::Json::object(), S{}, false},
  };
  for (const auto& c : cases) {
    const S got = S::fromOrgRow(c.row);
    EXPECT_EQ(got, c.want) << c.row.dump();
    EXPECT_EQ(got.isGoogleDriveConnected(), c.connected) << c.row.dump();
  }
}

}  // namespace
}  // namespace app
