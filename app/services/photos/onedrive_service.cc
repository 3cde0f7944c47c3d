/*
 * Signs the user in to Microsoft, keeps the tokens both in memory and in secure storage, and uses
 * them to put job photos into a OneDrive folder chain with a matching job_attachments row.
 * Uploads, lookups and deletes first go through ensureToken, which tries the token in memory, then
 * the saved keys, then a refresh grant. Uploads and the connection test fall back to the sign-in
 * page after that. Graph requests take their bearer from accessToken_, so a token has to be in
 * place before they run. Expected failures come back as false or nullopt, many with a text for the
 * user in lastError_.
 */
#include "app/services/photos/onedrive_service.h"

#include "app/auth/oauth/browser_sign_in.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "app/utils/job_photo_path.h"
#include "base/debug_log.h"

namespace app {
namespace {

// A body that is not JSON gives nullopt, so callers can treat an unreadable 200 like an answer
// that lacks the field they need.
std::optional<base::Json> jsonOf(const http::Response& res) {
  return base::json::tryParse(res.text());
}

// Each segment encoded, joined by "/".
std::string encodedPath(const std::vector<std::string>& segments, std::size_t count) {
  // The count lets ensureFolderPath address a parent and its child from one list: for {"A", "B
  // C"}, count 1 gives "A" and count 2 gives "A/B%20C". A "/" inside a segment becomes %2F and so
  // cannot add a folder level.
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += http::encodeComponent(segments[i]);
  }
  return out;
}

}  // namespace

OneDriveService::Config OneDriveService::defaultConfig() {
  return Config{
      .clientId = AppConfig::microsoftClientId(),
      .identityRoot = AppConfig::serviceAddress("BALTRUNE_MICROSOFT_LOGIN_URL",
                                                "https://login.microsoftonline.com"),
      .graphRoot = AppConfig::serviceAddress("BALTRUNE_MICROSOFT_GRAPH_URL",
                                             "https://graph.microsoft.com/v1.0"),
      .webRoot =
          AppConfig::serviceAddress("BALTRUNE_ONEDRIVE_WEB_URL", "https://onedrive.live.com"),
  };
}

// Allocated on first use and not deleted, so references stay valid until the process ends and no
// destructor runs at exit.
OneDriveService& OneDriveService::instance() {
  static OneDriveService* service = new OneDriveService();
  return *service;
}

// The platform store is created on first access only if setStorage has not supplied another one.
SecureStorage& OneDriveService::storage() {
  if (!storage_) storage_ = std::make_shared<ChannelSecureStorage>();
  return *storage_;
}

// The saved keys, config_ and storage_ stay as they are, so the next restoreSession reads the
// session back from storage.
void OneDriveService::resetForTesting() {
  accessToken_.reset();
  refreshToken_.reset();
  expiresAt_.reset();
  accountEmail_.reset();
  lastError_.reset();
}

std::string OneDriveService::tokenEndpoint() const {
  return config_.identityRoot + "/common/oauth2/v2.0/token";
}

// Nullopt means the client id is set up. It says nothing about a session, and authenticate asks
// for it just before it would open a page.
std::optional<std::string> OneDriveService::configurationBlocker() const {
  if (AppConfig::isMicrosoftClientIdConfigured(config_.clientId)) return std::nullopt;
  return "OneDrive is not configured. Register a public Azure app, set microsoftClientId in "
         "AppConfig, add redirect baltrune://auth/onedrive (and " +
         AppConfig::shareableAppOrigin() +
         "/onedrive-connect for web), enable “Allow public client flows”, then rebuild.";
}

// The 30-second margin keeps a token from running out on its way to Graph: one with 20 seconds
// left already counts as expired. A missing expiry counts as expired too. The check is local, so a
// token that Microsoft has revoked still passes; testConnection handles that case by its 401.
bool OneDriveService::isAuthenticated() const {
  return accessToken_ && expiresAt_ &&
         expiresAt_->isAfter(base::DateTime::now().add(std::chrono::seconds(30)));
}

std::string OneDriveService::folderWebUrl(const std::string& id) const {
  return config_.webRoot + "/?id=" + http::encodeComponent(id);
}

