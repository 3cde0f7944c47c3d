/*
 * Reads and writes the photo-store columns of the current organization's row and holds the last
 * settings read in memory. Writers check the role in the app, send the update, then call load(),
 * so the held copy is refreshed from the backend and not from the values sent. The held copy
 * carries the id it was read for, and settings() hides it once another organization is current.
 * Refused writes throw PhotoStateError, while failed reads are logged and leave earlier settings
 * in place. Team addresses are gathered separately and are not held.
 */
#include "app/services/photos/org_photo_storage_service.h"

#include <set>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/services/photos/photo_storage_provider.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

// A missing column and a null one both give nullopt. Values that are not strings come back as
// their JSON text, so a number 42 becomes "42".
std::optional<std::string> textColumn(const base::Json& row, const char* column) {
  if (!row.is_object() || !row.contains(column) || row[column].is_null()) return std::nullopt;
  if (row[column].is_string()) return row[column].get<std::string>();
  return row[column].dump();
}

// The organization to write to, after the admin test; raises the sentence otherwise.
std::string adminOrganization(const char* refusal) {
  // Having no organization and lacking the role raise the same sentence here.
  auto org = AuthService::instance().currentOrganizationId();
  if (!org || !AuthService::instance().canManageOrganization()) throw PhotoStateError(refusal);
  return *org;
}

// Writes the organization's row and reads its id back: row security refuses a write by leaving
// the row alone, without an error, so no row back is the refusal.
base::Future<void> updateOrganization(std::string org, base::Json values, const char* refusal) {
  // The select after the update is what makes the changed rows come back; without it a refused
  // write could not be told from a successful one.
  const base::Json written = co_await SupaLoom::client()
                                 ->from("organizations")
                                 .update(std::move(values))
                                 .eq("id", org)
                                 .select("id")
                                 .execute();
  if (!written.is_array() || written.empty()) throw PhotoStateError(refusal);
}

void addAddress(std::set<std::string>& into, const std::optional<std::string>& email) {
  if (!email) return;
  const std::string trimmed = trimText(*email);
  if (trimmed.find('@') == std::string::npos) return;
  into.insert(toLowerText(trimmed));
}

// Rows without a user_id are skipped. The ids are kept as JSON values because they go straight
// into the in() filter.
std::vector<base::Json> idsOf(const base::Json& rows) {
  std::vector<base::Json> ids;
  if (!rows.is_array()) return ids;
  for (const auto& row : rows)
    if (auto id = textColumn(row, "user_id")) ids.emplace_back(*id);
  return ids;
}

}  // namespace

// A root folder id of only spaces counts as not connected. The account email plays no part in the
// answer.
bool OrgPhotoStorageSettings::isGoogleDriveConnected() const {
  return googleDriveRootFolderId && !trimText(*googleDriveRootFolderId).empty();
}

// Columns that are absent or null leave the field's default standing, and link sharing is also
// left alone unless the value is a real JSON boolean.
OrgPhotoStorageSettings OrgPhotoStorageSettings::fromOrgRow(const base::Json& row) {
  OrgPhotoStorageSettings s;
  if (auto provider = textColumn(row, "photo_storage_provider"))
    s.photoStorageProvider = photoStorageProviderTypeFromString(provider);
  s.googleDriveAccountEmail = textColumn(row, "google_drive_account_email");
  s.googleDriveRootFolderId = textColumn(row, "google_drive_root_folder_id");
  if (row.is_object() && row.contains("google_drive_link_sharing") &&
      row["google_drive_link_sharing"].is_boolean())
    s.googleDriveLinkSharing = row["google_drive_link_sharing"].get<bool>();
  return s;
}

OrgPhotoStorageService& OrgPhotoStorageService::instance() {
  // Allocated once and never deleted, so it stays usable while other statics are destroyed at
  // exit.
  static auto* service = new OrgPhotoStorageService();
  return *service;
}

std::optional<OrgPhotoStorageSettings> OrgPhotoStorageService::settings() const {
  const auto org = AuthService::instance().currentOrganizationId();
  // Compared at the time of the call, so switching organization hides the old settings without
  // anyone clearing them.
  if (!held_ || !org || held_->organizationId != *org) return std::nullopt;
  return held_->settings;
}

// Reads the row again on every call with an organization set; the held copy is only a fallback for
// failure. Backend errors do not reach the caller, who has to look at lastLoadFailed() to tell
// fresh settings from older ones.
base::Future<std::optional<OrgPhotoStorageSettings>> OrgPhotoStorageService::load() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) {
    held_.reset();
    lastLoadFailed_ = false;
    co_return std::nullopt;
  }
  try {
    auto row = co_await SupaLoom::client()
                   ->from("organizations")
                   .select(kColumns)
                   .eq("id", *org)
                   .limit(1)
                   .maybeSingle();
    lastLoadFailed_ = false;
    // Stored under the id taken before the wait, so if the organization changes meanwhile the
    // result is not shown for the new one. A missing row is held as nullopt, which replaces
    // earlier settings and is not a failure.
    held_ =
        Held{*org, row ? std::optional(OrgPhotoStorageSettings::fromOrgRow(*row)) : std::nullopt};
  } catch (...) {
    // held_ is deliberately not touched here, so the last good read survives.
    lastLoadFailed_ = true;
    AppLogger::warn("OrgPhotoStorageService", "OrgPhotoStorageService.load error: " +
                                                  base::describeError(std::current_exception()));
  }
  // Goes through settings() so that after a failure, settings held for a different organization
  // are not returned.
  co_return settings();
}

