// Job photos in the signed-in user's own Google Photos library, one album per job, and the import
// of photos already there through Google's picker.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/auth/oauth/google_sign_in.h"
#include "app/services/photos/photo_storage_provider.h"

namespace app {

struct PickedGooglePhoto {
  std::string bytes;
  std::string filename;  // the item's, else "google_photos_<epoch ms>.jpg"
  std::string mimeType;  // the item's, else "image/jpeg"
};

class GooglePhotosService : public PhotoStorageProvider {
 public:
  static GooglePhotosService& instance();

  PhotoStorageProviderType type() const override { return PhotoStorageProviderType::googlePhotos; }

  GoogleSignIn& googleSignIn();
  bool isConnected() const { return authClient_ != nullptr; }
  // Forgets the session in memory only (a new process).
  void resetForTesting();
  bool isAuthenticated() const override { return isConnected(); }
  const std::optional<std::string>& accountEmail() const { return accountEmail_; }
  std::optional<std::string> lastError() const override { return lastError_; }

  std::optional<std::string> configurationBlocker() const override;
  base::Future<bool> restoreSession() override;
  base::Future<bool> authenticate() override;
  base::Future<void> signOut() override;

  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override;
  base::Future<std::optional<std::string>> resolveDisplayUrl(std::string externalFileId) override;

  // Shows the picker's address through `openPicker`, then polls every 2 s for at most 300 s.
  using OpenPicker = std::function<base::Future<void>(std::string pickerUri)>;
  base::Future<std::vector<PickedGooglePhoto>> pickFromLibrary(OpenPicker openPicker);

  static const std::vector<std::string>& photosScopes();
  static constexpr int kPollSeconds = 2;
  static constexpr int kPickSeconds = 300;
  static constexpr std::size_t kMaxDescriptionChars = 1000;

 private:
  GooglePhotosService() = default;

  bool configured() const;
  base::Future<bool> bindAccount(std::optional<GoogleAccount> account);
  base::Future<bool> ensureClient();
  base::Future<http::Response> send(http::Request request);
  base::Future<std::optional<std::string>> uploadBytes(const std::string& bytes,
                                                       const std::string& fileName,
                                                       const std::string& mimeType);
  base::Future<std::optional<std::string>> findOrCreateAlbum(std::string title);

  std::unique_ptr<GoogleSignIn> googleSignIn_;
  std::shared_ptr<GoogleAuthClient> authClient_;
  std::optional<std::string> accountEmail_;
  // Album title -> id, per account: another account never gets this one's albums.
  std::map<std::string, std::map<std::string, std::string>> albumIds_;
  std::optional<std::string> lastError_;
};

}  // namespace app
