// The app's side of the accounting service: the organization's connection row, starting the
// authorisation in the browser, the automatic-sync switch, push, pull and two-way runs through
// the backend, and the recent sync log. The backend holds the service's credentials and does the
// exchange; operations answering a text give null on success and a sentence on failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

class QboSyncService {
 public:
  static QboSyncService& instance();

  // The organization's `qbo_connections` row; none without an organization or a row.
  base::Future<std::optional<base::Json>> getConnection();
  // A row whose realm_id is set.
  base::Future<bool> isConnected();
  base::Future<std::optional<std::string>> startOAuth();
  // Writes nothing without an organization.
  base::Future<void> setAutoSyncEnabled(bool enabled);
  base::Future<std::optional<std::string>> syncPush();
  base::Future<std::optional<std::string>> syncPull();
  base::Future<std::optional<std::string>> syncBoth();
  // The 20 newest log rows, newest first; empty without an organization.
  base::Future<std::vector<base::Json>> recentLogs();

  // The answer of the last successful run of each direction, for the connection screen.
  const std::optional<base::Json>& lastPushResult() const { return lastPushResult_; }
  const std::optional<base::Json>& lastPullResult() const { return lastPullResult_; }
  const std::optional<base::Json>& lastSyncResult() const { return lastSyncResult_; }

  static constexpr const char* kConnectFirst = "Connect QuickBooks first.";
  static constexpr const char* kOnlyAdmins = "Only admins can connect QuickBooks.";
  static constexpr const char* kNoOrganization = "No organization.";
  static constexpr const char* kOAuthFailed = "OAuth failed.";
  static constexpr const char* kOAuthNotConfigured =
      "QuickBooks OAuth not configured. Deploy qbo-oauth-start edge function.";

 private:
  struct Direction;
  base::Future<std::optional<std::string>> run(const Direction& direction);
  static base::Future<std::optional<base::Json>> connectionOf(std::string organizationId);

  std::optional<base::Json> lastPushResult_, lastPullResult_, lastSyncResult_;
};

}  // namespace app