// The set removes duplicates and gives a sorted result. Failures only shorten the list; they are
// not reported to the caller.
base::Future<std::vector<std::string>> OrgPhotoStorageService::teamEmails() {
  std::set<std::string> emails;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<std::string>{};
  auto client = SupaLoom::client();
  // Added before any request, so the user's own address is returned even if the member query
  // fails.
  if (auto user = client->auth().currentUser()) addAddress(emails, user->email);
  std::vector<base::Json> ids;
  try {
    ids = idsOf(co_await client->from("organization_members")
                    .select("user_id")
                    .eq("organization_id", *org)
                    .execute());
  } catch (...) {
    AppLogger::warn("OrgPhotoStorageService", "OrgPhotoStorageService.teamEmails error: " +
                                                  base::describeError(std::current_exception()));
    co_return std::vector<std::string>(emails.begin(), emails.end());
  }
  // Without members there is nothing to filter the two sources by, so they are not queried.
  if (ids.empty()) co_return std::vector<std::string>(emails.begin(), emails.end());
  // Profiles and roster rows may each lack an address; either one is enough.
  struct Source {
    // The user's id sits under a different column name in each table, so the name travels with the
    // table.
    const char* table;
    const char* idColumn;
  };
  for (const Source source : {Source{"user_profiles", "id"}, Source{"technicians", "user_id"}}) {
    // The try is inside the loop, so a failure in one table neither stops the other nor drops
    // addresses already found.
    try {
      base::Json rows =
          co_await client->from(source.table).select("email").in(source.idColumn, ids).execute();
      if (rows.is_array())
        for (const auto& row : rows) addAddress(emails, textColumn(row, "email"));
    } catch (...) {
      // The other source may still have them.
    }
  }
  co_return std::vector<std::string>(emails.begin(), emails.end());
}

base::Future<void> OrgPhotoStorageService::setLinkSharing(bool enabled) {
  const char* refusal = "Only admins can change photo link sharing.";
  co_await updateOrganization(adminOrganization(refusal), {{"google_drive_link_sharing", enabled}},
                              refusal);
  // Reached only if the write succeeded. If this read fails, the change is stored but settings()
  // still shows the earlier values and lastLoadFailed() is true.
  co_await load();
}

base::Future<void> OrgPhotoStorageService::clearGoogleDriveConnection() {
  const char* refusal = "Only admins can disconnect organization photo storage.";
  // Clears the four connection columns only. The provider and link sharing are left out on
  // purpose, so both keep their values across a disconnect.
  co_await updateOrganization(adminOrganization(refusal),
                              {{"google_drive_account_email", nullptr},
                               {"google_drive_root_folder_id", nullptr},
                               {"google_drive_connected_by", nullptr},
                               {"google_drive_connected_at", nullptr}},
                              refusal);
  co_await load();
}

base::Future<void> OrgPhotoStorageService::saveGoogleDriveConnection(std::string accountEmail,
                                                                     bool linkSharing,
                                                                     std::string rootFolderId) {
  const auto org = AuthService::instance().currentOrganizationId();
  // Tested apart from the role, unlike in adminOrganization(), so this case gets a sentence of its
  // own.
  if (!org) throw PhotoStateError("No organization selected.");
  const char* refusal = "Only admins can connect organization photo storage.";
  if (!AuthService::instance().canManageOrganization()) throw PhotoStateError(refusal);
  auto client = SupaLoom::client();
  base::Json connectedBy = nullptr;
  // Stays a JSON null when there is no user or the id is empty, so the column never receives an
  // empty string.
  if (auto user = client->auth().currentUser(); user && !user->id.empty()) connectedBy = user->id;
  co_await updateOrganization(*org,
                              {{"photo_storage_provider", "google_drive"},
                               {"google_drive_account_email", accountEmail},
                               {"google_drive_root_folder_id", rootFolderId},
                               {"google_drive_connected_by", connectedBy},
                               {"google_drive_connected_at", utcTimestampNow()},
                               {"google_drive_link_sharing", linkSharing}},
                              refusal);
  co_await load();
}

// Resets the failure flag along with the settings, so the state is the same as when no
// organization is selected at load().
void OrgPhotoStorageService::clearCache() {
  held_.reset();
  lastLoadFailed_ = false;
}

}  // namespace app
