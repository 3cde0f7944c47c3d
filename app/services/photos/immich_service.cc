#include "app/services/photos/immich_service.h"

#include <cctype>
#include <functional>

#include "app/backend/supabase/supa_loom.h"
#include "app/utils/job_photo_path.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/http/multipart.h"

namespace app {
ImmichConfigService& ImmichConfigService::instance() {
  static ImmichConfigService* service = new ImmichConfigService();
  return *service;
}

SecureStorage& ImmichConfigService::storage() {
  if (!storage_) storage_ = std::make_shared<ChannelSecureStorage>();
  return *storage_;
}

std::string ImmichConfigService::normalizeServerUrl(std::string_view text) {
  std::string url = trimText(text);
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void ImmichConfigService::resetForTesting() {
  serverUrl_.reset();
  apiKey_.reset();
}

base::Future<void> ImmichConfigService::loadConfig() {
  try {
    auto saved = co_await storage().read(kStorageKey);
    if (!saved) co_return;
    const base::Json value = base::Json::parse(*saved);
    if (!value.is_object()) throw std::runtime_error("not a JSON object");
    auto read = [&](const char* key) -> std::optional<std::string> {
      auto it = value.find(key);
      if (it == value.end() || it->is_null()) return std::nullopt;
      if (!it->is_string()) throw std::runtime_error(std::string(key) + " is not a text");
      return it->get<std::string>();
    };
    serverUrl_ = read("server_url");
    apiKey_ = read("api_key");
  } catch (const std::exception& e) {
    base::debugConsole(std::string("ImmichConfigService.loadConfig error: ") + e.what());
  }
}

base::Future<void> ImmichConfigService::saveConfig(std::string serverUrl, std::string apiKey) {
  const std::string url = normalizeServerUrl(serverUrl);
  const std::string key = trimText(apiKey);
  // Written in this order, as other readers of the key expect.
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["server_url"] = url;
  value["api_key"] = key;
  co_await storage().write(kStorageKey, value.dump());
  serverUrl_ = url;
  apiKey_ = key;
}

ImmichService& ImmichService::instance() {
  static ImmichService* service = new ImmichService();
  return *service;
}

std::string ImmichService::assetUrl(const std::string& server, const std::string& assetId,
                                    const std::string& tail) {
  return server + "/api/assets/" + http::encodeComponent(assetId) + tail;
}

std::optional<http::Headers> ImmichService::imageHeaders() const {
  const auto& key = config().apiKey();
  if (!key || key->empty()) return std::nullopt;
  return http::Headers{{"x-api-key", *key}};
}

std::optional<std::string> ImmichService::thumbnailUrl(const std::string& assetId) const {
  const auto& server = config().serverUrl();
  if (!server || assetId.empty()) return std::nullopt;
  return assetUrl(*server, assetId, "/thumbnail?size=preview");
}

std::optional<std::string> ImmichService::originalUrl(const std::string& assetId) const {
  const auto& server = config().serverUrl();
  if (!server || assetId.empty()) return std::nullopt;
  return assetUrl(*server, assetId, "/original");
}

std::optional<std::string> ImmichService::parseAssetId(const std::string& body) {
  if (auto value = base::json::tryParse(body); value && value->is_object()) {
    auto it = value->find("id");
    if (it != value->end() && !it->is_null())
      return it->is_string() ? it->get<std::string>() : it->dump();
  }
  std::string bare;
  for (char c : body)
    if (c != '"') bare += c;
  bare = trimText(bare);
  if (bare.size() != 36) return std::nullopt;
  for (char c : bare)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
  return bare;
}

base::Future<ImmichConnectionResult> ImmichService::testConnection(std::string serverUrl,
                                                                   std::string apiKey) {
  lastError_.reset();
  const std::string address = ImmichConfigService::normalizeServerUrl(serverUrl);
  const std::string key = trimText(apiKey);
  auto failed = [this](std::string message) {
    lastError_ = message;
    return ImmichConnectionResult{false, std::move(message)};
  };
  if (address.empty() || key.empty())
    co_return failed("Enter the Immich server URL and API key first.");
  const http::Headers headers = {{"x-api-key", key}, {"Accept", "application/json"}};
  try {
    auto ping = co_await client_.get(address + "/api/server/ping", headers, kTestTimeLimit);
    if (ping.status == 401 || ping.status == 403)
      co_return failed("Immich rejected the API key (HTTP " + std::to_string(ping.status) + ").");
    if (ping.status != 200) {
      // Servers before the ping moved answer only at the older path.
      auto old = co_await client_.get(address + "/api/server-info/ping", headers, kTestTimeLimit);
      if (old.status != 200)
        co_return failed("Could not reach Immich at " + address + " (HTTP " +
                         std::to_string(ping.status) +
                         "). Check the URL, TLS certificate, and that the server allows this app "
                         "(CORS on web).");
    }
    std::string message = "Immich server responded.";
    auto me = co_await client_.get(address + "/api/users/me", headers, kTestTimeLimit);
    if (me.status == 200) {
      const auto user = base::json::tryParse(me.text());
      const auto who = user ? base::json::field<std::string>(*user, "name").value : std::nullopt;
      const auto email = user ? base::json::field<std::string>(*user, "email").value : std::nullopt;
      if (who || email) message = "Connected as " + (who ? *who : *email) + ".";
    }
    co_return ImmichConnectionResult{true, message};
  } catch (const std::exception& e) {
    co_return failed(std::string("Could not reach Immich: ") + e.what());
  }
}

base::Future<std::optional<std::string>> ImmichService::uploadAsset(Server server,
                                                                    const std::string& bytes,
                                                                    const std::string& fileName,
                                                                    const std::string& ownerId) {
  const std::string timestamp = utcTimestampNow();
  auto body = http::MultipartBody::formData();
  body.addField("deviceAssetId", ownerId + "-" + fileName + "-" +
                                     std::to_string(std::hash<std::string>{}(timestamp)))
      .addField("deviceId", "baltrune")
      .addField("fileCreatedAt", timestamp)
      .addField("fileModifiedAt", timestamp)
      .addFile("assetData", fileName, "application/octet-stream", bytes);
  http::Request request = body.toRequest(http::Method::kPost, server.url + "/api/assets");
  request.headers = server.headers;
  request.timeLimit = kNoTimeLimit;
  auto res = co_await client_.send(std::move(request));
  if (res.status == 200 || res.status == 201) {
    if (auto id = parseAssetId(res.text())) co_return id;
    lastError_ = "Immich upload succeeded but no asset id was returned.";
    co_return std::nullopt;
  }
  lastError_ = "Immich upload failed (HTTP " + std::to_string(res.status) + "): " + res.text();
  base::debugConsole(*lastError_);
  co_return std::nullopt;
}

base::Future<std::optional<std::string>> ImmichService::findOrCreateAlbum(Server server,
                                                                          std::string name) {
  const auto cacheKey = std::make_pair(server.url, name);
  if (auto it = albums_.find(cacheKey); it != albums_.end()) co_return it->second;
  auto list = co_await client_.get(server.url + "/api/albums", server.headers, kNoTimeLimit);
  if (list.status == 200) {
    const auto albums = base::json::tryParse(list.text());
    if (albums && albums->is_array()) {
      for (const auto& album : *albums) {
        if (base::json::field<std::string>(album, "albumName").value != name) continue;
        if (auto id = base::json::field<std::string>(album, "id").value) {
          albums_[cacheKey] = *id;
          co_return id;
        }
      }
    }
  }
  base::Json request = {{"albumName", name}, {"description", "Baltrune job photos"}};
  auto made = co_await client_.post(server.url + "/api/albums", request.dump(), "application/json",
                                    server.headers, kNoTimeLimit);
  if (!made.ok()) {
    base::debugConsole("ImmichService.createAlbum " + std::to_string(made.status) + ": " +
                       made.text());
    co_return std::nullopt;
  }
  const auto album = base::json::tryParse(made.text());
  auto id = album ? base::json::field<std::string>(*album, "id").value : std::nullopt;
  if (id) albums_[cacheKey] = *id;
  co_return id;
}

base::Future<void> ImmichService::addAssetToAlbum(Server server, std::string albumId,
                                                  std::string assetId) {
  http::Request request;
  request.method = http::Method::kPut;
  request.url = server.url + "/api/albums/" + http::encodeComponent(albumId) + "/assets";
  request.headers = server.headers;
  request.contentType = "application/json";
  request.body = base::Json{{"ids", {assetId}}}.dump();
  request.timeLimit = kNoTimeLimit;
  auto res = co_await client_.send(std::move(request));
  if (!res.ok())
    base::debugConsole("ImmichService.addToAlbum " + std::to_string(res.status) + ": " +
                       res.text());
}

base::Future<std::optional<std::string>> ImmichService::uploadJobPhoto(PhotoUpload upload) {
  lastError_.reset();
  co_await config().loadConfig();
  if (!config().isConfigured()) {
    lastError_ = "Immich is not connected. Open Settings → Immich.";
    co_return std::nullopt;
  }
  const Server server{*config().serverUrl(),
                      {{"x-api-key", *config().apiKey()}, {"Accept", "application/json"}}};
  const PhotoUploadPlace place = photoUploadPlace(upload);
  const std::string album = JobPhotoPath::albumName(place.clientName, place.firstJobWord,
                                                    place.secondJobWord, place.date);
  // One of the two is always given by the attachment service.
  const std::string ownerId = upload.jobId ? std::to_string(*upload.jobId)
                              : upload.qualityInspectionId
                                  ? std::to_string(*upload.qualityInspectionId)
                                  : std::string();
  try {
    auto assetId = co_await uploadAsset(server, upload.fileBytes, upload.fileName, ownerId);
    if (!assetId) co_return std::nullopt;
    auto albumId = co_await findOrCreateAlbum(server, album);
    if (albumId) co_await addAssetToAlbum(server, *albumId, *assetId);
    const std::string fileUrl = assetUrl(server.url, *assetId, "/thumbnail?size=preview");
    if (!upload.caption) upload.caption = album;
    base::Json row = attachmentRowFor(upload, PhotoStorageProviderType::immich,
                                      StoredPhoto{fileUrl, *assetId, album, albumId.value_or("")});
    if (!albumId) row["drive_folder_id"] = nullptr;
    auto insert = SupaLoom::client()->from("job_attachments");
    insert.insert(std::move(row));
    co_await insert.execute();
    co_return fileUrl;
  } catch (const std::exception& e) {
    lastError_ = std::string("Immich upload failed: ") + e.what();
    base::debugConsole(std::string("ImmichService.uploadJobPhoto error: ") + e.what());
    co_return std::nullopt;
  }
}

}  // namespace app
