/*
 * Stores job photos in Google Drive: it connects an account, finds or makes the folder for the
 * job, uploads the file, shares it if the settings allow, and records it in job_attachments. A
 * connection is the client in driveApi_, which bindAccount sets together with accountEmail_ and
 * signOut clears. Work the user asks for goes through ensureApi, which may open a sign-in, while
 * looking up a display address uses ensureApiSilent, which does not. Requests pass through send,
 * and those expecting JSON through sendJson, which turns a failing status into a DriveApiError.
 * Each method decides whether such an error is logged or reaches its caller.
 */
#include "app/services/photos/google_drive_service.h"

#include <regex>

#include "app/backend/supabase/supa_loom.h"
#include "app/config/app_config.h"
#include "app/services/photos/org_photo_storage_service.h"
#include "app/utils/job_photo_path.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/http/multipart.h"

namespace app {

namespace {

constexpr char kFolderMimeType[] = "application/vnd.google-apps.folder";
constexpr char kDriveSessionKey[] = "google_drive_session";

// A Drive address with the query every request of ours carries.
std::string driveUrl(const std::string& path,
                     std::vector<std::pair<std::string, std::string>> params = {}) {
  // With this the query is never empty, so the question mark below always has something after it.
  params.emplace_back("supportsAllDrives", "true");
  return GoogleHosts::current().api + path + "?" + http::encodeQuery(params);
}

// Gives only the path; driveUrl adds the host and the query. The id is encoded so that a slash or
// question mark in it cannot change which address is called.
std::string fileUrl(const std::string& fileId, const std::string& rest = "") {
  return "/drive/v3/files/" + http::encodeComponent(fileId) + rest;
}

// Drive's literal quoting: a backslash first, so the one escaping a quote is not doubled.
std::string quoted(const std::string& text) {
  // O'Neil becomes O\'Neil, so the quote does not end the literal in the search.
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

base::Future<DriveSettingsRead> readOrganizationSettings() {
  auto& org = OrgPhotoStorageService::instance();
  auto loaded = co_await org.load();
  // Having no settings and failing to load them are different results: only the second makes
  // readable false, and uploadJobPhoto decides about sharing by that difference.
  DriveSettingsRead read{.readable = !org.lastLoadFailed()};
  if (loaded)
    read.settings =
        DriveOrgSettings{loaded->googleDriveRootFolderId, loaded->googleDriveLinkSharing};
  co_return read;
}

}  // namespace

GoogleDriveService& GoogleDriveService::instance() {
  static auto* service = new GoogleDriveService();
  return *service;
}

GoogleSignIn& GoogleDriveService::googleSignIn() {
  // Made on first use and then kept, so that the silent and the interactive sign-in, the client
  // and the sign-out work on the same session.
  if (!googleSignIn_) {
    googleSignIn_ = std::make_unique<GoogleSignIn>(
        GoogleSignIn::Config{.clientId = AppConfig::googleSignInServerClientId(),
                             .scopes = {"email", kScopeDrive},
                             .storageKey = kDriveSessionKey});
  }
  return *googleSignIn_;
}

bool GoogleDriveService::configured() const {
  return AppConfig::isGoogleOAuthConfigured();
}

// None means that the user may go on to sign in.
std::optional<std::string> GoogleDriveService::configurationBlocker() const {
  if (configured()) return std::nullopt;
  return "Google Drive is not configured for this build. Set googleWebClientId in AppConfig to "
         "your Google Cloud Web client ID (e.g. \u201cSupabase - Baltrune\u201d), keep the Android "
         "OAuth client registered with package com.tressmoor.app + your keystore SHA-1, enable "
         "the Drive API, then rebuild.";
}

std::string GoogleDriveService::thumbnailUrl(const std::string& fileId) {
  return GoogleHosts::current().driveWeb + "/thumbnail?id=" + http::encodeComponent(fileId) +
         "&sz=w1000";
}

std::string GoogleDriveService::viewerUrl(const std::string& fileId) {
  return GoogleHosts::current().driveWeb + "/uc?id=" + http::encodeComponent(fileId) +
         "&export=view";
}

std::string GoogleDriveService::folderUrl(const std::string& folderId) {
  return GoogleHosts::current().driveWeb + "/drive/folders/" + http::encodeComponent(folderId);
}

std::string GoogleDriveService::folderQuery(const std::string& name, const std::string& parentId) {
  // Limiting the search to one parent, to folders and to what is not in the bin keeps a file, a
  // deleted folder or a folder of the same name elsewhere from being taken for the right one.
  return "name = '" + quoted(name) + "' and '" + quoted(parentId) +
         "' in parents and mimeType = '" + kFolderMimeType + "' and trashed = false";
}

// Nothing is changed unless there are both an account and a client for it, so a cancelled sign-in
// leaves an existing connection as it was.
base::Future<bool> GoogleDriveService::bindAccount(std::optional<GoogleAccount> account) {
  if (!account) co_return false;
  auto client = googleSignIn().authClient();
  if (!client) co_return false;
  driveApi_ = std::move(client);
  accountEmail_ = account->email;
  co_return true;
}

void GoogleDriveService::resetForTesting() {
  // Dropping the sign-in object makes the next use build a new one from the configuration. Unlike
  // signOut, this does not sign the account out.
  googleSignIn_.reset();
  driveApi_.reset();
  rootFolderId_.reset();
  accountEmail_.reset();
}

base::Future<bool> GoogleDriveService::restoreSession() {
  if (!configured()) co_return false;
  // An existing connection is kept as it is; no session is read again.
  if (driveApi_) co_return true;
  std::string failure;
  try {
    co_return co_await bindAccount(co_await googleSignIn().signInSilently());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("GoogleDriveService.restoreSession error: " + failure);
  co_return false;
}

// Goes to the interactive sign-in even when an account is connected, so a call can replace it.
// Callers that only need some connection use ensureApi.
base::Future<bool> GoogleDriveService::authenticate() {
  if (!configured()) {
    base::debugConsole("GoogleDriveService.authenticate blocked: OAuth client id not configured");
    co_return false;
  }
  std::string failure;
  try {
    co_return co_await bindAccount(co_await googleSignIn().signIn());
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("GoogleDriveService.authenticate error: " + failure);
  co_return false;
}

base::Future<void> GoogleDriveService::signOut() {
  // Without a sign-in object there is no session in use here, and none is made just to end it.
  if (googleSignIn_) {
    try {
      co_await googleSignIn_->signOut();
    } catch (const std::exception& e) {
      base::debugConsole(std::string("GoogleDriveService.signOut: ") + e.what());
    }
  }
  // Reached after a failed sign-out too, so the app stops using the account in either case.
  driveApi_ = nullptr;
  rootFolderId_.reset();
  accountEmail_.reset();
}

base::Future<bool> GoogleDriveService::ensureApiSilent() {
  if (driveApi_) co_return true;
  co_return co_await restoreSession();
}

base::Future<bool> GoogleDriveService::ensureApi() {
  if (driveApi_) co_return true;
  // The saved session is tried first, so the user is only asked when it cannot be restored.
  if (co_await restoreSession()) co_return true;
  co_return co_await authenticate();
}

base::Future<http::Response> GoogleDriveService::send(http::Request request) {
  // Works on its own copy of the pointer, so a signOut that clears driveApi_ while the request is
  // under way does not take the client from it.
  auto api = driveApi_;
  if (!api) throw std::runtime_error("Google Drive is not connected.");
  co_return co_await api->send(std::move(request));
}

base::Future<base::Json> GoogleDriveService::sendJson(http::Request request) {
  http::Response response = co_await send(std::move(request));
  // Parsed without exceptions: an error page that is no JSON still has to lead to the status
  // below, and the empty body after a delete becomes null.
  auto body = base::Json::parse(response.text(), nullptr, false);
  if (!response.ok()) {
    std::string message;
    if (body.is_object() && body.contains("error")) {
      message = base::json::field<std::string>(body["error"], "message").value.value_or("");
    }
    throw DriveApiError(response.status, "Drive answered " + std::to_string(response.status) +
                                             (message.empty() ? "" : ": " + message));
  }
  co_return body.is_discarded() ? base::Json(nullptr) : body;
}

// Drive allows several folders of the same name in one place, so the search before the creation is
// what keeps each upload from adding another. When several match, the first one listed is used.
base::Future<std::string> GoogleDriveService::findOrCreateFolder(std::string name,
                                                                 std::string parentId) {
  http::Request lookup;
  lookup.url = driveUrl("/drive/v3/files", {{"q", folderQuery(name, parentId)},
                                            {"spaces", "drive"},
                                            {"includeItemsFromAllDrives", "true"},
                                            {"fields", "files(id, name)"}});
  base::Json found = co_await sendJson(std::move(lookup));
  if (found.is_object() && found.contains("files") && found["files"].is_array() &&
      !found["files"].empty()) {
    if (auto id = base::json::field<std::string>(found["files"][0], "id").value) co_return *id;
  }
  http::Request create;
  create.method = http::Method::kPost;
  create.url = driveUrl("/drive/v3/files");
  create.contentType = "application/json";
  // The braces around the parent id make it an array of one, the form in which Drive takes
  // parents.
  create.body =
      base::Json{{"name", name}, {"mimeType", kFolderMimeType}, {"parents", {parentId}}}.dump();
  base::Json made = co_await sendJson(std::move(create));
  auto id = base::json::field<std::string>(made, "id").value;
  // The request itself succeeded, hence the status 200, but without an id nothing could be put
  // into the folder.
  if (!id || id->empty()) throw DriveApiError(200, "Drive made a folder without an id");
  co_return *id;
}

base::Future<std::optional<std::string>> GoogleDriveService::ensureRootFolder() {
  if (!co_await ensureApi()) co_return std::nullopt;
  const auto settings = (co_await readSettings()).settings;
  if (settings && settings->rootFolderId) {
    // A saved id of white space only counts as none. Any other is taken as it is, without asking
    // Drive whether the folder exists.
    const std::string saved = trimText(*settings->rootFolderId);
    if (!saved.empty()) {
      rootFolderId_ = saved;
      co_return saved;
    }
  }
  // "root" is Drive's own name for the top of the account's files.
  rootFolderId_ = co_await findOrCreateFolder(std::string(JobPhotoPath::kRoot), "root");
  co_return rootFolderId_;
}

// Does not pass on an exception: a failed read comes back with readable false, which
// uploadJobPhoto takes as a reason not to share. When settingsReader_ is set it is asked instead
// of the organization's service.
base::Future<DriveSettingsRead> GoogleDriveService::readSettings() {
  DriveSettingsRead read;
  std::string failure;
  try {
    read = co_await (settingsReader_ ? settingsReader_() : readOrganizationSettings());
  } catch (const std::exception& e) {
    read.readable = false;
    failure = e.what();
  }
  if (!read.readable) {
    base::debugConsole(
        "GoogleDriveService: organization photo settings unreadable, photos are not shared" +
        (failure.empty() ? std::string() : ": " + failure));
  }
  co_return read;
}

// Walks down the path, each folder becoming the parent of the next. With the segments a, b, c and
// no saved root, a is sought in the top folder, b in a and c in b. With a saved root S the first
// segment is skipped: b is sought in S and c in b. The caller must have connected before, as this
// does not sign in.
base::Future<std::optional<std::string>> GoogleDriveService::getOrCreateJobFolder(
    PhotoUploadPlace place, std::optional<DriveOrgSettings> settings) {
  if (!driveApi_) co_return std::nullopt;
  const auto segments =
      JobPhotoPath::segments(place.clientName, place.firstJobWord, place.secondJobWord, place.date);
  std::string parent = "root";
  std::size_t start = 0;
  if (settings && settings->rootFolderId && !trimText(*settings->rootFolderId).empty()) {
    parent = trimText(*settings->rootFolderId);
    rootFolderId_ = parent;
    start = 1;
  }
  for (std::size_t i = start; i < segments.size(); ++i) {
    parent = co_await findOrCreateFolder(segments[i], parent);
    // Only the first segment is the root folder; with a saved root the loop starts at 1 and never
    // comes here with 0.
    if (i == 0) rootFolderId_ = parent;
  }
  co_return parent;
}

// A refusal by Drive is thrown. Upload and sharing by address catch it, while switching on the
// root's link sharing lets it through.
base::Future<void> GoogleDriveService::createPermission(std::string fileId, base::Json permission,
                                                        bool notify) {
  http::Request request;
  request.method = http::Method::kPost;
  std::vector<std::pair<std::string, std::string>> params;
  // Only a grant to a person has an address to write to; for a link open to anyone the parameter
  // is left out.
  if (notify) params.emplace_back("sendNotificationEmail", "true");
  request.url = driveUrl(fileUrl(fileId, "/permissions"), params);
  request.contentType = "application/json";
  request.body = permission.dump();
  co_await sendJson(std::move(request));
}

base::Future<std::optional<std::string>> GoogleDriveService::uploadJobPhoto(PhotoUpload upload) {
  if (!co_await ensureApi()) co_return std::nullopt;
  const PhotoUploadPlace place = photoUploadPlace(upload);
  // Read before anything is shared: a photo is public only when the organization says so.
  const DriveSettingsRead read = co_await readSettings();
  const auto& settings = read.settings;
  // A failed read never shares. A readable one shares when there are no settings, and otherwise
  // linkSharing decides.
  const bool share = read.readable && (!settings || settings->linkSharing);

  auto folder = co_await getOrCreateJobFolder(place, settings);
  if (!folder) co_return std::nullopt;

  http::MultipartBody body = http::MultipartBody::related();
  // Drive's multipart upload expects the file's description as the first part and its bytes as the
  // second.
  body.addPart("application/json; charset=UTF-8",
               base::Json{{"name", upload.fileName}, {"parents", {*folder}}}.dump());
  body.addPart(upload.mimeType.value_or("image/jpeg"), upload.fileBytes,
               {{"Content-Length", std::to_string(upload.fileBytes.size())}});
  http::Request request = body.toRequest(
      http::Method::kPost, driveUrl("/upload/drive/v3/files", {{"uploadType", "multipart"}}));
  request.timeLimit = std::chrono::seconds(120);
  base::Json made = co_await sendJson(std::move(request));
  const auto id = base::json::field<std::string>(made, "id").value;
  // Without an id the photo could not be found again, so no row is written and the caller gets
  // none.
  if (!id || id->empty()) {
    base::debugConsole("GoogleDriveService.uploadJobPhoto: Drive gave no id for the new file");
    co_return std::nullopt;
  }

  // A failed share does not undo the upload: the photo is kept and recorded, and the error goes to
  // the console.
  if (share) {
    std::string failure;
    try {
      co_await createPermission(*id, {{"type", "anyone"}, {"role", "reader"}}, false);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) base::debugConsole("GoogleDriveService link share error: " + failure);
  }

  const std::string display = (co_await resolveDisplayUrl(*id)).value_or(viewerUrl(*id));
  const StoredPhoto stored{
      .fileUrl = display,
      .externalFileId = *id,
      .folderPath = JobPhotoPath::folderPath(place.clientName, place.firstJobWord,
                                             place.secondJobWord, place.date),
      .folderId = *folder,
  };
  // Written last, so a row is only made for a file that Drive has accepted. A failed insert is not
  // caught here and reaches the caller.
  co_await SupaLoom::client()
      ->from("job_attachments")
      .insert(attachmentRowFor(upload, type(), stored))
      .execute();
  co_return display;
}

// Tries Drive's thumbnail link, then its content link, and falls back on an address built from the
// id alone. Only an empty id gives none; a missing connection or a failed request still ends in
// the built address.
base::Future<std::optional<std::string>> GoogleDriveService::resolveDisplayUrl(
    std::string externalFileId) {
  if (externalFileId.empty()) co_return std::nullopt;
  // Silent, so that merely showing a photo never opens a sign-in.
  if (co_await ensureApiSilent()) {
    std::string failure;
    try {
      http::Request request;
      request.url =
          driveUrl(fileUrl(externalFileId), {{"fields", "id,thumbnailLink,webContentLink"}});
      base::Json meta = co_await sendJson(std::move(request));
      const std::string thumb =
          trimText(base::json::field<std::string>(meta, "thumbnailLink").value.value_or(""));
      if (!thumb.empty()) {
        // The link's ending gives the picture's size: "=s220" becomes "=s1000". A link without
        // such an ending is returned unchanged.
        static const std::regex kSize("=s[0-9]+$");
        co_return std::regex_replace(thumb, kSize, "=s1000");
      }
      const std::string content =
          trimText(base::json::field<std::string>(meta, "webContentLink").value.value_or(""));
      if (!content.empty()) co_return content;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) base::debugConsole("GoogleDriveService.resolveDisplayUrl: " + failure);
  }
  co_return thumbnailUrl(externalFileId);
}

base::Future<std::optional<std::string>> GoogleDriveService::downloadFileBytes(
    std::string externalFileId, bool interactive) {
  if (externalFileId.empty()) co_return std::nullopt;
  // A caller working in the background passes false for interactive and gets none instead of a
  // sign-in window.
  if (!(interactive ? co_await ensureApi() : co_await ensureApiSilent())) co_return std::nullopt;
  std::string failure;
  try {
    http::Request request;
    request.url = driveUrl(fileUrl(externalFileId), {{"alt", "media"}});
    request.timeLimit = std::chrono::seconds(120);
    // Uses send and not sendJson, as the body is the file itself; the status therefore has to be
    // tested here.
    http::Response response = co_await send(std::move(request));
    if (response.ok()) co_return response.body;
    failure = "Drive answered " + std::to_string(response.status);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("GoogleDriveService.downloadFileBytes: " + failure);
  co_return std::nullopt;
}

base::Future<bool> GoogleDriveService::deleteFile(std::string externalFileId,
                                                  std::string folderId) {
  if (externalFileId.empty()) co_return false;
  if (!co_await ensureApi()) co_return false;
  std::string failure;
  try {
    // A row may name any id: only a photo in the folder its row gives is ours to delete, never a
    // folder, which Drive would remove with all it holds.
    http::Request look;
    look.url = driveUrl(fileUrl(externalFileId), {{"fields", "id,mimeType,parents"}});
    const base::Json meta = co_await sendJson(std::move(look));
    // An empty folderId matches no parent, so a row without a folder cannot lead to a deletion.
    bool inFolder = false;
    if (meta.is_object() && meta.contains("parents") && meta["parents"].is_array())
      for (const auto& parent : meta["parents"])
        inFolder = inFolder || (!folderId.empty() && parent.is_string() && parent == folderId);
    // Asked before the parents, so a folder is refused even when it lies inside the given one.
    if (base::json::field<std::string>(meta, "mimeType").value.value_or("") == kFolderMimeType) {
      failure = "refused to delete a folder";
    } else if (!inFolder) {
      failure = "refused to delete a file outside its photo folder";
    } else {
      http::Request request;
      request.method = http::Method::kDelete;
      request.url = driveUrl(fileUrl(externalFileId));
      // Drive answers a deletion without a body, which sendJson gives as null; reaching the next
      // line is the sign of success.
      co_await sendJson(std::move(request));
      co_return true;
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  base::debugConsole("GoogleDriveService.deleteFile error: " + failure);
  co_return false;
}

base::Future<int> GoogleDriveService::shareRootWithEmails(std::vector<std::string> emails,
                                                          std::string folderId) {
  if (!co_await ensureApi()) co_return 0;
  // Brought to the same form as the entries, so that case or spaces do not hide a match. It is
  // empty when no address is known, and then nothing is skipped as one's own.
  const std::string own = accountEmail_ ? toLowerText(trimText(*accountEmail_)) : "";
  int shared = 0;
  for (const auto& entry : emails) {
    const std::string address = toLowerText(trimText(entry));
    if (address.find('@') == std::string::npos) continue;
    if (!own.empty() && address == own) continue;
    std::string failure;
    // Each address has its own try, so one that Drive refuses does not keep the rest from being
    // shared.
    try {
      co_await createPermission(
          folderId, {{"type", "user"}, {"role", "writer"}, {"emailAddress", address}}, true);
      ++shared;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty())
      base::debugConsole("GoogleDriveService.shareRootWithEmails " + address + ": " + failure);
  }
  co_return shared;
}

base::Future<void> GoogleDriveService::setRootLinkSharing(bool enabled, std::string folderId) {
  if (!co_await ensureApi()) co_return;
  if (enabled) {
    // Not caught: the caller learns when the link could not be opened to everyone.
    co_await createPermission(folderId, {{"type", "anyone"}, {"role", "reader"}}, false);
    co_return;
  }
  std::string failure;
  try {
    http::Request request;
    request.method = http::Method::kDelete;
    // "anyoneWithLink" is the id Drive gives the permission for anyone who has the link, so it can
    // be removed without listing the permissions first.
    request.url = driveUrl(fileUrl(folderId, "/permissions/anyoneWithLink"));
    co_await sendJson(std::move(request));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A failed removal, for instance because the folder had no such permission, is only logged and
  // the caller is not told.
  if (!failure.empty())
    base::debugConsole("GoogleDriveService.setRootLinkSharing delete: " + failure);
}

}  // namespace app
