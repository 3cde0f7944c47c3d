// The vocabulary of job photos: the stores they live in, the stage of the job they show, who sent
// them, and a job's attachment rows split by stage.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/supabase/rows.h"

namespace app {

// In the order every list of stores shows them.
enum class PhotoStorageProviderType { googleDrive, googlePhotos, oneDrive, immich, applePhotos };

inline constexpr std::array<PhotoStorageProviderType, 5> kPhotoStorageProviderTypes = {
    PhotoStorageProviderType::googleDrive, PhotoStorageProviderType::googlePhotos,
    PhotoStorageProviderType::oneDrive,    PhotoStorageProviderType::immich,
    PhotoStorageProviderType::applePhotos,
};

// The text stored in preferences, on the organization and on attachment rows ("google_drive",
// "google_photos", "onedrive", "immich", "apple_photos").
std::string_view photoStorageProviderKey(PhotoStorageProviderType type);
// "Google Drive", "Google Photos", "OneDrive", "Immich", "Apple Photos".
std::string_view photoStorageProviderDisplayName(PhotoStorageProviderType type);
// Every store but Google Photos is still labelled beta.
bool photoStorageProviderShowsBeta(PhotoStorageProviderType type);
// The kind whose key equals the text exactly; anything else (no text, "supabase", other case or
// blanks) is Google Drive.
PhotoStorageProviderType photoStorageProviderTypeFromString(const std::optional<std::string>& text);

enum class JobPhotoStage { general, before, after };

inline constexpr std::array<JobPhotoStage, 3> kJobPhotoStages = {
    JobPhotoStage::general, JobPhotoStage::before, JobPhotoStage::after};

// The stored `photo_stage`: "general", "before", "after".
std::string_view jobPhotoStageName(JobPhotoStage stage);
std::string_view jobPhotoStageLabel(JobPhotoStage stage);
std::string_view jobPhotoStageHint(JobPhotoStage stage);
// Exact names only; anything else is general.
JobPhotoStage jobPhotoStageFromName(const std::optional<std::string>& text);

enum class JobPhotoSource { staff, customer };

std::string_view jobPhotoSourceName(JobPhotoSource source);
// Exact names only; anything else is staff.
JobPhotoSource jobPhotoSourceFromName(const std::optional<std::string>& text);

// The text of a column that holds text, or nothing when it is missing or null.
std::optional<std::string> rowText(const supabase::Row& row, std::string_view column);

// One attachment row with its stage.
struct StagedJobPhoto {
  JobPhotoStage stage = JobPhotoStage::general;
  supabase::Row row;

  static StagedJobPhoto fromRow(supabase::Row row);
  // The row's `file_url`, or an empty text.
  std::string fileUrl() const;
};

// A job's photos by stage, each list in the order of the rows given.
struct JobPhotoGrouping {
  std::vector<StagedJobPhoto> before;
  std::vector<StagedJobPhoto> after;
  std::vector<StagedJobPhoto> other;

  static JobPhotoGrouping of(const std::vector<supabase::Row>& rows);
  static JobPhotoGrouping of(const supabase::Rows& rows);
};

}  // namespace app
