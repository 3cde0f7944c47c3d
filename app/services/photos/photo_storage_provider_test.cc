/*
 * Checks the two pure helpers that stores build on, without a backend or a real store. One test
 * covers the trimming and fallbacks of the upload place, the other which attachment columns are
 * null, left out or filled.
 */
#include "app/services/photos/photo_storage_provider.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PhotoStorageProviderTest, UploadPlaceFallsBackLikeEveryStore) {
  PhotoUpload upload;
  upload.clientName = "  Smith  ";
  upload.jobCode = "  JOB-014 ";
  upload.jobTitle = "Deck";
  upload.jobStartDate = base::DateTime::local(2024, 3, 5);
  PhotoUploadPlace place = photoUploadPlace(upload);
  EXPECT_EQ(place.clientName, "Smith");
  EXPECT_EQ(place.firstJobWord, "JOB-014");
  EXPECT_EQ(place.secondJobWord, "Deck");
  EXPECT_EQ(place.date, *upload.jobStartDate);

  // The same upload is reused with its title still "Deck", so blanking the client and code and
  // removing the date exercises the three fallbacks together.
  upload.clientName = "   ";
  upload.jobCode = " ";
  upload.jobStartDate.reset();
  // Taken before the call, so a date filled from the clock can't be earlier; comparing with an
  // exact time would be flaky.
  const auto before = base::DateTime::now();
  place = photoUploadPlace(upload);
  EXPECT_EQ(place.clientName, "Unknown Client");
  EXPECT_EQ(place.firstJobWord, "Deck");
  EXPECT_FALSE(place.date.isBefore(before));
}

TEST(PhotoStorageProviderTest, AttachmentRowWritesOnlyWhatWasGiven) {
  PhotoUpload upload;
  upload.fileName = "Deck_01.jpg";
  // Aggregate order matters, as all four are strings: URL, file id, folder path, folder id.
  // Swapping two would still compile.
  StoredPhoto stored{"https://img/1", "file-1", "Baltrune/Smith/Deck_2024-03-05", "folder-9"};
  base::Json row = attachmentRowFor(upload, PhotoStorageProviderType::oneDrive, stored);
  EXPECT_EQ(row["storage_provider"], "onedrive");
  EXPECT_EQ(row["file_url"], "https://img/1");
  EXPECT_EQ(row["external_file_id"], "file-1");
  EXPECT_EQ(row["drive_folder_id"], "folder-9");
  EXPECT_TRUE(row["caption"].is_null());  // written even when null
  EXPECT_TRUE(row["user_id"].is_null());
  EXPECT_TRUE(row["organization_id"].is_null());
  EXPECT_FALSE(row.contains("job_id"));
  EXPECT_FALSE(row.contains("quality_inspection_id"));
  EXPECT_FALSE(row.contains("task_id"));
  const std::string at = row["uploaded_at"];
  ASSERT_FALSE(at.empty());
  EXPECT_EQ(at.back(), 'Z') << at;

  upload.jobId = 41;
  upload.qualityInspectionId = 7;
  // The optional holds a value here, but an empty one, so this tells the emptiness check apart
  // from the presence check.
  upload.taskId = "";
  EXPECT_FALSE(
      attachmentRowFor(upload, PhotoStorageProviderType::immich, stored).contains("task_id"));
  upload.taskId = "t-1";
  row = attachmentRowFor(upload, PhotoStorageProviderType::immich, stored);
  EXPECT_EQ(row["job_id"], 41);
  EXPECT_EQ(row["quality_inspection_id"], 7);
  EXPECT_EQ(row["task_id"], "t-1");
}

}  // namespace
}  // namespace app