// Without a token this still builds a header, with an empty bearer. Callers run after ensureToken
// or after a token answer has been saved.
http::Headers OneDriveService::authHeaders() const {
  return {{"Authorization", "Bearer " + accessToken_.value_or("")}, {"Accept", "application/json"}};
}

// Storage wins over memory here: a key that is absent clears its field. A read that throws goes to
// the caller, and the fields after it keep their former values.
base::Future<void> OneDriveService::loadTokens() {
  accessToken_ = co_await storage().read(kAccessTokenKey);
  refreshToken_ = co_await storage().read(kRefreshTokenKey);
  accountEmail_ = co_await storage().read(kAccountEmailKey);
  auto expires = co_await storage().read(kExpiresAtKey);
  // An expiry that cannot be parsed becomes nullopt, which isAuthenticated reads as expired, so
  // the session goes on through a refresh instead of failing.
  expiresAt_ = expires ? base::DateTime::tryParse(*expires) : std::nullopt;
}

// A nullopt argument means "keep what is known", not "clear". loadAccountEmail relies on this to
// add the address alone, and a refresh answer without a new refresh token keeps the old one.
base::Future<void> OneDriveService::saveTokens(std::string accessToken,
                                               std::optional<std::string> refresh,
                                               std::optional<std::int64_t> expiresIn,
                                               std::optional<std::string> email) {
  // Memory is set before the first storage write, so code that runs while the writes are waiting
  // already sees the new token.
  accessToken_ = accessToken;
  if (refresh) refreshToken_ = refresh;
  if (email) accountEmail_ = email;
  // With expires_in 3600 the expiry lies an hour ahead, and isAuthenticated accepts the token for
  // the first 3570 seconds of it.
  if (expiresIn) expiresAt_ = base::DateTime::now().add(std::chrono::seconds(*expiresIn));
  co_await storage().write(kAccessTokenKey, accessToken);
  if (refresh) co_await storage().write(kRefreshTokenKey, *refresh);
  // In UTC, so a change of the device's zone does not move the expiry.
  if (expiresAt_) co_await storage().write(kExpiresAtKey, expiresAt_->toUtc().toIso8601String());
  if (email) co_await storage().write(kAccountEmailKey, *email);
}

// Returns true or throws, so callers need a catch, where they turn the exception into lastError_.
// The response is held by reference across suspensions; both callers await the result while their
// local response is alive.
base::Future<bool> OneDriveService::saveTokenAnswer(const http::Response& res) {
  const auto body = jsonOf(res);
  const auto access =
      body ? base::json::field<std::string>(*body, "access_token").value : std::nullopt;
  if (!access) throw std::runtime_error("the token answer holds no access_token");
  std::optional<std::int64_t> expiresIn;
  // A value that is not a JSON integer is treated as absent, and saveTokens then keeps the expiry
  // it had.
  if (auto it = body->find("expires_in"); it != body->end() && it->is_number_integer())
    expiresIn = it->get<std::int64_t>();
  co_await saveTokens(*access, base::json::field<std::string>(*body, "refresh_token").value,
                      expiresIn, std::nullopt);
  co_return true;
}

base::Future<bool> OneDriveService::refreshAccessToken() {
  // A refresh token is spent by its first use: callers arriving while one refresh runs share it.
  if (refreshing_) {
    // A copy of the future, because the caller that started the refresh resets refreshing_ when it
    // ends, possibly before this one resumes.
    const base::Future<bool> running = *refreshing_;
    co_return co_await running;
  }
  const base::Future<bool> running = refreshOnce();
  // The refresh may have ended already, for example when there is no refresh token. Then there is
  // nothing to share and refreshing_ stays empty.
  if (!running.isReady()) refreshing_ = running;
  bool refreshed = false;
  try {
    refreshed = co_await running;
  } catch (...) {
    // Cleared on failure as well as on success. A finished future left here would be handed to
    // later callers as their answer, and no new refresh would start.
    refreshing_.reset();
    throw;
  }
  refreshing_.reset();
  co_return refreshed;
}

