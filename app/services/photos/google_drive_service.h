// Job photos as files in Google Drive: a root folder (the organization's saved one, else
// "Baltrune" in My Drive), a folder per client under it and one per job under that.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/auth/oauth/google_sign_in.h"
#include "app/services/photos/photo_storage_provider.h"

namespace app {

// What Drive uploads need of the organization's photo-store settings.
struct DriveOrgSettings {
  std::optional<std::string> rootFolderId;
  bool linkSharing = true;
};

// One read of them: `settings` is nothing without an organization or row; when the read failed
// (`readable` false) it is what was held before.
struct DriveSettingsRead {
  std::optional<DriveOrgSettings> settings;
  bool readable = true;
};

// A Drive answer outside 2xx, for the operations that let it reach their caller.
class DriveApiError : public std::runtime_error {
 public:
  DriveApiError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

class GoogleDriveService : public PhotoStorageProvider {
 public:
  static GoogleDriveService& instance();

  PhotoStorageProviderType type() const override { return PhotoStorageProviderType::googleDrive; }

  // Created on first use with the build's web client id and the two scopes.
  GoogleSignIn& googleSignIn();
  // "Connected": a Drive client is bound to the signed-in account.
  bool isConnected() const { return driveApi_ != nullptr; }
  // Forgets the session in memory only (a new process).
  void resetForTesting();
  bool isAuthenticated() const override { return isConnected(); }
  const std::optional<std::string>& rootFolderId() const { return rootFolderId_; }
  const std::optional<std::string>& accountEmail() const { return accountEmail_; }

  std::optional<std::string> configurationBlocker() const override;
  base::Future<bool> restoreSession() override;
  base::Future<bool> authenticate() override;
  base::Future<void> signOut() override;

  base::Future<std::optional<std::string>> ensureRootFolder();
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override;
  // Never nothing for a non-empty id: the public thumbnail address when Drive gives no link.
  base::Future<std::optional<std::string>> resolveDisplayUrl(std::string externalFileId) override;
  base::Future<std::optional<std::string>> downloadFileBytes(std::string externalFileId,
                                                             bool interactive);
  base::Future<bool> deleteFile(std::string externalFileId, std::string folderId) override;
  base::Future<int> shareRootWithEmails(std::vector<std::string> emails, std::string folderId);
  base::Future<void> setRootLinkSharing(bool enabled, std::string folderId);

  static std::string thumbnailUrl(const std::string& fileId);
  static std::string viewerUrl(const std::string& fileId);
  static std::string folderUrl(const std::string& folderId);
  // The folder of exactly that name in the parent, the first Drive lists, else a new one.
  // Errors of Drive reach the caller.
  base::Future<std::string> findOrCreateFolder(std::string name, std::string parentId);
  // The lookup of a folder by exact name and parent, both quoted by Drive's rules.
  static std::string folderQuery(const std::string& name, const std::string& parentId);

  // How the organization's settings are read before an upload: OrgPhotoStorageService unless a
  // test gives another reader (an empty one restores it).
  using SettingsReader = std::function<base::Future<DriveSettingsRead>()>;
  void setSettingsReader(SettingsReader reader) { settingsReader_ = std::move(reader); }

  static constexpr char kScopeDrive[] = "https://www.googleapis.com/auth/drive";

 private:
  GoogleDriveService() = default;

  bool configured() const;
  base::Future<bool> bindAccount(std::optional<GoogleAccount> account);
  base::Future<bool> ensureApi();
  base::Future<bool> ensureApiSilent();
  // A failed read is logged here.
  base::Future<DriveSettingsRead> readSettings();
  base::Future<http::Response> send(http::Request request);
  base::Future<base::Json> sendJson(http::Request request);
  base::Future<std::optional<std::string>> getOrCreateJobFolder(
      PhotoUploadPlace place, std::optional<DriveOrgSettings> settings);
  base::Future<void> createPermission(std::string fileId, base::Json permission, bool notify);

  std::unique_ptr<GoogleSignIn> googleSignIn_;
  std::shared_ptr<GoogleAuthClient> driveApi_;
  std::optional<std::string> rootFolderId_;
  std::optional<std::string> accountEmail_;
  SettingsReader settingsReader_;
};

}  // namespace app
