// Job photos on a self-hosted Immich server: one album per job, every request signed with the
// user's API key in "x-api-key". The server address and key live in secure storage.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/backend/supabase/secure_storage.h"
#include "app/services/photos/photo_storage_provider.h"
#include "base/future.h"
#include "platform/http/http_client.h"

namespace app {

class ImmichConfigService {
 public:
  static constexpr const char* kStorageKey = "immich_config";
  static ImmichConfigService& instance();

  void setStorage(std::shared_ptr<SecureStorage> storage) { storage_ = std::move(storage); }

  const std::optional<std::string>& serverUrl() const { return serverUrl_; }
  const std::optional<std::string>& apiKey() const { return apiKey_; }
  bool isConfigured() const { return serverUrl_ && apiKey_; }

  // Nothing saved leaves what is in memory; an unreadable value keeps what was read before it.
  base::Future<void> loadConfig();
  // Trims both, drops one trailing "/" of the address; a failing store raises to the caller.
  base::Future<void> saveConfig(std::string serverUrl, std::string apiKey);

  // The address as it is saved and tested: trimmed, one trailing "/" removed.
  static std::string normalizeServerUrl(std::string_view text);

  // Forgets what is in memory (tests).
  void resetForTesting();

 private:
  SecureStorage& storage();
  std::shared_ptr<SecureStorage> storage_;
  std::optional<std::string> serverUrl_;
  std::optional<std::string> apiKey_;
};

struct ImmichConnectionResult {
  bool ok = false;
  std::string message;
};

class ImmichService : public PhotoStorageProvider {
 public:
  static ImmichService& instance();

  PhotoStorageProviderType type() const override { return PhotoStorageProviderType::immich; }
  base::Future<std::optional<std::string>> uploadJobPhoto(PhotoUpload upload) override;
  std::optional<std::string> lastError() const override { return lastError_; }

  // Tries the address and key without saving them.
  base::Future<ImmichConnectionResult> testConnection(std::string serverUrl, std::string apiKey);

  // Addresses of an asset's preview and full-size picture on the configured server.
  std::optional<std::string> thumbnailUrl(const std::string& assetId) const;
  std::optional<std::string> originalUrl(const std::string& assetId) const;
  // The header that shows the pictures, absent without a key.
  std::optional<http::Headers> imageHeaders() const;

  // The asset id in an upload answer: a JSON object's "id" (a number as its decimal text), else
  // a bare UUID-shaped text.
  static std::optional<std::string> parseAssetId(const std::string& body);

  static constexpr auto kTestTimeLimit = std::chrono::seconds(12);
  // Requests the Immich server has no time limit for still end some day.
  static constexpr auto kNoTimeLimit = std::chrono::hours(24);

 private:
  // The server and its key are taken once per upload and handed down, so a change of settings
  // while it runs sends nothing of it to the other server.
  struct Server {
    std::string url;
    http::Headers headers;
  };
  static std::string assetUrl(const std::string& server, const std::string& assetId,
                              const std::string& tail);
  base::Future<std::optional<std::string>> uploadAsset(Server server, const std::string& bytes,
                                                       const std::string& fileName,
                                                       const std::string& ownerId);
  base::Future<std::optional<std::string>> findOrCreateAlbum(Server server, std::string name);
  base::Future<void> addAssetToAlbum(Server server, std::string albumId, std::string assetId);

  ImmichConfigService& config() const { return ImmichConfigService::instance(); }
  http::HttpClient client_;
  // Album ids by server and album name: a server change must not reuse another server's ids.
  std::map<std::pair<std::string, std::string>, std::string> albums_;
  std::optional<std::string> lastError_;
};

}  // namespace app
