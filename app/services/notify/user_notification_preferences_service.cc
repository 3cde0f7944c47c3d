/*
 * Keeps a user's notification switches in one table row, with the last known values in memory. A
 * load replaces the values in memory; a save waits for the save before it, writes a single flag
 * and then updates them. They are stored together with the id of their user, so another signed-in
 * user gets the defaults instead.
 */
#include "app/services/notify/user_notification_preferences_service.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/database/tables/user_notification_preferences.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/notify/signed_in_user.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using Flag = UserNotificationPrefs::Flag;
// An insert writes just the columns of the flags listed here. A new flag has to be added here as
// well as in fromRow, get, copyWith and column.
constexpr Flag kAllFlags[] = {Flag::notificationsEnabled,  Flag::pushEnabled,   Flag::emailEnabled,
                              Flag::quoteAccepted,         Flag::quoteDeclined, Flag::jobSignoff,
                              Flag::biometricUnlockEnabled};

// Also called again after a wait, where only the throw matters: the user may have signed out in
// the meantime.
std::string requireUser() {
  auto user = signedInUserId();
  if (!user) throw std::runtime_error("Must be signed in.");
  return *user;
}

// The filter holds its own copy of the id, so it does not depend on the caller's string.
QueryFilter ofUser(const std::string& userId) {
  return [userId](supabase::PostgrestQuery q) { return q.eq("user_id", userId); };
}

}  // namespace

UserNotificationPrefs UserNotificationPrefs::fromRow(const UserNotificationPreferencesRow& row) {
  return {.notificationsEnabled = row.notificationsEnabled(),
          .pushEnabled = row.pushEnabled(),
          .emailEnabled = row.emailEnabled(),
          .quoteAccepted = row.quoteAccepted(),
          .quoteDeclined = row.quoteDeclined(),
          .jobSignoff = row.jobSignoff(),
          .biometricUnlockEnabled = row.biometricUnlockEnabled()};
}

bool UserNotificationPrefs::get(Flag flag) const {
  switch (flag) {
    case Flag::notificationsEnabled:
      return notificationsEnabled;
    case Flag::pushEnabled:
      return pushEnabled;
    case Flag::emailEnabled:
      return emailEnabled;
    case Flag::quoteAccepted:
      return quoteAccepted;
    case Flag::quoteDeclined:
      return quoteDeclined;
    case Flag::jobSignoff:
      return jobSignoff;
    case Flag::biometricUnlockEnabled:
      return biometricUnlockEnabled;
  }
  // Reached only for a value that is none of the named flags.
  return false;
}

UserNotificationPrefs UserNotificationPrefs::copyWith(Flag flag, bool value) const {
  UserNotificationPrefs copy = *this;
  switch (flag) {
    case Flag::notificationsEnabled:
      copy.notificationsEnabled = value;
      break;
    case Flag::pushEnabled:
      copy.pushEnabled = value;
      break;
    case Flag::emailEnabled:
      copy.emailEnabled = value;
      break;
    case Flag::quoteAccepted:
      copy.quoteAccepted = value;
      break;
    case Flag::quoteDeclined:
      copy.quoteDeclined = value;
      break;
    case Flag::jobSignoff:
      copy.jobSignoff = value;
      break;
    case Flag::biometricUnlockEnabled:
      copy.biometricUnlockEnabled = value;
      break;
  }
  return copy;
}

// These names serve as keys for both insert and update, so they must match the table's columns.
const char* UserNotificationPrefs::column(Flag flag) {
  switch (flag) {
    case Flag::notificationsEnabled:
      return "notifications_enabled";
    case Flag::pushEnabled:
      return "push_enabled";
    case Flag::emailEnabled:
      return "email_enabled";
    case Flag::quoteAccepted:
      return "quote_accepted";
    case Flag::quoteDeclined:
      return "quote_declined";
    case Flag::jobSignoff:
      return "job_signoff";
    case Flag::biometricUnlockEnabled:
      return "biometric_unlock_enabled";
  }
  return "";
}

