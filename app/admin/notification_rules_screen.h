// Where owners and admins see, create, edit, switch, test and delete the organization's
// notification rules; other members see the same list read-only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/identity/permission_group.h"
#include "app/services/notify/notification_rules_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses the app's services.
struct NotificationRulesActions {
  std::function<base::Future<std::vector<NotificationRule>>()> listRules;
  std::function<base::Future<std::vector<PermissionGroup>>()> listGroups;
  std::function<base::Future<std::optional<std::string>>(NotificationRuleInput)> saveRule;
  std::function<base::Future<void>(std::string)> deleteRule;
  std::function<base::Future<void>(std::string, bool)> setEnabled;
  std::function<base::Future<int>(std::string)> testRule;
  // Whether the signed-in user may manage the organization (owner or admin).
  std::function<bool()> canManage;
};

class NotificationRulesScreen : public ui::StatefulWidget {
 public:
  explicit NotificationRulesScreen(NotificationRulesActions actions = {}, ui::Key key = {});
  NotificationRulesActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
