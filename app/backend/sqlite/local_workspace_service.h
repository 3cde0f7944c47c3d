// Keeps the local business data to one user and organization: empties it when the owner changes
// and at sign-out. Saved accounts, material tombstones and the geocoding cache are kept.
//
// Rows not yet on the backend are never emptied silently: they are pushed first (while their
// owner is still signed in, within kPushCap); sign-out keeps a workspace that still holds some,
// so the same user finds them at the next sign-in, and an owner change keeps them until the user
// has agreed to drop them (allowDroppingUnsynced).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/future.h"

namespace app {

// Reads and writes its owner keys in the device preferences (prefs::Preferences).
class LocalWorkspaceService {
 public:
  // Pushes the unsynced rows of the given owner; does nothing unless that user is the one signed
  // in (another account's session must not carry them). The app sets it at start.
  using UnsyncedPush = std::function<base::Future<void>(std::string userId,
                                                        std::optional<std::string> organizationId)>;

  static LocalWorkspaceService& instance();

  base::Future<void> ensureWorkspaceFor(std::optional<std::string> organizationId,
                                        std::string userId);
  // Never fails.
  base::Future<void> clearBusinessData();
  base::Future<void> clearOnSignOut();

  void setUnsyncedPush(UnsyncedPush push) { push_ = std::move(push); }
  // Rows with synced = 0 over every mirrored table; never fails (a missing table counts none).
  base::Future<std::int64_t> countUnsyncedRows();
  // How many unsynced changes making (organization, user) the owner would drop, counted after a
  // bounded push of them; 0 when that owner already holds the workspace. An unknown user is
  // another user.
  base::Future<std::int64_t> unsyncedRowsLostTo(std::optional<std::string> organizationId,
                                                std::optional<std::string> userId);
  // Pushes the remembered owner's unsynced rows (bounded) and counts what is still unsynced:
  // what emptying the workspace now would drop.
  base::Future<std::int64_t> unsyncedRowsAfterPush();
  // Whether the workspace is not yet (organization, user)'s: it holds rows kept for the previous
  // owner, or the owner change has not been made. A sync for them must wait: rows would mix.
  base::Future<bool> heldFrom(std::optional<std::string> organizationId, std::string userId);
  // The user agreed: the next owner change empties the workspace with its unsynced rows.
  void allowDroppingUnsynced(bool allow) { dropAllowed_ = allow; }
  // The unsynced rows the last owner change kept for the previous owner (0 when none were kept).
  std::int64_t keptForPreviousOwner() const { return kept_; }

  static constexpr const char* kLastUserKey = "baltrune_last_local_user_id";
  static constexpr const char* kLastOrgKey = "baltrune_last_local_org_id";
  static constexpr base::Duration kPushCap = std::chrono::seconds(4);

 private:
  LocalWorkspaceService() = default;
  // Whether every business table is now empty (a table the database lacks counts as empty).
  base::Future<bool> emptyBusinessTables();
  base::Future<bool> _hasAnyBusinessRows();
  // Pushes the owner's rows (bounded, failures logged) and counts what is still unsynced.
  base::Future<std::int64_t> pushThenCount(std::optional<std::string> userId,
                                           std::optional<std::string> organizationId);

  UnsyncedPush push_;
  bool dropAllowed_ = false;
  std::int64_t kept_ = 0;
};

}  // namespace app
