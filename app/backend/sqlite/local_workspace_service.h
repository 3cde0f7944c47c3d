// Keeps the local business data to one user and organization: empties it when the owner changes
// and at sign-out. Saved accounts, material tombstones and the geocoding cache are kept.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/local_preferences.h"
#include "base/future.h"

namespace app {

class LocalWorkspaceService {
 public:
  static LocalWorkspaceService& instance();

  // The preference store and log sink in use (the app installs them at start).
  void setPreferences(std::shared_ptr<LocalPreferences> preferences);
  void setLogSink(WorkspaceLogSink sink);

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
  LocalPreferences& preferences() const;
  void log(const std::string& level, const std::string& message, const std::string& error = "");

  std::shared_ptr<LocalPreferences> preferences_;
  WorkspaceLogSink logSink_;
};

}  // namespace app