// Sorts the outcomes: 200 saves the new tokens, 400 or 401 ends the session, and no answer or
// another status keeps the saved session. Every outcome but the first returns false. Call it
// through refreshAccessToken, since two runs at once would spend the same refresh token twice.
base::Future<bool> OneDriveService::refreshOnce() {
  if (!refreshToken_ || refreshToken_->empty()) co_return false;
  http::Response res;
  try {
    res = co_await client_.post(tokenEndpoint(),
                                http::encodeQuery({{"client_id", config_.clientId},
                                                   {"grant_type", "refresh_token"},
                                                   {"refresh_token", *refreshToken_},
                                                   {"scope", kScopes}}),
                                "application/x-www-form-urlencoded", {}, kTokenTimeLimit);
  } catch (const std::exception& e) {
    // No answer: the saved session stays for a later try.
    lastError_ = std::string("Could not refresh OneDrive token: ") + e.what();
    co_return false;
  }
  if (res.status == 200) {
    // A 200 without an access_token and a failing key store both arrive here as exceptions.
    // Neither is a refusal, so nothing is signed out.
    try {
      co_return co_await saveTokenAnswer(res);
    } catch (const std::exception& e) {
      lastError_ = std::string("Could not refresh OneDrive token: ") + e.what();
      co_return false;
    }
  }
  // Only a refused grant ends the session; a busy or failing service is tried again later.
  if (res.status != 400 && res.status != 401) {
    lastError_ = "Could not refresh OneDrive token: HTTP " + std::to_string(res.status);
    co_return false;
  }
  // signOut leaves lastError_ alone, so this text survives it and tells the user why the session
  // went away.
  lastError_ = "OneDrive session expired. Connect again.";
  co_await signOut();
  co_return false;
}

// Gets a session back without opening a page: first the saved token if its expiry allows, then a
// refresh grant. lastError_ is cleared first, so what it holds afterwards comes from this attempt.
base::Future<bool> OneDriveService::restoreSession() {
  lastError_.reset();
  try {
    co_await loadTokens();
  } catch (const std::exception& e) {
    // A locked or missing keyring holds no session we can use.
    base::debugConsole(std::string("OneDriveService.restoreSession error: ") + e.what());
    co_return false;
  }
  if (isAuthenticated()) co_return true;
  if (refreshToken_ && !refreshToken_->empty()) co_return co_await refreshAccessToken();
  co_return false;
}

// The way in for work that must not open a page. It goes back to storage when the token in memory
// is missing or about to expire; callers that may ask the user add authenticate themselves.
base::Future<bool> OneDriveService::ensureToken() {
  if (isAuthenticated()) co_return true;
  co_return co_await restoreSession();
}

base::Future<void> OneDriveService::signOut() {
  // Memory goes first, so this process is signed out even when the key store fails below; that
  // failure is only logged.
  accessToken_.reset();
  refreshToken_.reset();
  expiresAt_.reset();
  accountEmail_.reset();
  try {
    for (const char* key : {kAccessTokenKey, kRefreshTokenKey, kExpiresAtKey, kAccountEmailKey})
      co_await storage().remove(key);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("OneDriveService.signOut error: ") + e.what());
  }
}

