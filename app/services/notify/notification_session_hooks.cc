/*
 * Ties the notification feed to the session: the alert gate is set first, then the hooks that
 * start the feed once a context is loaded and dispose of it at sign-out.
 */
#include "app/services/notify/notification_session_hooks.h"

#include "app/services/identity/auth_service.h"
#include "app/services/notify/in_app_notification_service.h"
#include "app/services/notify/org_messaging_service.h"
#include "app/services/notify/user_notification_preferences_service.h"

namespace app {

bool isOwnJustSentMessage(const base::Json& row, const std::optional<std::string>& userId) {
  return OrgMessageAlertGate::instance().shouldSkipRecord(row, userId);
}

void installNotificationSessionHooks() {
  InAppNotificationService::instance().setAlertGate(isOwnJustSentMessage);
  AuthService::instance().setNotificationSessionHooks(
      {.afterContextLoaded = []() -> base::Future<void> {
         // The feed starts only after the preferences have loaded; an exception from load() keeps
         // it from starting.
         co_await UserNotificationPreferencesService::instance().load();
         co_await InAppNotificationService::instance().initialize();
       },
       .signedOut = [] { return InAppNotificationService::instance().disposeService(); }});
  // A session restored before the window was built has its context already.
  AuthService::instance().startNotificationHooks();
}

}  // namespace app
