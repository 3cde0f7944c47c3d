/*
 * Stores job photos in the signed-in person's Google Photos library and reads photos back from it.
 * An upload goes through a fixed chain: get a client, find or create the job's album, send the
 * bytes for an upload token, turn the token into a media item, then insert the attachment row.
 * Picking runs a separate session that is polled until the person has chosen. Requests pass
 * through `send`, which needs the client bound by `bindAccount`, so the entry points call
 * `ensureClient` first. Album ids are remembered per account, and sign-out drops them with the
 * client.
 */
#include "app/services/photos/google_photos_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "app/utils/job_photo_path.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "base/json.h"

namespace app {

namespace {

// Names this service's own saved session, so its sign-in is kept under a separate key with its own
// scopes.
constexpr char kPhotosSessionKey[] = "google_photos_session";

// Counts code points, not bytes, so a multi-byte character is never cut in half. For example,
// "aéb" with a count of 2 gives "aé", which is three bytes in UTF-8.
std::string firstCodePoints(const std::string& text, std::size_t count) {
  auto points = codePoints(text);
  if (points.size() <= count) return text;
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += points[i];
  return out;
}

// The path must begin with a slash: "/albums" becomes the host followed by "/v1/albums".
std::string libraryUrl(const std::string& path) {
  return GoogleHosts::current().photosLibrary + "/v1" + path;
}

std::string pickerUrl(const std::string& path) {
  return GoogleHosts::current().photosPicker + "/v1" + path;
}

http::Request jsonPost(std::string url, const base::Json& body) {
  http::Request request;
  request.method = http::Method::kPost;
  request.url = std::move(url);
  request.contentType = "application/json";
  request.body = body.dump();
  return request;
}

// Where two literals stand without a comma between them, C++ joins them into one entry. A comma
// added there would break that step over two lines in the message.
const char* const kDeniedLines[] = {
    "Photos permission was denied. In Google Cloud (same project as Drive):",
    "1) Enable \u201cPhotos Library API\u201d and \u201cGoogle Photos Picker API\u201d.",
    "2) OAuth \u2192 Data Access: add photoslibrary.appendonly, "
    "photoslibrary.readonly.appcreateddata, photospicker.mediaitems.readonly.",
    "3) If the app is in Testing, add this Google account as a Test user.",
    "4) On the phone: Settings \u2192 Google \u2192 Connected apps \u2192 Baltrune \u2192 Remove "
    "access, then try Connect again.",
};

// The newline goes in front of each line except the first, so the text neither starts nor ends
// with one.
std::string deniedText() {
  std::string out;
  for (const char* line : kDeniedLines) out += (out.empty() ? "" : "\n") + std::string(line);
  return out;
}

}  // namespace

// Allocated once and never deleted, so no destructor runs at exit while a pending call might still
// use the service.
GooglePhotosService& GooglePhotosService::instance() {
  static auto* service = new GooglePhotosService();
  return *service;
}

// The same list goes into the sign-in configuration and into `requestScopes`, so a scope added
// here is both asked for and checked.
const std::vector<std::string>& GooglePhotosService::photosScopes() {
  static const std::vector<std::string> scopes = {
      std::string(kGoogleScopeBase) + "photoslibrary.appendonly",
      std::string(kGoogleScopeBase) + "photoslibrary.readonly.appcreateddata",
      std::string(kGoogleScopeBase) + "photospicker.mediaitems.readonly",
  };
  return scopes;
}

// Built on first use, and the client id is read only then; a later change of the id has no effect
// until `resetForTesting` drops the object. "email" is added because the account's address is the
// key of the album cache.
GoogleSignIn& GooglePhotosService::googleSignIn() {
  if (!googleSignIn_) {
    std::vector<std::string> scopes = {"email"};
    scopes.insert(scopes.end(), photosScopes().begin(), photosScopes().end());
    googleSignIn_ = std::make_unique<GoogleSignIn>(
        GoogleSignIn::Config{.clientId = AppConfig::googleSignInServerClientId(),
                             .scopes = std::move(scopes),
                             .storageKey = kPhotosSessionKey});
  }
  return *googleSignIn_;
}

bool GooglePhotosService::configured() const {
  return AppConfig::isGoogleOAuthConfigured();
}

std::optional<std::string> GooglePhotosService::configurationBlocker() const {
  if (configured()) return std::nullopt;
  return "Google Photos uses the same OAuth client IDs as Google Drive. Set googleWebClientId / "
         "googleIosClientId in AppConfig, enable Photos Library API and Photos Picker API in "
         "Google Cloud, then rebuild.";
}

// Client and address are set together, after both checks, so a failed attempt leaves an earlier
// binding as it was.
base::Future<bool> GooglePhotosService::bindAccount(std::optional<GoogleAccount> account) {
  if (!account) co_return false;
  auto client = googleSignIn().authClient();
  if (!client) co_return false;
  authClient_ = std::move(client);
  accountEmail_ = account->email;
  co_return true;
}

void GooglePhotosService::resetForTesting() {
  googleSignIn_.reset();
  authClient_.reset();
  accountEmail_.reset();
  albumIds_.clear();
  lastError_.reset();
}

// Tries only the silent sign-in and turns a thrown error into false, so `ensureClient` can go on
// to the interactive one. An existing client is kept without asking again.
base::Future<bool> GooglePhotosService::restoreSession() {
  if (!configured()) co_return false;
  if (authClient_) co_return true;
  std::string failure;
  try {
    co_return co_await bindAccount(co_await googleSignIn().signInSilently());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("GooglePhotosService.restoreSession error: " + failure);
  co_return false;
}

// Clears the last error first, then sets it on each path that returns false, so a caller can show
// it right after a failure. Signing in is not enough: the Photos scopes must be granted as well
// before the client is bound.
base::Future<bool> GooglePhotosService::authenticate() {
  lastError_.reset();
  if (!configured()) {
    lastError_ = configurationBlocker();
    base::debugConsole("GooglePhotosService.authenticate blocked: OAuth not configured");
    co_return false;
  }
  std::string failure;
  try {
    auto account = co_await googleSignIn().signIn();
    if (!account) {
      lastError_ =
          "Sign-in was cancelled. Tap Connect again and choose your Google account. If the "
          "consent sheet never appears, add your email under Google Cloud \u2192 OAuth consent "
          "screen \u2192 Audience \u2192 Test users.";
      co_return false;
    }
    if (co_await googleSignIn().requestScopes(photosScopes())) {
      const bool bound = co_await bindAccount(account);
      if (!bound) {
        lastError_ =
            "Signed in but could not get a Photos access token. Check that the Web client ID is "
            "set as serverClientId and Photos APIs are enabled.";
      }
      co_return bound;
    }
    lastError_ = deniedText();
    // Revoked, so the next Connect asks for the whole grant again.
    bool revoked = true;
    // `co_await` is not allowed inside a catch handler, so the handler only notes the failure and
    // the plain sign-out runs after it. Without that fallback a failed revocation would leave the
    // account signed in without the needed permission.
    try {
      co_await googleSignIn().disconnect();
    } catch (const std::exception&) {
      revoked = false;
    }
    if (!revoked) co_await googleSignIn().signOut();
    authClient_ = nullptr;
    accountEmail_.reset();
    co_return false;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  lastError_ = "Google Photos sign-in failed: " + failure;
  base::debugConsole("GooglePhotosService.authenticate error: " + failure);
  co_return false;
}

// Tests the pointer instead of calling `googleSignIn()`, so signing out never creates a sign-in
// object. A failure there is only logged, and the client, address and album ids are dropped
// regardless.
base::Future<void> GooglePhotosService::signOut() {
  if (googleSignIn_) {
    try {
      co_await googleSignIn_->signOut();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("GooglePhotosService.signOut: ") + e.what());
    }
  }
  authClient_ = nullptr;
  accountEmail_.reset();
  albumIds_.clear();
}

// Goes from cheapest to most intrusive: the bound client, the saved session, then a sign-in that
// can ask the person. Uploading, resolving a link and picking can therefore all lead to a sign-in
// prompt.
base::Future<bool> GooglePhotosService::ensureClient() {
  if (authClient_) co_return true;
  if (co_await restoreSession()) co_return true;
  co_return co_await authenticate();
}

base::Future<http::Response> GooglePhotosService::send(http::Request request) {
  // The local copy keeps the client alive through the await, even if a sign-out clears
  // `authClient_` in the meantime.
  auto client = authClient_;
  // Thrown, not returned, so a caller without its own try block passes this on to whoever awaits
  // it.
  if (!client) throw std::runtime_error("Google Photos is not connected.");
  co_return co_await client->send(std::move(request));
}

// Looks in the cache, then in the albums this app created, and creates one only if neither has the
// exact title. A refused creation gives nothing, which the upload treats as "no album" and not as
// a failure.
base::Future<std::optional<std::string>> GooglePhotosService::findOrCreateAlbum(std::string title) {
  auto& albums = albumIds_[accountEmail_.value_or("")];
  if (auto it = albums.find(title); it != albums.end()) co_return it->second;

  http::Request list;
  list.url = libraryUrl("/albums?pageSize=50&excludeNonAppCreatedData=true");
  http::Response listed = co_await send(std::move(list));
  // A failed or unreadable listing is not an error here; the code falls through to creating the
  // album.
  if (listed.status == 200) {
    base::Json body = base::json::tryParse(listed.text()).value_or(nullptr);
    if (body.is_object() && body.contains("albums") && body["albums"].is_array()) {
      for (const auto& album : body["albums"]) {
        auto id = base::json::field<std::string>(album, "id").value;
        if (id && base::json::field<std::string>(album, "title").value == title) {
          // Looked up afresh instead of through `albums`: a sign-out during the await clears the
          // outer map and would leave that reference dangling.
          albumIds_[accountEmail_.value_or("")][title] = *id;
          co_return *id;
        }
      }
    }
  }

  http::Response made =
      co_await send(jsonPost(libraryUrl("/albums"), {{"album", {{"title", title}}}}));
  if (!made.ok()) {
    base::debugConsole("GooglePhotosService.createAlbum " + std::to_string(made.status) + ": " +
                       made.text());
    co_return std::nullopt;
  }
  auto id =
      base::json::field<std::string>(base::json::tryParse(made.text()).value_or(nullptr), "id")
          .value;
  if (id) albumIds_[accountEmail_.value_or("")][title] = *id;
  co_return id;
}

// The reference parameters must outlive the whole request. They do because the caller awaits the
// call at once and holds the upload itself.
base::Future<std::optional<std::string>> GooglePhotosService::uploadBytes(
    const std::string& bytes, const std::string& fileName, const std::string& mimeType) {
  http::Request request;
  request.method = http::Method::kPost;
  request.url = libraryUrl("/uploads");
  request.contentType = "application/octet-stream";
  request.body = bytes;
  request.headers = {{"X-Goog-Upload-Content-Type", mimeType},
                     {"X-Goog-Upload-Protocol", "raw"},
                     {"X-Goog-Upload-File-Name", fileName}};
  // The whole photo travels in this one request, so it gets two minutes.
  request.timeLimit = std::chrono::seconds(120);
  http::Response response = co_await send(std::move(request));
  if (!response.ok()) {
    base::debugConsole("GooglePhotosService.uploadBytes " + std::to_string(response.status) + ": " +
                       response.text());
    co_return std::nullopt;
  }
  // The answer is the token itself as plain text, not JSON. A blank one counts as a failure, since
  // no item can be made from it.
  std::string token = trimText(response.text());
  if (token.empty()) co_return std::nullopt;
  co_return token;
}

// Nothing is recorded until Google has returned an item id, so a failure at an earlier step leaves
// no row. The result is the same address that the row stores.
base::Future<std::optional<std::string>> GooglePhotosService::uploadJobPhoto(PhotoUpload upload) {
  if (!co_await ensureClient()) co_return std::nullopt;
  const PhotoUploadPlace place = photoUploadPlace(upload);
  const std::string album = JobPhotoPath::albumName(place.clientName, place.firstJobWord,
                                                    place.secondJobWord, place.date);
  const auto albumId = co_await findOrCreateAlbum(album);
  const auto token = co_await uploadBytes(upload.fileBytes, upload.fileName,
                                          upload.mimeType.value_or("image/jpeg"));
  if (!token) co_return std::nullopt;

  std::string description = trimText(upload.caption.value_or(""));
  // A caption that is missing or only spaces becomes "Job photo"; the cut to the length limit
  // comes after trimming, so spaces do not use it up.
  if (description.empty()) description = "Job photo";
  description = firstCodePoints(description, kMaxDescriptionChars);
  // The extra braces make `newMediaItems` an array holding one object, which is why only the first
  // result is read below.
  base::Json body = {
      {"newMediaItems",
       {{{"description", description},
         {"simpleMediaItem", {{"fileName", upload.fileName}, {"uploadToken", *token}}}}}}};
  // Left out entirely when there is no album; the photo then goes into the library alone.
  if (albumId) body["albumId"] = *albumId;
  http::Response created = co_await send(jsonPost(libraryUrl("/mediaItems:batchCreate"), body));
  if (!created.ok()) {
    base::debugConsole("GooglePhotosService.batchCreate " + std::to_string(created.status) + ": " +
                       created.text());
    co_return std::nullopt;
  }
  base::Json answer = base::json::tryParse(created.text()).value_or(nullptr);
  // The shape is checked before index 0 is read, because a successful status does not prove that
  // the list exists or has an entry.
  if (!answer.is_object() || !answer.contains("newMediaItemResults") ||
      !answer["newMediaItemResults"].is_array() || answer["newMediaItemResults"].empty()) {
    co_return std::nullopt;
  }
  const base::Json& first = answer["newMediaItemResults"][0];
  // A result can come without a media item; the null then has no id, and the upload ends at the
  // next check.
  const base::Json item =
      first.is_object() && first.contains("mediaItem") ? first["mediaItem"] : base::Json(nullptr);
  const auto id = base::json::field<std::string>(item, "id").value;
  if (!id || id->empty()) co_return std::nullopt;

  // The first address available wins: the image address with a size limit of 1600 by 1600, the
  // item's product page as given, or a web address built from the encoded id.
  std::string display;
  if (auto base = base::json::field<std::string>(item, "baseUrl").value; base && !base->empty()) {
    display = *base + "=w1600-h1600";
  } else if (auto product = base::json::field<std::string>(item, "productUrl").value;
             product && !product->empty()) {
    display = *product;
  } else {
    display = GoogleHosts::current().photosWeb + "/lr/photo/" + http::encodeComponent(*id);
  }
  base::Json row = attachmentRowFor(upload, type(),
                                    {.fileUrl = display,
                                     .externalFileId = *id,
                                     .folderPath = album,
                                     .folderId = albumId.value_or("")});
  // The empty folder id passed above stands for "no album" and is replaced by null, so the row
  // does not name a folder with an empty id.
  if (!albumId) row["drive_folder_id"] = nullptr;
  co_await SupaLoom::client()->from("job_attachments").insert(std::move(row)).execute();
  co_return display;
}

// Asks Google for the item again, so the address is a current one and not the one saved at upload.
// An empty id, a status other than 200, a missing address or a thrown error all give nothing.
base::Future<std::optional<std::string>> GooglePhotosService::resolveDisplayUrl(
    std::string externalFileId) {
  if (externalFileId.empty()) co_return std::nullopt;
  if (!co_await ensureClient()) co_return std::nullopt;
  std::string failure;
  try {
    http::Request request;
    request.url = libraryUrl("/mediaItems/" + http::encodeComponent(externalFileId));
    http::Response response = co_await send(std::move(request));
    if (response.status != 200) co_return std::nullopt;
    auto base = base::json::field<std::string>(
                    base::json::tryParse(response.text()).value_or(nullptr), "baseUrl")
                    .value;
    if (!base || base->empty()) co_return std::nullopt;
    co_return *base + "=w800-h800";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("GooglePhotosService.resolveDisplayUrl error: " + failure);
  co_return std::nullopt;
}

// Opens a picker session, hands its address to `openPicker`, then polls until the choice is
// complete or time runs out. An empty list can mean a timeout, a refused request or nothing usable
// chosen; errors thrown by `send` are not caught here.
base::Future<std::vector<PickedGooglePhoto>> GooglePhotosService::pickFromLibrary(
    OpenPicker openPicker) {
  std::vector<PickedGooglePhoto> photos;
  if (!co_await ensureClient()) co_return photos;
  http::Response made = co_await send(jsonPost(pickerUrl("/sessions"), base::Json::object()));
  if (!made.ok()) {
    base::debugConsole("GooglePhotosService.createSession " + std::to_string(made.status) + ": " +
                       made.text());
    co_return photos;
  }
  const base::Json session = base::json::tryParse(made.text()).value_or(nullptr);
  const auto sessionId = base::json::field<std::string>(session, "id").value;
  const auto pickerUri = base::json::field<std::string>(session, "pickerUri").value;
  if (!sessionId || !pickerUri) co_return photos;

  // Awaited before the deadline is set, so time spent inside the callback is not taken from the
  // person's choosing time.
  co_await openPicker(*pickerUri);

  base::Clock& clock = base::Clock::current();
  // The multiplication is done in 64 bits: in a 32-bit int, 2148 seconds or more would overflow as
  // microseconds. The monotonic clock keeps the limit right if the device's time is changed.
  const std::int64_t deadline = clock.monotonicMicros() + std::int64_t{kPickSeconds} * 1'000'000;
  while (clock.monotonicMicros() < deadline) {
    // The wait comes before the request, so the first poll is delayed too, and one begun just
    // before the deadline may finish after it.
    co_await base::delay(std::chrono::seconds(kPollSeconds));
    http::Request poll;
    poll.url = pickerUrl("/sessions/" + http::encodeComponent(*sessionId));
    http::Response polled = co_await send(std::move(poll));
    // A failed poll counts as "not chosen yet" and is tried again until the deadline.
    if (polled.status != 200) continue;
    const base::Json state = base::json::tryParse(polled.text()).value_or(nullptr);
    if (!state.is_object() || !state.contains("mediaItemsSet") || state["mediaItemsSet"] != true) {
      continue;
    }
    http::Request items;
    items.url =
        pickerUrl("/mediaItems?sessionId=" + http::encodeComponent(*sessionId) + "&pageSize=50");
    http::Response listed = co_await send(std::move(items));
    if (listed.status != 200) co_return photos;
    const base::Json picked = base::json::tryParse(listed.text()).value_or(nullptr);
    if (!picked.is_object() || !picked.contains("mediaItems") || !picked["mediaItems"].is_array()) {
      co_return photos;
    }
    for (const auto& item : picked["mediaItems"]) {
      // Both branches refer to existing JSON, so nothing is copied. If there is no `mediaFile`
      // object, the fields are read from the item itself.
      const base::Json& file =
          item.is_object() && item.contains("mediaFile") && item["mediaFile"].is_object()
              ? item["mediaFile"]
              : item;
      auto base = base::json::field<std::string>(file, "baseUrl").value;
      // Covers an item whose `mediaFile` exists but has no address of its own.
      if (!base) base = base::json::field<std::string>(item, "baseUrl").value;
      if (!base) continue;
      http::Request download;
      download.url = *base + "=d";
      download.timeLimit = std::chrono::seconds(120);
      http::Response bytes = co_await send(std::move(download));
      // One photo that cannot be fetched is skipped, so the others are still returned.
      if (bytes.status != 200 || bytes.body.empty()) continue;
      // Without a file name, the current time in milliseconds is used: 1,700,000,000,000,000
      // microseconds gives "google_photos_1700000000000.jpg".
      photos.push_back(
          {bytes.body,
           base::json::field<std::string>(file, "filename")
               .value.value_or("google_photos_" + std::to_string(clock.utcMicros() / 1000) +
                               ".jpg"),
           base::json::field<std::string>(file, "mimeType").value.value_or("image/jpeg")});
    }
    co_return photos;
  }
  // Reached only when the deadline passes before a choice was reported, so the list is still
  // empty.
  co_return photos;
}

}  // namespace app