UserNotificationPreferencesService& UserNotificationPreferencesService::instance() {
  static UserNotificationPreferencesService service;
  return service;
}

UserNotificationPrefs UserNotificationPreferencesService::knownFor(
    const std::string& userId) const {
  // No stored id means that nothing has been loaded or saved yet, so the initial values are
  // returned. After a load for "u1", asking for "u2" gives the defaults.
  return !lastKnownFor_ || *lastKnownFor_ == userId ? lastKnown_ : UserNotificationPrefs{};
}

UserNotificationPrefs UserNotificationPreferencesService::lastKnown() const {
  const auto userId = signedInUserId();
  return userId ? knownFor(*userId) : lastKnown_;
}

base::Future<UserNotificationPrefs> UserNotificationPreferencesService::load() {
  co_return (co_await loadChecked()).prefs;
}

base::Future<UserNotificationPreferencesService::LoadResult>
UserNotificationPreferencesService::loadChecked() {
  try {
    const auto userId = signedInUserId();
    // Without a user the result holds defaults and no error, and the values in memory stay as they
    // are.
    if (!userId) co_return LoadResult{};
    auto rows = co_await UserNotificationPreferencesTable().queryRows(ofUser(*userId), 1);
    // A user without a row has the defaults, and these are remembered like loaded values.
    lastKnown_ = rows.empty() ? UserNotificationPrefs{} : UserNotificationPrefs::fromRow(rows[0]);
    lastKnownFor_ = *userId;
    co_return LoadResult{.prefs = lastKnown_};
  } catch (const std::exception& e) {
    base::debugConsole(std::string("UserNotificationPreferencesService.load: ") + e.what());
    // A failed read still gives usable values, with the error text beside them. load passes on
    // only the values.
    co_return LoadResult{.prefs = lastKnown(), .error = e.what()};
  }
}

base::Future<void> UserNotificationPreferencesService::save(Flag flag, bool value) {
  // The new write becomes the one the next save waits for, so two quick changes to one flag reach
  // the table in the order they were made.
  saves_ = write(saves_, flag, value);
  return saves_;
}

base::Future<void> UserNotificationPreferencesService::write(base::Future<void> previous, Flag flag,
                                                             bool value) {
  try {
    co_await previous;
  } catch (...) {
    // The earlier save's caller has its error; this one goes out regardless.
  }
  const std::string userId = requireUser();
  // Taken once, so the row carries the same time whether it is inserted or updated.
  const std::string now = base::DateTime::nowUtc().toIso8601String();
  UserNotificationPreferencesTable table;
  auto existing = co_await table.queryRows(ofUser(userId), 1);
  // Stays false when the row already exists or when the insert met one made meanwhile; both cases
  // go on to the update.
  bool written = false;
  if (existing.empty()) {
    requireUser();
    base::Json row = {{"user_id", userId}, {"updated_at", now}};
    if (auto org = AuthService::instance().currentOrganizationId()) row["organization_id"] = *org;
    // A first row gets every flag: the defaults, with only the requested one changed.
    const UserNotificationPrefs fresh = UserNotificationPrefs{}.copyWith(flag, value);
    for (Flag f : kAllFlags) row[UserNotificationPrefs::column(f)] = fresh.get(f);
    try {
      co_await table.insert(std::move(row));
      written = true;
    } catch (...) {
      // Another device made the row meanwhile: change this flag in it instead.
      if (!supabase::isUniqueViolation(std::current_exception())) throw;
    }
  }
  if (!written) {
    requireUser();
    // Sends only this flag and the time, so other flags changed on another device are kept.
    co_await table.update({{UserNotificationPrefs::column(flag), value}, {"updated_at", now}},
                          ofUser(userId));
  }
  // Reached only once the insert or update has succeeded, so a failed save leaves the remembered
  // values alone.
  lastKnown_ = knownFor(userId).copyWith(flag, value);
  lastKnownFor_ = userId;
}

}  // namespace app
