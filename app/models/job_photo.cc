/*
 * Turns the photo enums into their stored and displayed texts and back, and sorts attachment rows
 * by stage. Reading a text back is a search through the same function that writes it, so the
 * spelling of each provider and stage lives in one place. Unknown text falls to a default instead
 * of failing, which lets a row with an odd value still be shown. Grouping builds on this: each row
 * is copied, its stage is read from the row, and the copy goes to the list for that stage.
 */
#include "app/models/job_photo.h"

namespace app {

namespace {

// The views point at string literals, so the texts handed out stay valid for the whole run.
struct ProviderInfo {
  std::string_view key;
  std::string_view displayName;
  bool beta;
};

// The switch has no default, so a compiler can warn when a new enumerator lacks a case.
ProviderInfo infoOf(PhotoStorageProviderType type) {
  switch (type) {
    case PhotoStorageProviderType::googleDrive:
      return {"google_drive", "Google Drive", true};
    case PhotoStorageProviderType::googlePhotos:
      return {"google_photos", "Google Photos", false};
    case PhotoStorageProviderType::oneDrive:
      return {"onedrive", "OneDrive", true};
    case PhotoStorageProviderType::immich:
      return {"immich", "Immich", true};
    case PhotoStorageProviderType::applePhotos:
      return {"apple_photos", "Apple Photos", true};
  }
  // Reached just for a value outside the enumerators, and gives the same provider that unknown
  // text falls back to.
  return {"google_drive", "Google Drive", true};
}

}  // namespace

std::string_view photoStorageProviderKey(PhotoStorageProviderType type) {
  return infoOf(type).key;
}

std::string_view photoStorageProviderDisplayName(PhotoStorageProviderType type) {
  return infoOf(type).displayName;
}

bool photoStorageProviderShowsBeta(PhotoStorageProviderType type) {
  return infoOf(type).beta;
}

// Compares the text with the key of each listed provider. A type missing from
// `kPhotoStorageProviderTypes` could be written but would read back as Google Drive.
PhotoStorageProviderType photoStorageProviderTypeFromString(
    const std::optional<std::string>& text) {
  if (text) {
    for (auto type : kPhotoStorageProviderTypes)
      if (photoStorageProviderKey(type) == *text) return type;
  }
  // The caller can't tell this fallback from a stored "google_drive".
  return PhotoStorageProviderType::googleDrive;
}

// These texts are what `jobPhotoStageFromName` matches, so changing one makes rows stored under
// the old text read as general. The label and the hint can change freely.
std::string_view jobPhotoStageName(JobPhotoStage stage) {
  switch (stage) {
    case JobPhotoStage::general:
      return "general";
    case JobPhotoStage::before:
      return "before";
    case JobPhotoStage::after:
      return "after";
  }
  return "general";
}

std::string_view jobPhotoStageLabel(JobPhotoStage stage) {
  switch (stage) {
    case JobPhotoStage::general:
      return "Other photos";
    case JobPhotoStage::before:
      return "Before";
    case JobPhotoStage::after:
      return "After";
  }
  return "Other photos";
}

std::string_view jobPhotoStageHint(JobPhotoStage stage) {
  switch (stage) {
    case JobPhotoStage::general:
      return "Anything else worth keeping on the job";
    case JobPhotoStage::before:
      return "Condition when we arrived";
    case JobPhotoStage::after:
      return "Condition when we finished";
  }
  return "Anything else worth keeping on the job";
}

JobPhotoStage jobPhotoStageFromName(const std::optional<std::string>& text) {
  if (text) {
    for (auto stage : kJobPhotoStages)
      if (jobPhotoStageName(stage) == *text) return stage;
  }
  return JobPhotoStage::general;
}

std::string_view jobPhotoSourceName(JobPhotoSource source) {
  return source == JobPhotoSource::customer ? "customer" : "staff";
}

JobPhotoSource jobPhotoSourceFromName(const std::optional<std::string>& text) {
  if (text && *text == "customer") return JobPhotoSource::customer;
  return JobPhotoSource::staff;
}

// A value that is not text comes back as its JSON, so a number 5 gives "5".
std::optional<std::string> rowText(const supabase::Row& row, std::string_view column) {
  auto value = row.find(column);
  if (!value || value->isNull()) return std::nullopt;
  if (value->isString()) return std::string(value->string());
  return value->toJson().dump();
}

StagedJobPhoto StagedJobPhoto::fromRow(supabase::Row row) {
  StagedJobPhoto photo;
  // The stage has to be read before the row is moved away on the next step.
  photo.stage = jobPhotoStageFromName(rowText(row, "photo_stage"));
  photo.row = std::move(row);
  return photo;
}

std::string StagedJobPhoto::fileUrl() const {
  return rowText(row, "file_url").value_or("");
}

namespace {

// A template because the two public overloads take different containers; both yield rows when
// iterated.
template <typename RowList>
JobPhotoGrouping groupRows(const RowList& rows) {
  JobPhotoGrouping grouping;
  for (const supabase::Row& row : rows) {
    // The row is const here, so this copies it and the caller's rows stay intact.
    StagedJobPhoto photo = StagedJobPhoto::fromRow(row);
    // The stage comes from the name lookup, which returns one of these three, so no row is lost.
    switch (photo.stage) {
      case JobPhotoStage::before:
        grouping.before.push_back(std::move(photo));
        break;
      case JobPhotoStage::after:
        grouping.after.push_back(std::move(photo));
        break;
      case JobPhotoStage::general:
        grouping.other.push_back(std::move(photo));
        break;
    }
  }
  return grouping;
}

}  // namespace

JobPhotoGrouping JobPhotoGrouping::of(const std::vector<supabase::Row>& rows) {
  return groupRows(rows);
}

JobPhotoGrouping JobPhotoGrouping::of(const supabase::Rows& rows) {
  return groupRows(rows);
}

}  // namespace app
