// Each user's notification switches (and the biometric-unlock choice that shares their row), kept
// on the backend in one row per user.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

class UserNotificationPreferencesRow;

struct UserNotificationPrefs {
  bool notificationsEnabled = true;
  bool pushEnabled = true;
  bool emailEnabled = true;
  bool quoteAccepted = true;
  bool quoteDeclined = true;
  bool jobSignoff = true;
  bool biometricUnlockEnabled = false;

  enum class Flag {
    notificationsEnabled,
    pushEnabled,
    emailEnabled,
    quoteAccepted,
    quoteDeclined,
    jobSignoff,
    biometricUnlockEnabled,
  };

  static UserNotificationPrefs fromRow(const UserNotificationPreferencesRow& row);
  bool get(Flag flag) const;
  // A copy with the one flag changed.
  UserNotificationPrefs copyWith(Flag flag, bool value) const;
  static const char* column(Flag flag);
  bool operator==(const UserNotificationPrefs&) const = default;
};

class UserNotificationPreferencesService {
 public:
  static UserNotificationPreferencesService& instance();

  struct LoadResult {
    UserNotificationPrefs prefs;
    // Set when the backend could not be read; prefs is then the last known value.
    std::optional<std::string> error;
  };

  // Never fails: the defaults without a user, else the stored row (defaults without one), else
  // the last known value.
  base::Future<UserNotificationPrefs> load();
  // The same, telling a failed read apart so that nothing is saved over values never seen.
  base::Future<LoadResult> loadChecked();
  // Writes only this flag (a row is made when the user has none, with defaults for the rest), so
  // that a choice made on another device is kept. Saves run one after another in call order.
  // Fails with "Must be signed in." without a user; backend errors reach the caller.
  base::Future<void> save(UserNotificationPrefs::Flag flag, bool value);

  // The signed-in user's last known value: defaults when it was known for another account.
  UserNotificationPrefs lastKnown() const;
  // Forgets what was loaded (tests).
  void resetForTesting() {
    lastKnown_ = {};
    lastKnownFor_.reset();
  }

 private:
  UserNotificationPreferencesService() = default;
  base::Future<void> write(base::Future<void> previous, UserNotificationPrefs::Flag flag,
                           bool value);

  UserNotificationPrefs knownFor(const std::string& userId) const;

  UserNotificationPrefs lastKnown_;
  // Whose lastKnown_ is: a failed load never answers another account's choices.
  std::optional<std::string> lastKnownFor_;
  base::Future<void> saves_ = base::readyFuture();
};

}  // namespace app
