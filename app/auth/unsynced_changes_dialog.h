// The question asked before changes that never reached the backend would be dropped: by an
// account or organization change, or by clearing the offline cache.
#pragma once

#include <cstdint>
#include <string>

#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"

namespace app {

// Names how many changes go; true only on "Drop and switch".
base::Future<bool> confirmDroppingUnsyncedChanges(ui::BuildContext& context, std::int64_t count);

std::string unsyncedChangesText(std::int64_t count);

// Before the offline cache is cleared: pushes the owner's rows (bounded) and, with some left,
// names how many would go. True when clearing may go on (nothing left, or "Clear anyway"). A task
// of the page that asks: once that page has gone it asks nothing.
ui::Task<bool> mayClearOfflineCache(ui::StateBase& page);

std::string unsyncedCacheText(std::int64_t count);

// When the workspace still holds the previous owner's unsynced rows, asks the signed-in user
// whether to drop them. "Drop and switch" hands the workspace over and asks the main window's
// sync for a pass; Cancel signs out, so the rows stay for their owner. False only when it signed
// out. A second call while the question is open shares its answer.
base::Future<bool> settleKeptWorkspace(ui::BuildContext& context);

}  // namespace app
