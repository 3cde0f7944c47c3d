// The accounting connection ("/qbo-connect"): an owner or admin links the organization's
// QuickBooks Online company, switches automatic sync, runs a push, a pull or both by hand and
// reads the recent sync log.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and runs: the accounting sync service unless a test set others.
struct QboConnectServices {
  std::function<bool()> canManageOrganization;
  std::function<base::Future<std::optional<base::Json>>()> getConnection;
  std::function<base::Future<std::vector<base::Json>>()> recentLogs;
  std::function<base::Future<std::optional<std::string>>()> startOAuth;
  std::function<base::Future<void>(bool)> setAutoSyncEnabled;
  std::function<base::Future<std::optional<std::string>>()> syncPush, syncPull, syncBoth;
  std::function<std::optional<base::Json>()> lastPushResult, lastPullResult, lastSyncResult;

  static QboConnectServices app();
  static QboConnectServices current();
  static void setForTesting(std::optional<QboConnectServices> services);
};

// The sentences of a successful run, every missing counter written as 0.
std::string qboPushSentence(const base::Json& result);
std::string qboPullSentence(const base::Json& result);
// "Last sync: Mar 7, 2026 3:05 PM" in the local zone of the stored instant; none when the text
// is not a time.
std::optional<std::string> qboLastSyncLine(const std::string& stored);

class QboConnectScreen : public ui::StatefulWidget {
 public:
  explicit QboConnectScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
