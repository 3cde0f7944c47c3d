/*
 * Holds what the stores share: the naming inputs for an upload's folder, the attachment row
 * written after it, and do-nothing defaults for the optional operations. A store works out the
 * place from the upload, files the photo, and passes a StoredPhoto to attachmentRowFor.
 */
#include "app/services/photos/photo_storage_provider.h"

#include "app/utils/job_photo_path.h"
#include "app/utils/unicode_text.h"

namespace app {

PhotoUploadPlace photoUploadPlace(const PhotoUpload& upload) {
  PhotoUploadPlace place{.date = upload.jobStartDate.value_or(base::DateTime::now())};
  place.clientName = trimText(upload.clientName.value_or(""));
  if (place.clientName.empty()) place.clientName = JobPhotoPath::kUnknownClient;
  place.firstJobWord = trimText(upload.jobCode);
  // The title is taken as it stands, untrimmed. With job code " " and title "Deck", both job words
  // become "Deck".
  if (place.firstJobWord.empty()) place.firstJobWord = upload.jobTitle;
  place.secondJobWord = upload.jobTitle;
  return place;
}

std::string utcTimestampNow() {
  return base::DateTime::nowUtc().toIso8601String();
}

base::Json attachmentRowFor(const PhotoUpload& upload, PhotoStorageProviderType store,
                            const StoredPhoto& stored) {
  // Turns an absent value into an explicit JSON null, so the column is still present in the row.
  auto textOrNull = [](const std::optional<std::string>& v) -> base::Json {
    return v ? base::Json(*v) : base::Json(nullptr);
  };
  base::Json row = {
      {"file_url", stored.fileUrl},
      {"file_name", upload.fileName},
      {"storage_provider", std::string(photoStorageProviderKey(store))},
      {"external_file_id", stored.externalFileId},
      {"caption", textOrNull(upload.caption)},
      {"user_id", textOrNull(upload.userId)},
      {"organization_id", textOrNull(upload.organizationId)},
      {"folder_path", stored.folderPath},
      {"drive_folder_id", stored.folderId},
      {"uploaded_at", utcTimestampNow()},
  };
  // These keys are left out altogether when absent, unlike the null columns above. An empty task
  // id counts as absent, while a job id of 0 would be written.
  if (upload.jobId) row["job_id"] = *upload.jobId;
  if (upload.qualityInspectionId) row["quality_inspection_id"] = *upload.qualityInspectionId;
  if (upload.taskId && !upload.taskId->empty()) row["task_id"] = *upload.taskId;
  return row;
}

// The false defaults here and below tell callers that nothing was done, so a store without
// accounts needs no overrides.
base::Future<bool> PhotoStorageProvider::authenticate() {
  co_return false;
}

base::Future<bool> PhotoStorageProvider::restoreSession() {
  co_return false;
}

base::Future<void> PhotoStorageProvider::signOut() {
  co_return;
}

base::Future<std::optional<std::string>> PhotoStorageProvider::resolveDisplayUrl(std::string) {
  co_return std::nullopt;
}

base::Future<bool> PhotoStorageProvider::deleteFile(std::string, std::string) {
  co_return false;
}

}  // namespace app
