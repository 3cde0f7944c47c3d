// The photo store interface: each store (Google Drive, Google Photos, OneDrive, Immich, the Apple
// placeholder) is a process-wide singleton deriving from it, reached through its `instance()`.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/models/job_photo.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

// A photo action the user or the state does not allow; its text is shown to the user as is.
class PhotoStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// What a store needs to file one photo and record its `job_attachments` row, in the order the
// stores take it.
struct PhotoUpload {
  std::optional<std::string> caption;     // written even when null
  std::optional<std::string> clientName;  // trimmed by the store, "Unknown Client" when blank
  std::string fileBytes;
  std::string fileName;  // the final name
  std::string jobCode;   // business job id, "EST" for estimates
  std::string jobTitle;
  std::optional<base::DateTime> jobStartDate;  // now when absent
  std::optional<std::string> mimeType;         // "image/jpeg" when absent
  std::optional<std::string> organizationId;   // written even when null
  std::optional<std::int64_t> qualityInspectionId;
  std::optional<std::string> userId;  // written even when null
  std::optional<std::int64_t> jobId;
  std::optional<std::string> taskId;  // written only when non-empty
};

// The folder or album inputs every store derives the same way from an upload.
struct PhotoUploadPlace {
  std::string clientName;     // trimmed, "Unknown Client" when blank
  std::string firstJobWord;   // the job code trimmed, else the job title
  std::string secondJobWord;  // the job title
  base::DateTime date;        // the job's start, else now
};
PhotoUploadPlace photoUploadPlace(const PhotoUpload& upload);

// Where a store filed one upload, for its attachment row.
struct StoredPhoto {
  std::string fileUrl;  // the display address the upload returns
  std::string externalFileId;
  std::string folderPath;  // "Baltrune/<client>/<job folder>", or the album name
  std::string folderId;    // the folder's or album's id in the store
};

// The `job_attachments` row of one stored upload: the upload's own columns (job, inspection and
// task only when given), the store's key and what it stored, and `uploaded_at` now in UTC.
base::Json attachmentRowFor(const PhotoUpload& upload, PhotoStorageProviderType store,
                            const StoredPhoto& stored);
// Now in UTC as ISO-8601 with "Z", as every time sent to the backend is written.
std::string utcTimestampNow();

class PhotoStorageProvider {
 public:
  virtual ~PhotoStorageProvider() = default;

  virtual PhotoStorageProviderType type() const = 0;

  // Files the photo and inserts its attachment row; the display URL, or nothing when the photo
  // could not be stored (a store may also let a service error escape: callers treat both as a
  // failed upload).
  virtual base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) = 0;

  // The account-based stores share these; the others keep the defaults, which do nothing.
  // Nothing when this build is configured for the store, else what is missing, shown as is.
  virtual std::optional<std::string> configurationBlocker() const { return std::nullopt; }
  // Interactive sign-in; true when the store is usable afterwards.
  virtual base::Future<bool> authenticate();
  // Silent sign-in from what the device kept; never asks the user.
  virtual base::Future<bool> restoreSession();
  virtual base::Future<void> signOut();
  // A fresh address to show the file; nothing for an empty id or when none can be made.
  virtual base::Future<std::optional<std::string>> resolveDisplayUrl(std::string externalFileId);
  // Removes the file from the store; never raises. `folderId` is the folder the file's row says
  // holds it: a store that files by folder refuses a file that is not there.
  virtual base::Future<bool> deleteFile(std::string externalFileId, std::string folderId);
  virtual bool isAuthenticated() const { return false; }
  // The text of the last failure, shown unchanged by screens.
  virtual std::optional<std::string> lastError() const { return std::nullopt; }
};

}  // namespace app