// Tries the ways that need no user first: the saved token, then a refresh. The page comes last,
// and the configuration check sits just before it, so a session that still works is not blocked by
// a missing client id. Exceptions end as false with a text in lastError_.
base::Future<bool> OneDriveService::authenticate() {
  lastError_.reset();
  try {
    co_await loadTokens();
    if (isAuthenticated()) co_return true;
    // A refresh that fails is not the end here; it leads on to the sign-in page.
    if (refreshToken_ && co_await refreshAccessToken()) co_return true;
    if (auto blocker = configurationBlocker()) {
      lastError_ = blocker;
      co_return false;
    }
    AuthorizationCode code;
    // This inner try separates a refused or cancelled sign-in, which has its own text, from other
    // exceptions, which the outer catch reports with their details.
    try {
      // The facility sends a random state and refuses an answer without it or with another one.
      code = co_await authorizeWithPkce(AuthorizationRequest{
          .authorizeUrl = config_.identityRoot + "/common/oauth2/v2.0/authorize",
          .clientId = config_.clientId,
          .redirectUri = kRedirectUri,
          .scopes = {kScopes},  // already joined by blanks
          .extraParams = {{"response_mode", "query"}},
      });
    } catch (const AuthorizationError&) {
      lastError_ = "Microsoft sign-in was cancelled.";
      co_return false;
    }
    // The token endpoint compares redirect_uri with the one in the authorize request and checks
    // code_verifier against the challenge sent there, so both must belong to that same request.
    auto res = co_await client_.post(tokenEndpoint(),
                                     http::encodeQuery({{"client_id", config_.clientId},
                                                        {"grant_type", "authorization_code"},
                                                        {"code", code.code},
                                                        {"redirect_uri", kRedirectUri},
                                                        {"code_verifier", code.codeVerifier},
                                                        {"scope", kScopes}}),
                                     "application/x-www-form-urlencoded", {}, kTokenTimeLimit);
    if (res.status != 200) {
      lastError_ = "Microsoft token exchange failed (HTTP " + std::to_string(res.status) +
                   "). Confirm the Azure app is a public client and the redirect URI matches " +
                   kRedirectUri + ".";
      base::debugConsole("OneDrive token: " + res.text());
      co_return false;
    }
    co_await saveTokenAnswer(res);
    // Comes after the tokens are saved because the lookup needs the bearer. It swallows its own
    // failures, so a missing address does not undo the sign-in.
    co_await loadAccountEmail();
    co_return true;
  } catch (const std::exception& e) {
    lastError_ = std::string("OneDrive sign-in failed: ") + e.what();
    base::debugConsole(std::string("OneDriveService.authenticate error: ") + e.what());
    co_return false;
  }
}

// The path is joined directly to graphRoot and must begin with "/". It is taken by value so that
// the coroutine keeps its own copy while it is suspended.
base::Future<http::Response> OneDriveService::graphGet(std::string path, base::Duration limit) {
  co_return co_await client_.get(config_.graphRoot + path, authHeaders(), limit);
}

// The body is a reference. Callers await the call in the expression that builds the JSON, which
// keeps the temporary alive until the answer is there.
base::Future<http::Response> OneDriveService::graphPost(std::string path, const base::Json& body) {
  co_return co_await client_.post(config_.graphRoot + path, body.dump(), "application/json",
                                  authHeaders(), kGraphTimeLimit);
}

// Best effort: any failure leaves the address as it was and raises nothing. Graph can answer null
// for "mail", and then the principal name stands in.
base::Future<void> OneDriveService::loadAccountEmail() {
  try {
    auto res = co_await graphGet("/me?$select=displayName,userPrincipalName,mail");
    if (res.status != 200) co_return;
    const auto me = jsonOf(res);
    if (!me) co_return;
    auto email = base::json::field<std::string>(*me, "mail").value;
    if (!email) email = base::json::field<std::string>(*me, "userPrincipalName").value;
    // Hands the current access token back unchanged; the two nullopts keep the refresh token and
    // the expiry.
    if (email) co_await saveTokens(accessToken_.value_or(""), std::nullopt, std::nullopt, email);
  } catch (const std::exception&) {
  }
}

// May open the sign-in page, but only when neither memory nor the saved keys give a session.
base::Future<OneDriveTestResult> OneDriveService::testConnection() {
  lastError_.reset();
  if (!co_await ensureToken() && !co_await authenticate()) {
    co_return OneDriveTestResult{false, lastError_ ? lastError_ : configurationBlocker(),
                                 std::nullopt};
  }
  try {
    auto res = co_await graphGet("/me/drive");
    // The local expiry said the token was good, yet Graph refused it. One refresh and one repeat
    // follow; a second 401 falls through to the failure below, so there is no loop.
    if (res.status == 401) {
      if (!co_await refreshAccessToken())
        co_return OneDriveTestResult{false, lastError_, std::nullopt};
      res = co_await graphGet("/me/drive");
    }
    if (res.status == 200) {
      co_await loadAccountEmail();
      co_return OneDriveTestResult{
          true, accountEmail_ ? "Connected as " + *accountEmail_ + "." : "OneDrive is reachable.",
          accountEmail_};
    }
    lastError_ = "OneDrive test failed (HTTP " + std::to_string(res.status) + ").";
    co_return OneDriveTestResult{false, lastError_, accountEmail_};
  } catch (const std::exception& e) {
    lastError_ = std::string("Could not reach OneDrive: ") + e.what();
    co_return OneDriveTestResult{false, lastError_, std::nullopt};
  }
}

