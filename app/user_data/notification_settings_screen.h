// Where a user turns their notification switches on and off: the master switch, the delivery
// channels and the portal events owners and admins hear about.
#pragma once

#include <functional>
#include <memory>

#include "app/services/notify/user_notification_preferences_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and writes; an empty member uses the preferences service.
struct NotificationSettingsActions {
  std::function<base::Future<UserNotificationPreferencesService::LoadResult>()> load;
  std::function<base::Future<void>(UserNotificationPrefs::Flag, bool)> save;
};

class NotificationSettingsScreen : public ui::StatefulWidget {
 public:
  explicit NotificationSettingsScreen(NotificationSettingsActions actions = {}, ui::Key key = {});
  NotificationSettingsActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
