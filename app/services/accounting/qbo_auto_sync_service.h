// The accounting sync's dirty mark: a push is owed for the current organization. The sync itself
// reads these keys when it runs.
#pragma once

#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

enum class QboSyncTrigger { appClose };

std::string triggerName(QboSyncTrigger trigger);

class QboAutoSyncService {
 public:
  static constexpr const char* kPendingPrefix = "qbo_pending_push_";

  // Records that a push is owed, why and when, under the current organization's keys; does
  // nothing without an organization.
  static base::Future<void> markDirty(QboSyncTrigger trigger);
};

// Sits around the app so the accounting sync can follow its lifecycle.
ui::Widget QboAutoSyncObserver(ui::Widget child);

}  // namespace app
