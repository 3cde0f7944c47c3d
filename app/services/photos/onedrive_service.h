// Job photos in the signed-in user's OneDrive through Microsoft Graph: sign-in by the
// authorization-code flow with PKCE in our web-view window, the tokens in secure storage, the
// job's folder chain made on demand, simple uploads up to 4 MiB and upload sessions above.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/secure_storage.h"
#include "app/services/photos/photo_storage_provider.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/http/http_client.h"

namespace app {

struct OneDriveTestResult {
  bool ok = false;
  std::optional<std::string> message;
  std::optional<std::string> email;
};

class OneDriveService : public PhotoStorageProvider {
 public:
  static constexpr const char* kAccessTokenKey = "onedrive_access_token";
  static constexpr const char* kRefreshTokenKey = "onedrive_refresh_token";
  static constexpr const char* kExpiresAtKey = "onedrive_expires_at";
  static constexpr const char* kAccountEmailKey = "onedrive_account_email";
  static constexpr const char* kRedirectUri = "baltrune://auth/onedrive";
  static constexpr const char* kScopes = "Files.ReadWrite offline_access User.Read";
  static constexpr std::size_t kSimpleUploadLimit = 4 * 1024 * 1024;

  // Where the service signs in and talks to; hosts come from the environment
  // (BALTRUNE_MICROSOFT_LOGIN_URL, BALTRUNE_MICROSOFT_GRAPH_URL, BALTRUNE_ONEDRIVE_WEB_URL), the
  // client id from the build.
  struct Config {
    std::string clientId;
    std::string identityRoot;  // before "/common/oauth2/v2.0/..."
    std::string graphRoot;     // Graph v1.0's service root
    std::string webRoot;       // the OneDrive web app
  };
  static Config defaultConfig();

  static OneDriveService& instance();
  void setStorage(std::shared_ptr<SecureStorage> storage) { storage_ = std::move(storage); }
  void setConfig(Config config) { config_ = std::move(config); }
  const Config& config() const { return config_; }
  // Forgets the session in memory only (a new process).
  void resetForTesting();

  PhotoStorageProviderType type() const override { return PhotoStorageProviderType::oneDrive; }
  std::optional<std::string> configurationBlocker() const override;
  base::Future<bool> authenticate() override;
  base::Future<bool> restoreSession() override;
  base::Future<void> signOut() override;
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override;
  base::Future<std::optional<std::string>> resolveDisplayUrl(std::string externalFileId) override;
  base::Future<bool> deleteFile(std::string externalFileId, std::string folderId) override;
  bool isAuthenticated() const override;
  std::optional<std::string> lastError() const override { return lastError_; }

  base::Future<OneDriveTestResult> testConnection();
  base::Future<std::optional<std::string>> resolveWebUrl(std::string externalFileId);
  // The web app's address of an item, the id encoded.
  std::string folderWebUrl(const std::string& id) const;
  const std::optional<std::string>& accountEmail() const { return accountEmail_; }

  static constexpr auto kGraphTimeLimit = std::chrono::seconds(20);
  static constexpr auto kSimpleUploadTimeLimit = std::chrono::seconds(45);
  static constexpr auto kSessionUploadTimeLimit = std::chrono::seconds(90);
  static constexpr auto kDeleteTimeLimit = std::chrono::seconds(15);
  // The token endpoint has no limit of its own; a day stands for none.
  static constexpr auto kTokenTimeLimit = std::chrono::hours(24);

 private:
  SecureStorage& storage();
  std::string tokenEndpoint() const;
  base::Future<void> loadTokens();
  base::Future<void> saveTokens(std::string accessToken, std::optional<std::string> refresh,
                                std::optional<std::int64_t> expiresIn,
                                std::optional<std::string> email);
  base::Future<bool> saveTokenAnswer(const http::Response& res);
  base::Future<bool> refreshAccessToken();
  base::Future<bool> refreshOnce();
  base::Future<bool> ensureToken();
  base::Future<void> loadAccountEmail();
  http::Headers authHeaders() const;
  base::Future<http::Response> graphGet(std::string path, base::Duration limit = kGraphTimeLimit);
  base::Future<http::Response> graphPost(std::string path, const base::Json& body);
  base::Future<std::optional<std::string>> ensureFolderPath(
      const std::vector<std::string>& segments);
  base::Future<std::optional<base::Json>> uploadToFolder(const std::string& bytes,
                                                         const std::string& fileName,
                                                         const std::string& parentId,
                                                         const std::string& mimeType);

  Config config_ = defaultConfig();
  std::shared_ptr<SecureStorage> storage_;
  http::HttpClient client_;
  std::optional<std::string> accessToken_;
  std::optional<std::string> refreshToken_;
  std::optional<base::DateTime> expiresAt_;
  std::optional<std::string> accountEmail_;
  std::optional<std::string> lastError_;
  std::optional<base::Future<bool>> refreshing_;  // the refresh under way
};

}  // namespace app
