/*
 * Answers the two APIs from memory: each server passes its requests to one handler, which picks a
 * branch by method and path and ends in a 404 when none fits. An upload's bytes go into uploads
 * and yield a token, batchCreate turns such a token into an entry of mediaItems, and a GET by id
 * reads that entry back. The picker side is driven by the polls counter, and its items can be
 * listed only once the count has reached setAtPoll. Tests steer and inspect all this through the
 * public fields, while tokens are judged by the OAuth fake.
 */
#include "platform/http/testing/fake_google_photos.h"

#include <nlohmann/json.hpp>

namespace http::testing {

namespace {

// Must stay above the three scopes built from it, since constants of one source file are
// initialized from top to bottom.
const std::string kScopes = "https://www.googleapis.com/auth/";
const std::string kAppend = kScopes + "photoslibrary.appendonly";
const std::string kReadApp = kScopes + "photoslibrary.readonly.appcreateddata";
const std::string kPicker = kScopes + "photospicker.mediaitems.readonly";

// The code goes out twice, as the HTTP status and inside the nested error object, so a client may
// read either.
void fail(SoupServerMessage* msg, int code, const std::string& status, const std::string& text) {
  respondJson(
      msg, code,
      nlohmann::json{{"error", {{"code", code}, {"message", text}, {"status", status}}}}.dump());
}

// Counts code points by skipping UTF-8 continuation bytes (binary 10xxxxxx): "é" is the two bytes
// C3 A9 and counts as 1.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Both handlers capture this, so the object must stay at its address while the servers run. The
// OAuth fake is kept by reference and has to outlive it.
FakeGooglePhotos::FakeGooglePhotos(const FakeGoogleOAuth& oauth)
    : oauth_(oauth),
      library_([this](SoupServerMessage* msg, const std::string& path) { library(msg, path); }),
      picker_([this](SoupServerMessage* msg, const std::string& path) { pickerApi(msg, path); }) {}

// Serves tests and the create request alike. The counter is shared with media items, so after
// "album-1" the first item made is "media-2".
std::string FakeGooglePhotos::addAlbum(const std::string& title) {
  albums.push_back({"album-" + std::to_string(++next_), title});
  return albums.back().id;
}

// On false the response has already been written, so the caller must return without answering
// again.
bool FakeGooglePhotos::authorized(SoupServerMessage* msg, const std::string& scope) {
  if (oauth_.allows(LocalServer::header(msg, "Authorization"), scope)) return true;
  // Asking again without a scope tells a live token that lacks the scope (403) from one that is no
  // good at all (401).
  if (oauth_.allows(LocalServer::header(msg, "Authorization"))) {
    fail(msg, 403, "PERMISSION_DENIED", "Request had insufficient authentication scopes.");
  } else {
    fail(msg, 401, "UNAUTHENTICATED", "Request had invalid authentication credentials.");
  }
  return false;
}

void FakeGooglePhotos::library(SoupServerMessage* msg, const std::string& path) {
  const std::string method = soup_server_message_get_method(msg);
  if (method == "POST" && path == "/v1/uploads") {
    if (!authorized(msg, kAppend)) return;
    if (LocalServer::header(msg, "Content-Type") != "application/octet-stream" ||
        LocalServer::header(msg, "X-Goog-Upload-Protocol") != "raw") {
      return fail(msg, 400, "INVALID_ARGUMENT", "Expected a raw upload.");
    }
    // Stored before the token is made, so the size is the upload's number counted from 1: the
    // first upload answers "upload-token-1".
    uploads.push_back({LocalServer::body(msg),
                       LocalServer::header(msg, "X-Goog-Upload-Content-Type"),
                       LocalServer::header(msg, "X-Goog-Upload-File-Name"),
                       LocalServer::header(msg, "X-Goog-Upload-Protocol")});
    return LocalServer::respond(msg, 200, "text/plain",
                                "upload-token-" + std::to_string(uploads.size()));
  }
  if (method == "POST" && path == "/v1/mediaItems:batchCreate") {
    if (!authorized(msg, kAppend)) return;
    // With exceptions off, malformed text gives a discarded value, which is no object and so ends
    // in the 400 below.
    auto body = nlohmann::json::parse(LocalServer::body(msg), nullptr, false);
    // The object test has to come first, because a string key on an array throws. On an object a
    // missing key reads as null and fails the array test.
    if (!body.is_object() || !body["newMediaItems"].is_array()) {
      return fail(msg, 400, "INVALID_ARGUMENT", "Request contains an invalid argument.");
    }
    const std::string albumId = body.value("albumId", "");
    // An empty or absent album id is allowed and leaves the items outside any album.
    if (!albumId.empty()) {
      bool known = false;
      for (const auto& a : albums) known = known || a.id == albumId;
      if (!known) return fail(msg, 400, "INVALID_ARGUMENT", "Invalid album id.");
    }
    nlohmann::json results = nlohmann::json::array();
    for (const auto& item : body["newMediaItems"]) {
      const std::string description = item.value("description", "");
      // The limit is in characters, not bytes: 1000 times "é" is 2000 bytes and still passes.
      if (characters(description) > 1000) {
        return fail(msg, 400, "INVALID_ARGUMENT", "Description is too long.");
      }
      const auto& simple = item["simpleMediaItem"];
      const std::string token = simple.value("uploadToken", "");
      if (token.rfind("upload-token-", 0) != 0) {
        return fail(msg, 400, "INVALID_ARGUMENT", "Invalid upload token.");
      }
      MediaItem made{"media-" + std::to_string(++next_), description, simple.value("fileName", ""),
                     albumId};
      mediaItems[made.id] = made;
      nlohmann::json media = {{"id", made.id},
                              {"description", description},
                              {"productUrl", "https://photos.google.example/lr/photo/" + made.id},
                              {"filename", made.filename}};
      // Only this answer obeys omitBaseUrl; the GET by id further down gives a baseUrl either way.
      if (!omitBaseUrl) media["baseUrl"] = library_.url("/lh/" + made.id);
      results.push_back(
          {{"uploadToken", token}, {"status", {{"message", "Success"}}}, {"mediaItem", media}});
    }
    return respondJson(msg, 200, nlohmann::json{{"newMediaItemResults", results}}.dump());
  }
  if (path == "/v1/albums" && method == "GET") {
    if (!authorized(msg, kReadApp)) return;
    // Counted after the token check but before the parameters are judged, so a list refused with
    // 400 counts too.
    ++albumLists;
    auto q = queryOf(msg);
    // A missing parameter reads as empty text and gives a page of 20.
    const int pageSize = q["pageSize"].empty() ? 20 : std::stoi(q["pageSize"]);
    if (pageSize > 50 || q["excludeNonAppCreatedData"] != "true") {
      return fail(msg, 400, "INVALID_ARGUMENT", "Request contains an invalid argument.");
    }
    nlohmann::json page = nlohmann::json::array();
    for (std::size_t i = 0; i < albums.size() && i < static_cast<std::size_t>(pageSize); ++i) {
      page.push_back({{"id", albums[i].id}, {"title", albums[i].title}});
    }
    nlohmann::json answer = {{"albums", page}};
    // With 21 albums and the default size, 20 are listed and the token says that more remain.
    if (albums.size() > static_cast<std::size_t>(pageSize)) answer["nextPageToken"] = "page-2";
    return respondJson(msg, 200, answer.dump());
  }
  if (path == "/v1/albums" && method == "POST") {
    if (!authorized(msg, kAppend)) return;
    // Counted ahead of the refusal, so a test can see that creation was tried even when it answers
    // 403.
    ++albumCreates;
    if (refuseAlbumCreate) return fail(msg, 403, "PERMISSION_DENIED", "Album creation refused.");
    auto body = nlohmann::json::parse(LocalServer::body(msg), nullptr, false);
    if (!body.is_object() || !body["album"].is_object()) {
      return fail(msg, 400, "INVALID_ARGUMENT", "Request contains an invalid argument.");
    }
    const std::string id = addAlbum(body["album"].value("title", ""));
    return respondJson(msg, 200, nlohmann::json{{"id", id}, {"title", albums.back().title}}.dump());
  }
  const std::string itemPrefix = "/v1/mediaItems/";
  if (method == "GET" && path.rfind(itemPrefix, 0) == 0) {
    if (!authorized(msg, kReadApp)) return;
    // Gives null on a bad escape; that is looked up as an empty id, which batchCreate never makes.
    // The result is ours to free.
    char* id = g_uri_unescape_string(path.substr(itemPrefix.size()).c_str(), nullptr);
    auto it = mediaItems.find(id ? id : "");
    g_free(id);
    if (it == mediaItems.end())
      return fail(msg, 404, "NOT_FOUND", "Requested entity was not found.");
    return respondJson(
        msg, 200,
        nlohmann::json{{"id", it->first}, {"baseUrl", library_.url("/lh/" + it->first)}}.dump());
  }
  // Reached without a token check, so an unknown path answers 404 even to a request with no token.
  fail(msg, 404, "NOT_FOUND", "Not found.");
}

void FakeGooglePhotos::pickerApi(SoupServerMessage* msg, const std::string& path) {
  const std::string method = soup_server_message_get_method(msg);
  // Checked before routing, so unlike the library side this covers unknown paths and the media
  // downloads too.
  if (!authorized(msg, kPicker)) return;
  if (method == "POST" && path == "/v1/sessions") {
    const std::string id = "sess-" + std::to_string(++sessions);
    return respondJson(msg, 200,
                       nlohmann::json{{"id", id},
                                      {"pickerUri", "https://photos.google.example/picker/" + id},
                                      {"mediaItemsSet", false}}
                           .dump());
  }
  if (method == "GET" && path.rfind("/v1/sessions/", 0) == 0) {
    // Counted across all sessions together. With setAtPoll at 3, polls 1 and 2 answer false, the
    // third and later ones true.
    ++polls;
    const bool set = setAtPoll > 0 && polls >= setAtPoll;
    // 13 is the length of "/v1/sessions/", so what remains is the session id, which is echoed as
    // sent.
    return respondJson(msg, 200,
                       nlohmann::json{{"id", path.substr(13)}, {"mediaItemsSet", set}}.dump());
  }
  if (method == "GET" && path == "/v1/mediaItems") {
    auto q = queryOf(msg);
    // The same test as in the poll, so items are refused until some poll has answered true.
    if (q["sessionId"].empty() || !(setAtPoll > 0 && polls >= setAtPoll)) {
      return fail(msg, 400, "FAILED_PRECONDITION", "Media items are not set yet.");
    }
    nlohmann::json items = nlohmann::json::array();
    for (const auto& p : picked) {
      nlohmann::json file = {{"baseUrl", picker_.url("/media/" + p.id)}};
      // An absent name or type leaves its key out altogether, which lets a test check how the app
      // copes without it.
      if (p.filename) file["filename"] = *p.filename;
      if (p.mimeType) file["mimeType"] = *p.mimeType;
      items.push_back({{"id", p.id}, {"type", "PHOTO"}, {"mediaFile", file}});
    }
    return respondJson(msg, 200, nlohmann::json{{"mediaItems", items}}.dump());
  }
  const std::string mediaPrefix = "/media/";
  if (method == "GET" && path.rfind(mediaPrefix, 0) == 0 && path.ends_with("=d")) {
    // The 2 drops the "=d" suffix: "/media/p1=d" gives "p1".
    const std::string id = path.substr(mediaPrefix.size(), path.size() - mediaPrefix.size() - 2);
    for (const auto& p : picked) {
      if (p.id != id) continue;
      if (p.forbidden) return LocalServer::respond(msg, 403, "text/plain", "forbidden");
      return LocalServer::respond(msg, 200, p.mimeType.value_or("image/jpeg").c_str(), p.bytes);
    }
  }
  fail(msg, 404, "NOT_FOUND", "Not found.");
}

}  // namespace http::testing
