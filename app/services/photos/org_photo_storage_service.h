// The organization's photo store and its company Google Drive folder, from its `organizations`
// row: read for everyone, written by owners and admins.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/models/job_photo.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct OrgPhotoStorageSettings {
  std::optional<PhotoStorageProviderType> photoStorageProvider;  // none: not chosen
  std::optional<std::string> googleDriveAccountEmail;
  std::optional<std::string> googleDriveRootFolderId;
  bool googleDriveLinkSharing = true;  // a null column counts as on

  bool isGoogleDriveConnected() const;

  // Any text in `photo_storage_provider` is a store (unknown text is Google Drive); null is none.
  static OrgPhotoStorageSettings fromOrgRow(const base::Json& row);
  bool operator==(const OrgPhotoStorageSettings&) const = default;
};

class OrgPhotoStorageService {
 public:
  static constexpr const char* kColumns =
      "photo_storage_provider, google_drive_account_email, google_drive_root_folder_id, "
      "google_drive_connected_by, google_drive_connected_at, google_drive_link_sharing";

  static OrgPhotoStorageService& instance();

  // What the last load gave for the current organization; none before it, for another
  // organization, without an organization or when its row was not found.
  std::optional<OrgPhotoStorageSettings> settings() const;
  // True when the last load could not read the row (and so kept what was held): a caller that
  // must not guess, such as link sharing, treats the settings as unknown.
  bool lastLoadFailed() const { return lastLoadFailed_; }

  // Never fails: a read error is logged and what was held for the organization stays.
  base::Future<std::optional<OrgPhotoStorageSettings>> load();
  // The members' e-mail addresses, lower case, sorted, each once; never fails.
  base::Future<std::vector<std::string>> teamEmails();
  // Owners and admins only (PhotoStateError otherwise); backend errors reach the caller.
  base::Future<void> setLinkSharing(bool enabled);
  base::Future<void> clearGoogleDriveConnection();
  base::Future<void> saveGoogleDriveConnection(std::string accountEmail, bool linkSharing,
                                               std::string rootFolderId);
  void clearCache();

 private:
  struct Held {
    std::string organizationId;
    std::optional<OrgPhotoStorageSettings> settings;
  };
  std::optional<Held> held_;
  bool lastLoadFailed_ = false;
};

}  // namespace app
