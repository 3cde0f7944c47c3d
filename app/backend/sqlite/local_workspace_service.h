// Keeps the local business data to one user and organization: empties it when the owner changes
// and at sign-out. Saved accounts, material tombstones and the geocoding cache are kept.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

// Reads and writes its owner keys in the device preferences (prefs::Preferences).
class LocalWorkspaceService {
 public:
  static LocalWorkspaceService& instance();

  base::Future<void> ensureWorkspaceFor(const std::optional<std::string>& organizationId,
                                        const std::string& userId);
  // Never fails.
  base::Future<void> clearBusinessData();
  base::Future<void> clearOnSignOut();

  static constexpr const char* kLastUserKey = "baltrune_last_local_user_id";
  static constexpr const char* kLastOrgKey = "baltrune_last_local_org_id";

 private:
  LocalWorkspaceService() = default;
  // Whether every business table is now empty (a table the database lacks counts as empty).
  base::Future<bool> emptyBusinessTables();
  base::Future<bool> _hasAnyBusinessRows();
};

}  // namespace app
