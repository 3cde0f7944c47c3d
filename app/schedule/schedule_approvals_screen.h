// "/schedule/approvals": the organization's pending time-off requests, each approved or declined
// by an owner or administrator; an approved sick day goes straight on to covering the person's
// jobs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/services/sync/sync_context.h"
#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reaches; an empty member uses the app's own.
struct ScheduleApprovalsActions {
  std::function<base::Future<SyncContext>()> context;
  // Whether Approve and Decline are offered.
  std::function<bool()> canManage;
  // Covers the jobs of the person out sick; `personName` is a real name, never "You".
  std::function<base::Future<void>(ui::BuildContext&, PtoRequest, std::string personName)>
      coverSick;
};

class ScheduleApprovalsScreen : public ui::StatefulWidget {
 public:
  explicit ScheduleApprovalsScreen(ScheduleApprovalsActions actions = {}, ui::Key key = {});
  ScheduleApprovalsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "approvals-loading", "approvals-list", "approvals-retry"; per request id N the card
// "approval-N", "approval-approve-N", "approval-decline-N" and "approval-proof-N"; the summons
// dialog's "approval-proof-image" and "approval-proof-close".

}  // namespace app