// Walks the chain from the root, looks each folder up and creates the missing ones, and returns
// the id of the last. For {"A", "B"} that is a lookup of A, then of A/B, with a create after each
// lookup that fails. An empty list sends nothing and yields nullopt. The segments are a reference
// and must outlive the returned future.
base::Future<std::optional<std::string>> OneDriveService::ensureFolderPath(
    const std::vector<std::string>& segments) {
  std::optional<std::string> id;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::string here = "/me/drive/root:/" + encodedPath(segments, i + 1);
    auto found = co_await graphGet(here);
    std::optional<base::Json> folder;
    // Any status but 200 leads to a create, not just 404. The "fail" conflict rule below keeps
    // that from making a second folder when this one does exist.
    if (found.status == 200) {
      folder = jsonOf(found);
    } else {
      // The first folder has no parent path to put between the colons, so it uses the root's own
      // children address. For i = 2 the parent is "/me/drive/root:/A/B:/children".
      const std::string parent = i == 0
                                     ? "/me/drive/root/children"
                                     : "/me/drive/root:/" + encodedPath(segments, i) + ":/children";
      // With "fail" Graph answers 409 for a taken name; a renamed copy would split one job's
      // photos over two folders.
      auto made = co_await graphPost(parent, {{"name", segments[i]},
                                              {"folder", base::Json::object()},
                                              {"@microsoft.graph.conflictBehavior", "fail"}});
      if (made.status == 200 || made.status == 201) {
        folder = jsonOf(made);
      } else if (made.status == 409) {
        // Made meanwhile by another upload: read the one that won.
        auto again = co_await graphGet(here);
        if (again.status == 200) folder = jsonOf(again);
      }
      // Reached after a refused create, a re-read that failed, or a success whose body was not
      // JSON. The message gives the create's status in all three.
      if (!folder) {
        lastError_ = "Could not create OneDrive folder " + segments[i] + " (HTTP " +
                     std::to_string(made.status) + ").";
        base::debugConsole("OneDrive create folder: " + made.text());
        co_return std::nullopt;
      }
    }
    // A found folder with an unreadable body also ends here, as one without an id. The id is
    // checked at every level, not just the last.
    id = folder ? base::json::field<std::string>(*folder, "id").value : std::nullopt;
    if (!id) {
      lastError_ = "Could not create OneDrive folder " + segments[i] + " (no id in the answer).";
      co_return std::nullopt;
    }
  }
  co_return id;
}

