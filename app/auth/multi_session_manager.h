// The accounts saved on this device (local table "user_profiles", tokens in secure storage): which
// one is in use, the current backend session saved into it after every sign-in, and moving to
// another account, also on another backend endpoint, without typing a password.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/auth/user_profile.h"
#include "base/change_notifier.h"
#include "base/future.h"

namespace app {

class MultiSessionManager : public base::ChangeNotifier {
 public:
  // Secure-storage entry of an account's tokens: this prefix and the account id.
  static constexpr char kTokenKeyPrefix[] = "saved_account_tokens.";

  static MultiSessionManager& instance();

  std::vector<UserProfile> profiles() const { return profiles_; }
  // The account marked active, if any.
  std::optional<UserProfile> activeProfile() const;

  // After the local database is open. A failed read of the table reaches the caller.
  base::Future<void> initialize();
  // Saves the backend client's current session into its account; one save at a time. Without a
  // session nothing happens.
  base::Future<void> persistCurrentSession();

  // True when the backend client now holds that account's session. A refused token leaves the
  // endpoint, the client and the marks as they were, and answers false.
  base::Future<bool> switchToProfile(std::string id);
  // Leaves the backend session alone. When the account in use goes, the first remaining one
  // becomes the active account, in memory and in the table alike.
  base::Future<void> removeProfile(std::string id);
  // A pending account, active, that the next sign-in fills in.
  base::Future<UserProfile> addProfile(std::string label);
  // Saves the current session and leaves no account active.
  base::Future<void> prepareAddAnotherAccount();

  // Tests only: forgets everything held in memory, as at process start.
  void resetForTesting();

 private:
  MultiSessionManager() = default;
  base::Future<void> ensureTable();
  base::Future<void> loadProfiles();
  base::Future<void> persistCurrentSessionImpl();
  base::Future<void> saveProfiles();
  base::Future<void> writeAfter(base::Future<void> previous);
  base::Future<void> writeProfilesNow();
  void markOnlyActive(const std::optional<std::string>& id);
  void pickActiveFromMarks();

  std::vector<UserProfile> profiles_;
  std::optional<std::string> activeId_;
  base::Future<void> runningSave_;
  base::Future<void> writing_ = base::readyFuture();
};

}  // namespace app
