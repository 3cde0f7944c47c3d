// The one way in for job photos: which store is current, who may add and organize photos, how
// each new file is numbered and named, and the attachment rows of jobs and inspections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/job_photo.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/photos/photo_storage_provider.h"
#include "base/future.h"
#include "platform/supabase/rows.h"

namespace app {

// One photo for a job: the first six are required.
struct JobPhotoUploadRequest {
  std::string clientName;
  std::string fileBytes;
  std::string fileName;  // the picked file's own name, read for its extension only
  std::string jobCode;   // business job id, "EST" for estimates
  std::int64_t jobId = 0;
  std::string jobTitle;
  std::optional<base::DateTime> jobStartDate;
  std::optional<std::string> mimeType;
  std::optional<std::string> organizationId;         // the current organization when absent
  std::optional<PhotoStorageProviderType> provider;  // the current store when absent
  JobPhotoStage stage = JobPhotoStage::general;
  std::optional<std::string> taskId;
  std::optional<std::string> taskTitle;
  std::optional<std::string> userId;
};

class JobAttachmentService {
 public:
  static constexpr const char* kPreferredProviderKey = "preferred_photo_storage_provider";
  static constexpr const char* kAddRefusal =
      "Your permission group cannot add job photos. Ask an admin.";
  static constexpr const char* kInspectionRefusal =
      "Your permission group cannot add inspection photos. Ask an admin.";
  static constexpr const char* kOrganizeRefusal =
      "Your permission group cannot organize job photos. Ask an admin.";

  static JobAttachmentService& instance();

  PhotoStorageProviderType preferredProvider() const { return preferredProvider_; }

  // The organization's store when it has chosen one, else this device's preference, else Google
  // Drive. Never fails: an unreadable preference is logged and the default taken.
  base::Future<void> loadPreferredProvider();
  base::Future<void> setPreferredProvider(PhotoStorageProviderType type);
  PhotoStorageProvider& getProvider(std::optional<PhotoStorageProviderType> type = std::nullopt);
  // Every store a user may pick; Apple Photos is never offered.
  static std::vector<PhotoStorageProviderType> availableProviderTypes();

  // The display address of the stored photo, or none when the store kept nothing. Store and
  // backend errors reach the caller.
  base::Future<std::optional<std::string>> uploadJobPhoto(JobPhotoUploadRequest request);
  // Newest first; every row, in pages past the server's row cap.
  base::Future<supabase::Rows> getAttachmentsForJob(
      std::int64_t jobId, std::optional<std::string> taskId = std::nullopt);
  base::Future<supabase::Rows> getAttachmentsForInspection(std::int64_t inspectionId);
  base::Future<std::optional<std::string>> uploadInspectionPhoto(std::optional<std::string> caption,
                                                                 std::string fileBytes,
                                                                 std::string fileName,
                                                                 JobPhotoFolderInfo folderInfo,
                                                                 std::int64_t inspectionId);
  // These three reach only rows of the current organization.
  base::Future<void> deleteAttachment(supabase::Row row);
  base::Future<void> updateCaption(std::int64_t id, std::string caption);
  base::Future<void> setCustomerVisible(std::int64_t id, bool visible);

  // The number the next photo of the job (or task) gets; 1 when the rows cannot be read.
  base::Future<int> _nextSequenceFor(std::int64_t jobId, std::string jobTitle,
                                     std::optional<std::string> taskId,
                                     std::optional<std::string> taskTitle);
  // The extension after the last "." when it has 1 to 5 characters, else one from the type.
  static std::string _extensionFrom(const std::string& fileName,
                                    const std::optional<std::string>& mimeType);
  // "<task title> (<n>)" for a task photo, none otherwise.
  static std::optional<std::string> taskCaption(const std::optional<std::string>& taskTitle,
                                                int sequence);

 private:
  base::Future<void> _tagStage(std::string fileUrl, std::int64_t jobId, JobPhotoStage stage);

  PhotoStorageProviderType preferredProvider_ = PhotoStorageProviderType::googleDrive;
};

}  // namespace app
