/*
 * Uploads job and inspection photos through a storage provider, and lists, relabels and deletes
 * their job_attachments rows. An upload checks the user's right, picks the provider, works out a
 * file name with the next number and hands one PhotoUpload over; a stage is then written to the
 * row whose file_url equals the returned address. The shared state is preferredProvider_, which
 * loadPreferredProvider should fill before an upload that names no provider. Listings are narrowed
 * to the current organization when one is selected, and captions, visibility and deletion first
 * pass organizingOrganization().
 */
#include "app/services/photos/job_attachment_service.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/services/photos/photo_provider_instances.h"
#include "app/utils/job_photo_path.h"
#include "app/utils/unicode_text.h"
#include "platform/prefs/preferences.h"

namespace app {

namespace {

const char* const kTag = "JobAttachmentService";
const char* const kTable = "job_attachments";

// The organization whose rows an organizing action may touch, after the right is checked.
std::string organizingOrganization() {
  // Both checks throw before a query is built, and the id is returned by value so that a caller
  // keeps the same organization across its awaits.
  if (!RoleAccessService::instance().canOrganizeJobPhotos())
    throw PhotoStateError(JobAttachmentService::kOrganizeRefusal);
  auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw PhotoStateError("No organization selected.");
  return *org;
}

// Rows of the current organization only: a member of several must not see or number another's.
supabase::PostgrestQuery& inCurrentOrganization(supabase::PostgrestQuery& query) {
  if (auto org = AuthService::instance().currentOrganizationId()) query.eq("organization_id", *org);
  return query;
}

std::vector<std::string> fileNamesOf(const supabase::Rows& rows) {
  std::vector<std::string> names;
  names.reserve(rows.size());
  for (const auto& row : rows) names.push_back(rowText(row, "file_name").value_or(""));
  return names;
}

bool hasText(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

JobAttachmentService& JobAttachmentService::instance() {
  // Created on first use and never deleted, so code that runs during exit can still reach it.
  static auto* service = new JobAttachmentService();
  return *service;
}

base::Future<void> JobAttachmentService::loadPreferredProvider() {
  try {
    auto& org = OrgPhotoStorageService::instance();
    auto settings = org.settings();
    // The organization's choice wins over the one saved in the preferences. Settings already in
    // memory spare the load, and a failure here is logged and falls through to the preferences.
    if (!settings) settings = co_await org.load();
    if (settings && settings->photoStorageProvider) {
      preferredProvider_ = *settings->photoStorageProvider;
      co_return;
    }
  } catch (...) {
    AppLogger::warn(kTag, "JobAttachmentService.loadPreferredProvider organization: " +
                              base::describeError(std::current_exception()));
  }
  try {
    auto prefs = co_await prefs::Preferences::getInstance();
    preferredProvider_ =
        photoStorageProviderTypeFromString(prefs->getString(kPreferredProviderKey));
  } catch (...) {
    AppLogger::warn(kTag, "JobAttachmentService.loadPreferredProvider: " +
                              base::describeError(std::current_exception()));
    preferredProvider_ = PhotoStorageProviderType::googleDrive;
  }
}

base::Future<void> JobAttachmentService::setPreferredProvider(PhotoStorageProviderType type) {
  // Set before the first await, so getProvider uses it at once; a failed write raises to the
  // caller with the new choice kept in memory. A later loadPreferredProvider replaces it if the
  // organization has a choice.
  preferredProvider_ = type;
  auto prefs = co_await prefs::Preferences::getInstance();
  co_await prefs->setString(kPreferredProviderKey, std::string(photoStorageProviderKey(type)));
}

PhotoStorageProvider& JobAttachmentService::getProvider(
    std::optional<PhotoStorageProviderType> type) {
  return photoStorageProviderFor(type.value_or(preferredProvider_));
}

std::vector<PhotoStorageProviderType> JobAttachmentService::availableProviderTypes() {
  std::vector<PhotoStorageProviderType> types;
  for (auto type : kPhotoStorageProviderTypes)
    if (type != PhotoStorageProviderType::applePhotos) types.push_back(type);
  return types;
}

std::string JobAttachmentService::_extensionFrom(const std::string& fileName,
                                                 const std::optional<std::string>& mimeType) {
  std::string ext;
  // Takes what follows the last dot: "IMG.JPEG" gives "jpeg" and "a.tar.gz" gives "gz". With no
  // dot ext stays empty and the MIME type decides.
  if (const auto dot = fileName.rfind('.'); dot != std::string::npos)
    ext = toLowerText(fileName.substr(dot + 1));
  // The extension becomes part of a path in the folder stores, so only letters and digits pass.
  const bool plain = std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  // all_of is true for empty text, so "photo." needs the separate test. The ending of
  // "photo.backup" has six characters and falls to the MIME type, where "image/png" gives "png"
  // and an unknown or absent type "jpg".
  if (plain && !ext.empty() && ext.size() <= 5) return ext;
  const std::string type = toLowerText(mimeType.value_or(""));
  if (type.find("png") != std::string::npos) return "png";
  if (type.find("webp") != std::string::npos) return "webp";
  if (type.find("heic") != std::string::npos) return "heic";
  return "jpg";
}

std::optional<std::string> JobAttachmentService::taskCaption(
    const std::optional<std::string>& taskTitle, int sequence) {
  // A blank title gives no caption rather than a bare number; "Flashing" with 2 gives "Flashing
  // (2)".
  if (!taskTitle || trimText(*taskTitle).empty()) return std::nullopt;
  return *taskTitle + " (" + std::to_string(sequence) + ")";
}

base::Future<int> JobAttachmentService::_nextSequenceFor(std::int64_t jobId, std::string jobTitle,
                                                         std::optional<std::string> taskId,
                                                         std::optional<std::string> taskTitle) {
  try {
    // Only the names are needed: all of them in one answer rather than a page per thousand rows.
    const auto org = AuthService::instance().currentOrganizationId();
    const supabase::Rows names =
        co_await SupaLoom::client()
            ->rpcQuery("job_attachment_file_names",
                       {{"p_job_id", jobId},
                        {"p_task_id", hasText(taskId) ? base::Json(*taskId) : base::Json(nullptr)},
                        {"p_organization_id", org ? base::Json(*org) : base::Json(nullptr)}})
            .list();
    std::vector<std::string> fileNames;
    fileNames.reserve(names.size());
    // A name that is no string is kept as "", because the number of entries is used below as well
    // as their text.
    for (const auto& name : names)
      fileNames.emplace_back(name.value().isString() ? name.value().string() : "");
    // With a highest matching number of 4 the result is 5. With no match among three names it is
    // 4, and with no names at all 1.
    const int highest =
        JobPhotoPath::highestSequence(fileNames, JobPhotoPath::fileNamePrefix(jobTitle, taskTitle));
    // Photos filed under another title still count, so a new title continues after them.
    co_return highest >= 1 ? highest + 1 : static_cast<int>(fileNames.size()) + 1;
  } catch (...) {
    AppLogger::warn(kTag, "JobAttachmentService._nextSequenceFor: " +
                              base::describeError(std::current_exception()));
    // A failed lookup does not stop the upload; the photo is numbered 1.
    co_return 1;
  }
}

base::Future<std::optional<std::string>> JobAttachmentService::uploadJobPhoto(
    JobPhotoUploadRequest request) {
  if (!RoleAccessService::instance().canEdit(AppArea::jobPhotos))
    throw PhotoStateError(kAddRefusal);
  // Bound before the first await, so a preference changed while the number is fetched does not
  // redirect this upload.
  PhotoStorageProvider& provider = getProvider(request.provider);
  const std::string extension = _extensionFrom(request.fileName, request.mimeType);
  const int sequence =
      co_await _nextSequenceFor(request.jobId, request.jobTitle, request.taskId, request.taskTitle);
  PhotoUpload upload;
  upload.caption = taskCaption(request.taskTitle, sequence);
  upload.clientName = request.clientName;
  // Moved to spare a copy of the picture; request.fileBytes must not be read after this, while the
  // other members are copied and some are used again below.
  upload.fileBytes = std::move(request.fileBytes);
  upload.fileName =
      JobPhotoPath::fileName(extension, request.jobTitle, sequence, request.taskTitle);
  upload.jobCode = request.jobCode;
  upload.jobTitle = request.jobTitle;
  upload.jobStartDate = request.jobStartDate;
  upload.mimeType = request.mimeType;
  // Every row belongs to an organization: the caller's, else the current one.
  upload.organizationId = hasText(request.organizationId)
                              ? request.organizationId
                              : AuthService::instance().currentOrganizationId();
  upload.userId = request.userId;
  upload.jobId = request.jobId;
  upload.taskId = request.taskId;
  auto result = co_await provider.uploadJobPhoto(std::move(upload));
  // An empty result means there is no address to find the row by. The provider must have written
  // the row before it returns, since _tagStage only updates.
  if (result && request.stage != JobPhotoStage::general)
    co_await _tagStage(*result, request.jobId, request.stage);
  co_return result;
}

base::Future<void> JobAttachmentService::_tagStage(std::string fileUrl, std::int64_t jobId,
                                                   JobPhotoStage stage) {
  try {
    // The provider returns an address, not a row id, so the row is found by job and file_url
    // together.
    auto query = SupaLoom::client()
                     ->from(kTable)
                     .update({{"photo_stage", std::string(jobPhotoStageName(stage))},
                              {"captured_at", utcTimestampNow()}})
                     .eq("job_id", jobId)
                     .eq("file_url", fileUrl);
    co_await inCurrentOrganization(query).execute();
  } catch (...) {
    // Only logged: the photo is already stored, and raising here would make a finished upload look
    // failed.
    AppLogger::warn(
        kTag, "JobAttachmentService._tagStage: " + base::describeError(std::current_exception()));
  }
}

base::Future<supabase::Rows> JobAttachmentService::getAttachmentsForJob(
    std::int64_t jobId, std::optional<std::string> taskId) {
  auto query = SupaLoom::client()->from(kTable).select("*").eq("job_id", jobId);
  if (hasText(taskId)) query.eq("task_id", *taskId);
  // Newest first; the id keeps the pages apart when two photos share a time.
  co_return co_await inCurrentOrganization(query).order("uploaded_at").order("id").listAll();
}

base::Future<supabase::Rows> JobAttachmentService::getAttachmentsForInspection(
    std::int64_t inspectionId) {
  auto query =
      SupaLoom::client()->from(kTable).select("*").eq("quality_inspection_id", inspectionId);
  co_return co_await inCurrentOrganization(query).order("uploaded_at").order("id").listAll();
}

base::Future<std::optional<std::string>> JobAttachmentService::uploadInspectionPhoto(
    std::optional<std::string> caption, std::string fileBytes, std::string fileName,
    JobPhotoFolderInfo folderInfo, std::int64_t inspectionId) {
  if (!RoleAccessService::instance().canAddQaPhotos()) throw PhotoStateError(kInspectionRefusal);
  PhotoStorageProvider& provider = getProvider();
  const std::string extension = _extensionFrom(fileName, std::string("image/jpeg"));
  // Stands where a task title would be in the file name, so inspection photos are numbered under
  // their own prefix.
  const std::optional<std::string> inspection = std::string("inspection");
  supabase::Rows rows = co_await getAttachmentsForInspection(inspectionId);
  // Only names with this prefix raise the number: a highest of 2 gives 3. Unlike in
  // _nextSequenceFor, a failed read raises to the caller and nothing is uploaded.
  const int number =
      JobPhotoPath::highestSequence(
          fileNamesOf(rows), JobPhotoPath::fileNamePrefix(folderInfo.folderTitle, inspection)) +
      1;
  PhotoUpload upload;
  upload.caption = std::move(caption);
  upload.clientName = folderInfo.clientFolderName;
  upload.fileBytes = std::move(fileBytes);
  upload.fileName = JobPhotoPath::fileName(extension, folderInfo.folderTitle, number, inspection);
  upload.jobCode = folderInfo.jobCode;
  upload.jobTitle = folderInfo.folderTitle;
  upload.jobStartDate = folderInfo.folderDate;
  upload.mimeType = "image/jpeg";
  upload.organizationId = AuthService::instance().currentOrganizationId();
  upload.qualityInspectionId = inspectionId;
  upload.userId = JobIdResolver::instance().currentUserId();
  co_return co_await provider.uploadJobPhoto(std::move(upload));
}

base::Future<void> JobAttachmentService::deleteAttachment(supabase::Row row) {
  // Checked before anything else, so a user without the right cannot remove the stored file
  // either.
  const std::string org = organizingOrganization();
  std::optional<std::int64_t> id;
  if (auto v = row.find("id"); v && v->isInteger()) id = v->integer();
  // The file is deleted from the store named in the row, which may differ from the preferred one.
  const auto store = photoStorageProviderTypeFromString(rowText(row, "storage_provider"));
  const auto externalId = rowText(row, "external_file_id");
  if (hasText(externalId) && (store == PhotoStorageProviderType::googleDrive ||
                              store == PhotoStorageProviderType::oneDrive)) {
    try {
      co_await getProvider(store).deleteFile(*externalId);
    } catch (...) {
      // The row goes either way; a file left behind is only space.
      AppLogger::warn(kTag, "JobAttachmentService.deleteAttachment file: " +
                                base::describeError(std::current_exception()));
    }
  }
  // Without an integer id no row can be named for deletion.
  if (!id) co_return;
  // Both filters must match, so an id from another organization deletes nothing.
  co_await SupaLoom::client()
      ->from(kTable)
      .deleteRows()
      .eq("id", *id)
      .eq("organization_id", org)
      .execute();
}

base::Future<void> JobAttachmentService::updateCaption(std::int64_t id, std::string caption) {
  const std::string org = organizingOrganization();
  // "  Ridge " is stored as "Ridge"; blank text becomes null, which clears the caption.
  const std::string trimmed = trimText(caption);
  co_await SupaLoom::client()
      ->from(kTable)
      .update({{"caption", trimmed.empty() ? base::Json(nullptr) : base::Json(trimmed)}})
      .eq("id", id)
      .eq("organization_id", org)
      .execute();
}

base::Future<void> JobAttachmentService::setCustomerVisible(std::int64_t id, bool visible) {
  const std::string org = organizingOrganization();
  // An id of another organization matches no row, and nothing is changed.
  co_await SupaLoom::client()
      ->from(kTable)
      .update({{"visible_to_customer", visible}})
      .eq("id", id)
      .eq("organization_id", org)
      .execute();
}

}  // namespace app