// Returns Graph's description of the stored file, whose name may differ from the one asked for.
// Size picks the way: one PUT up to the limit, an upload session above it.
base::Future<std::optional<base::Json>> OneDriveService::uploadToFolder(
    const std::string& bytes, const std::string& fileName, const std::string& parentId,
    const std::string& mimeType) {
  // Ends in ":/" so that "content" or "createUploadSession" can follow. Both parts are encoded, so
  // a "/" or "?" in the id or the name stays inside its own segment.
  const std::string item = "/me/drive/items/" + http::encodeComponent(parentId) + ":/" +
                           http::encodeComponent(fileName) + ":/";
  // The limit itself is included: 4194304 bytes go in one request, 4194305 by a session.
  if (bytes.size() <= kSimpleUploadLimit) {
    http::Request put;
    put.method = http::Method::kPut;
    // Graph replaces a file of the same name unless told otherwise; a photo never overwrites one.
    put.url = config_.graphRoot + item + "content?" +
              http::encodeQuery({{"@microsoft.graph.conflictBehavior", "rename"}});
    put.headers = authHeaders();
    put.contentType = mimeType;
    put.body = bytes;
    put.timeLimit = kSimpleUploadTimeLimit;
    auto res = co_await client_.send(std::move(put));
    if (res.status == 200 || res.status == 201) co_return jsonOf(res);
    lastError_ = "OneDrive upload failed (HTTP " + std::to_string(res.status) + ").";
    base::debugConsole("OneDrive upload: " + res.text());
    co_return std::nullopt;
  }
  auto session = co_await graphPost(
      item + "createUploadSession",
      {{"item", {{"@microsoft.graph.conflictBehavior", "rename"}, {"name", fileName}}}});
  if (session.status != 200 && session.status != 201) {
    lastError_ =
        "OneDrive could not start a large upload (HTTP " + std::to_string(session.status) + ").";
    co_return std::nullopt;
  }
  const auto answer = jsonOf(session);
  const auto uploadUrl =
      answer ? base::json::field<std::string>(*answer, "uploadUrl").value : std::nullopt;
  if (!uploadUrl) co_return std::nullopt;
  // The session address is pre-authorized: no bearer goes there.
  http::Request put;
  put.method = http::Method::kPut;
  put.url = *uploadUrl;
  // The whole file is sent as one range, whose end is inclusive: 4194305 bytes give "bytes
  // 0-4194304/4194305". The size is above the limit here, so size() - 1 cannot wrap.
  put.headers = {{"Content-Range", "bytes 0-" + std::to_string(bytes.size() - 1) + "/" +
                                       std::to_string(bytes.size())}};
  put.body = bytes;
  put.timeLimit = kSessionUploadTimeLimit;
  auto res = co_await client_.send(std::move(put));
  if (res.status == 200 || res.status == 201) co_return jsonOf(res);
  lastError_ = "OneDrive large upload failed (HTTP " + std::to_string(res.status) + ").";
  co_return std::nullopt;
}

// Runs in a fixed order: session, folder chain, file, display address, row. The row comes last
// because it needs the ids and the stored name from the steps before it. The upload is taken by
// value since its file name may be changed on the way.
base::Future<std::optional<std::string>> OneDriveService::uploadJobPhoto(PhotoUpload upload) {
  lastError_.reset();
  if (!co_await ensureToken() && !co_await authenticate()) co_return std::nullopt;
  const PhotoUploadPlace place = photoUploadPlace(upload);
  const auto segments =
      JobPhotoPath::segments(place.clientName, place.firstJobWord, place.secondJobWord, place.date);
  std::string folderPath;
  // The readable path for the row, not encoded, unlike the one sent to Graph.
  for (const auto& s : segments) folderPath += (folderPath.empty() ? "" : "/") + s;
  try {
    const auto folderId = co_await ensureFolderPath(segments);
    if (!folderId) co_return std::nullopt;
    const auto item = co_await uploadToFolder(upload.fileBytes, upload.fileName, *folderId,
                                              upload.mimeType.value_or("image/jpeg"));
    if (!item) co_return std::nullopt;
    const auto id = base::json::field<std::string>(*item, "id").value;
    std::optional<std::string> webUrl = base::json::field<std::string>(*item, "webUrl").value;
    // An answer without webUrl still gets an address, built from the id.
    if (!webUrl && id) webUrl = folderWebUrl(*id);
    std::optional<std::string> display;
    // Preferred over webUrl because it can give an address of the picture itself; when it finds
    // nothing, webUrl takes its place.
    if (id) display = co_await resolveDisplayUrl(*id);
    if (!display) display = webUrl;
    if (!display || !id) {
      // Without the item's id the row could never renew its link or delete the file.
      lastError_ = "OneDrive upload succeeded but no file URL was returned.";
      co_return std::nullopt;
    }
    // A name taken in the folder was changed by OneDrive: the row names the file as stored.
    if (auto stored = base::json::field<std::string>(*item, "name").value;
        stored && !stored->empty())
      upload.fileName = *stored;
    auto insert = SupaLoom::client()->from("job_attachments");
    insert.insert(attachmentRowFor(upload, PhotoStorageProviderType::oneDrive,
                                   StoredPhoto{*display, *id, folderPath, *folderId}));
    co_await insert.execute();
    co_return display;
  } catch (const std::exception& e) {
    lastError_ = std::string("OneDrive upload failed: ") + e.what();
    base::debugConsole(std::string("OneDriveService.uploadJobPhoto error: ") + e.what());
    co_return std::nullopt;
  }
}

