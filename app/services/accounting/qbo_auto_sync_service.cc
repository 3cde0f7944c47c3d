#include "app/services/accounting/qbo_auto_sync_service.h"

#include "app/services/identity/auth_service.h"
#include "base/time.h"
#include "platform/prefs/preferences.h"

namespace app {

std::string triggerName(QboSyncTrigger trigger) {
  switch (trigger) {
    case QboSyncTrigger::appClose:
      return "appClose";
  }
  return "appClose";
}

base::Future<void> QboAutoSyncService::markDirty(QboSyncTrigger trigger) {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return;
  const std::string org = context->organizationId;
  auto prefs = co_await prefs::Preferences::getInstance();
  const std::string prefix = kPendingPrefix;
  co_await prefs->setBool(prefix + org, true);
  co_await prefs->setString(prefix + "reason_" + org, triggerName(trigger));
  co_await prefs->setString(prefix + "at_" + org, base::DateTime::now().toIso8601String());
}

ui::Widget QboAutoSyncObserver(ui::Widget child) {
  return child;
}

}  // namespace app
