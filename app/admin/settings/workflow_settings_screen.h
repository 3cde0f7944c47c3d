// Where an owner or admin sets the organization's workflow rules: auto-approval of time changes,
// the expense approval amounts, the company Wi-Fi networks and what machine shipping requires.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/settings/org_workflow_settings_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses OrgWorkflowSettingsService and
// AuthService. The current network name always comes from NetworkAccessService.
struct WorkflowSettingsActions {
  std::function<base::Future<OrgWorkflowSettings>()> load;  // always read afresh
  std::function<base::Future<std::optional<std::string>>(OrgWorkflowSettings)> save;
  std::function<bool()> canManage;
};

// Keys: "workflow-loading", "workflow-error", "workflow-retry", "workflow-no-access",
// "workflow-back", "workflow-minutes", "workflow-require-all", "workflow-require-reason",
// "workflow-auto-under", "workflow-manager-limit", "workflow-owner-over", "workflow-require-wifi",
// "workflow-ssid", "workflow-add-ssid", "workflow-current-wifi", "workflow-ssid-<name>",
// "workflow-require-shipping", "workflow-notify-customer", "workflow-ship-<key>",
// "workflow-save".
class WorkflowSettingsScreen : public ui::StatefulWidget {
 public:
  explicit WorkflowSettingsScreen(WorkflowSettingsActions actions = {}, ui::Key key = {});
  WorkflowSettingsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