// Tries the large thumbnail, then the download address, then the web page, and returns the first
// one present. It does not open a sign-in page, so showing a photo while signed out simply yields
// nullopt.
base::Future<std::optional<std::string>> OneDriveService::resolveDisplayUrl(
    std::string externalFileId) {
  if (externalFileId.empty() || !co_await ensureToken()) co_return std::nullopt;
  const std::string item = "/me/drive/items/" + http::encodeComponent(externalFileId);
  try {
    auto thumb = co_await graphGet(item + "/thumbnails/0/large");
    if (thumb.status == 200) {
      const auto body = jsonOf(thumb);
      // A 200 with no url or an empty one is treated like a missing thumbnail and goes on to the
      // item itself.
      if (auto url = body ? base::json::field<std::string>(*body, "url").value : std::nullopt;
          url && !url->empty())
        co_return url;
    }
    auto res = co_await graphGet(item + "?$select=id,@microsoft.graph.downloadUrl,webUrl");
    if (res.status != 200) co_return std::nullopt;
    const auto body = jsonOf(res);
    if (!body) co_return std::nullopt;
    if (auto download = base::json::field<std::string>(*body, "@microsoft.graph.downloadUrl").value)
      co_return download;
    co_return base::json::field<std::string>(*body, "webUrl").value;
  } catch (const std::exception& e) {
    base::debugConsole(std::string("OneDriveService.resolveDisplayUrl error: ") + e.what());
    co_return std::nullopt;
  }
}

// Gives the item's page on the web rather than an image. A deleted item, a failed request and a
// missing session all look the same to the caller: nullopt.
base::Future<std::optional<std::string>> OneDriveService::resolveWebUrl(
    std::string externalFileId) {
  if (externalFileId.empty() || !co_await ensureToken()) co_return std::nullopt;
  try {
    auto res = co_await graphGet("/me/drive/items/" + http::encodeComponent(externalFileId) +
                                 "?$select=webUrl");
    if (res.status != 200) co_return std::nullopt;
    const auto body = jsonOf(res);
    co_return body ? base::json::field<std::string>(*body, "webUrl").value : std::nullopt;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// True means the delete request got an answer, not that the file was there to remove. False covers
// an empty id, no session, a refused item and a request that threw.
base::Future<bool> OneDriveService::deleteFile(std::string externalFileId,
                                               std::string folderId) {
  if (externalFileId.empty()) co_return false;
  std::string failure;
  try {
    if (!co_await ensureToken()) co_return false;
    // A row may name any id: only a photo in the folder its row gives is ours to delete, never a
    // folder, which OneDrive would remove with all it holds.
    const std::string item = "/me/drive/items/" + http::encodeComponent(externalFileId);
    // The item is read before anything is removed, since the folder and parent checks need facts
    // from OneDrive and not from the row.
    const auto look = co_await graphGet(item + "?$select=id,folder,parentReference");
    const auto meta = look.status == 200 ? jsonOf(look) : std::nullopt;
    // Without a readable description nothing can be checked, so nothing is deleted. An item that
    // is already gone ends here as well.
    if (!meta || !meta->is_object()) {
      failure = "OneDrive answered " + std::to_string(look.status);
    } else if (meta->contains("folder")) {
      failure = "refused to delete a folder";
    } else if (folderId.empty() ||
               base::json::field<std::string>(meta->value("parentReference", base::Json()), "id")
                       .value != folderId) {
      failure = "refused to delete a file outside its photo folder";
    } else {
      // The answer is not examined: the attachment row goes either way.
      http::Request del;
      del.method = http::Method::kDelete;
      del.url = config_.graphRoot + item;
      del.headers = authHeaders();
      del.timeLimit = kDeleteTimeLimit;
      co_await client_.send(std::move(del));
      co_return true;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("OneDriveService.deleteFile error: " + failure);
  co_return false;
}

}  // namespace app
