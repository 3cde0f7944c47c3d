/*
 * Plays the server with one handler that logs the request, checks the key and then takes the first
 * branch that fits its method and path, or answers 404. Uploads land in assets under a fresh id,
 * by which the thumbnail and original are fetched. Albums are kept apart and hold only asset ids.
 * The status and body knobs are read at each request, so a test can change an answer between two
 * calls.
 */
#include "platform/http/testing/fake_immich.h"

#include "base/json.h"
#include "base/secure_random.h"
#include "platform/http/multipart.h"

namespace http::testing {
namespace {

std::string method(SoupServerMessage* msg) {
  return soup_server_message_get_method(msg);
}

void json(SoupServerMessage* msg, int status, const base::Json& value) {
  LocalServer::respondJson(msg, status, value.dump());
}

}  // namespace

// server_ is declared last, so it is built after the fields its handler reads and destroyed before
// them.
FakeImmich::FakeImmich(std::string apiKey)
    : apiKey_(std::move(apiKey)),
      server_([this](SoupServerMessage* msg, const std::string& path) { handle(msg, path); }) {}

void FakeImmich::handle(SoupServerMessage* msg, const std::string& path) {
  const std::string verb = method(msg);
  // Logged before the key check, so refused requests appear in the list too.
  requests.push_back(verb + " " + path);
  if (LocalServer::header(msg, "x-api-key") != apiKey_) {
    ++refusedKeys;
    return json(msg, 401, {{"message", "Invalid API key"}, {"statusCode", 401}});
  }
  // A nonzero knob replaces both status and body: 503 gives a 503 whose message is "knob".
  auto answer = [&](int knob, int status, const base::Json& value) {
    if (knob) return json(msg, knob, {{"message", "knob"}});
    json(msg, status, value);
  };
  if (verb == "GET" && path == "/api/server/ping")
    return answer(newPingStatus, 200, {{"res", "pong"}});
  if (verb == "GET" && path == "/api/server-info/ping")
    return answer(oldPingStatus, 200, {{"res", "pong"}});
  if (verb == "GET" && path == "/api/users/me") {
    // The text is sent as it stands, so it need not be valid JSON. When usersMeStatus is set as
    // well, the status wins.
    if (usersMeBody && !usersMeStatus) return LocalServer::respondJson(msg, 200, *usersMeBody);
    return answer(usersMeStatus, 200, {{"name", "Ada Field"}, {"email", "ada@example.com"}});
  }
  if (verb == "POST" && path == "/api/assets") {
    auto parts = parseMultipart(LocalServer::header(msg, "Content-Type"), LocalServer::body(msg));
    if (!parts) return json(msg, 400, {{"message", "not multipart"}});
    Asset asset;
    // Kept apart from the bytes so that an empty file still counts as sent.
    bool hasFile = false;
    for (const auto& part : *parts) {
      const std::string name = part.formName().value_or("");
      if (name == "assetData") {
        hasFile = true;
        asset.fileName = part.fileName().value_or("");
        asset.contentType = part.header("Content-Type").value_or("");
        asset.bytes = part.body;
      } else if (name == "deviceAssetId") {
        asset.deviceAssetId = part.body;
      } else if (name == "deviceId") {
        asset.deviceId = part.body;
      } else if (name == "fileCreatedAt") {
        asset.fileCreatedAt = part.body;
      } else if (name == "fileModifiedAt") {
        asset.fileModifiedAt = part.body;
      }
    }
    // Checked only after the loop, since the parts may come in any order.
    if (!hasFile || asset.deviceAssetId.empty() || asset.deviceId.empty() ||
        asset.fileCreatedAt.empty() || asset.fileModifiedAt.empty())
      return json(msg, 400, {{"message", "missing fields"}});
    asset.id = base::uuidV4();
    // Stored before the callback and the replaced answer, so onUpload finds the asset in place and
    // a test can play a server that saved the file but reported a failure.
    assets.push_back(asset);
    if (onUpload) onUpload();
    if (uploadAnswer)
      return LocalServer::respond(msg, uploadAnswer->first, "application/json",
                                  uploadAnswer->second);
    return json(msg, 201, {{"id", asset.id}, {"status", "created"}});
  }
  if (path == "/api/albums" && (verb == "GET" || verb == "POST")) {
    if (albumsStatus) return json(msg, albumsStatus, {{"message", "knob"}});
    if (verb == "GET") {
      base::Json list = base::Json::array();
      for (const auto& a : albums)
        list.push_back(
            {{"id", a.id}, {"albumName", a.albumName}, {"assetCount", a.assetIds.size()}});
      return json(msg, 200, list);
    }
    // A missing albumName reads as null and fails the string test, while a missing description
    // just becomes empty.
    auto body = base::json::tryParse(LocalServer::body(msg));
    if (!body || !body->is_object() || !(*body)["albumName"].is_string())
      return json(msg, 400, {{"message", "albumName required"}});
    Album album{base::uuidV4(),
                (*body)["albumName"].get<std::string>(),
                body->value("description", std::string()),
                {}};
    albums.push_back(album);
    return json(msg, 201, {{"id", album.id}, {"albumName", album.albumName}});
  }
  const std::string albumsPrefix = "/api/albums/";
  if (verb == "PUT" && path.rfind(albumsPrefix, 0) == 0 && path.ends_with("/assets")) {
    // The 7 is the length of "/assets": "/api/albums/ab12/assets" gives "ab12".
    const std::string id = path.substr(albumsPrefix.size(), path.size() - albumsPrefix.size() - 7);
    for (auto& a : albums) {
      if (a.id != id) continue;
      // Read only once the album is found, so an unknown album answers 404 whatever the body
      // holds.
      auto body = base::json::tryParse(LocalServer::body(msg));
      if (!body || !body->is_object() || !(*body)["ids"].is_array())
        return json(msg, 400, {{"message", "ids required"}});
      base::Json out = base::Json::array();
      // Ids are added in the order sent and are not looked up in assets, so each one is reported
      // as a success.
      for (const auto& assetId : (*body)["ids"]) {
        a.assetIds.push_back(assetId.get<std::string>());
        out.push_back({{"id", assetId}, {"success", true}});
      }
      return json(msg, 200, out);
    }
    return json(msg, 404, {{"message", "Album not found"}});
  }
  const std::string assetsPrefix = "/api/assets/";
  if (verb == "GET" && path.rfind(assetsPrefix, 0) == 0) {
    const std::string rest = path.substr(assetsPrefix.size());
    const auto slash = rest.find('/');
    // Without a slash the whole rest is the id and the tail is empty. "ab12/original" splits into
    // "ab12" and "/original".
    const std::string id = rest.substr(0, slash);
    const std::string what = slash == std::string::npos ? "" : rest.substr(slash);
    for (const auto& a : assets) {
      if (a.id != id) continue;
      if (what == "/original") return LocalServer::respond(msg, 200, "image/jpeg", a.bytes);
      if (what == "/thumbnail")
        return LocalServer::respond(msg, 200, "image/jpeg", "thumbnail of " + a.id);
    }
    // Also reached for a known asset when the tail is neither of the two above.
    return json(msg, 404, {{"message", "Asset not found"}});
  }
  json(msg, 404, {{"message", "Not found"}});
}

}  // namespace http::testing
