#include "app/services/timer/active_job_timer_service.h"

#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {}  // namespace

ActiveJobTimerService& ActiveJobTimerService::instance() {
  static ActiveJobTimerService* service = new ActiveJobTimerService();
  return *service;
}

base::Future<std::shared_ptr<prefs::Preferences>> ActiveJobTimerService::preferences() {
  if (preferences_) co_return preferences_;
  co_return co_await prefs::Preferences::getInstance();
}

base::Future<void> ActiveJobTimerService::initialize() {
  // The notification surfaces come with the timer screens; until then there is nothing to show.
  try {
    auto store = co_await preferences();
    if (auto saved = store->getString(kPrefKey))
      state_ = ActiveJobTimerState::fromJson(base::Json::parse(*saved));
  } catch (const std::exception& e) {
    base::debugConsole(std::string("ActiveJobTimerService._load: ") + e.what());
    state_ = ActiveJobTimerState::idle();
  }
  initialized_ = true;
}

base::Future<void> ActiveJobTimerService::save() {
  auto store = co_await preferences();
  co_await store->setString(kPrefKey, state_.toJsonText());
}

base::Future<void> ActiveJobTimerService::retargetClient(std::string clientId) {
  const std::string id = trimText(clientId);
  if (!state_.hasActiveJob() || id.empty()) co_return;
  state_ = state_.copyWith({.clientId = id});
  co_await save();
  notifyListeners();
}

base::Future<void> ActiveJobTimerService::stop() {
  state_ = ActiveJobTimerState::idle();
  co_await save();
  notifyListeners();
  cloudWork_ = clearCloud();
}

base::Future<void> ActiveJobTimerService::clearCloud() {
  if (!WxAppState::instance().isOnline) co_return;
  const auto& user = AuthService::instance().currentUser();
  if (!user) co_return;
  try {
    auto remove = SupaLoom::client()->from("active_job_timers");
    remove.deleteRows().eq("user_id", user->id);
    co_await base::timeout(remove.execute(), kCloudLimit);
  } catch (...) {
    base::debugConsole("ActiveJobTimerService._clearCloud: " +
                       base::describeError(std::current_exception()));
  }
}

void ActiveJobTimerService::resetForTesting(std::shared_ptr<prefs::Preferences> preferences) {
  state_ = ActiveJobTimerState::idle();
  cloudSyncedAt_.reset();
  preferences_ = std::move(preferences);
  cloudWork_ = base::readyFuture();
  initialized_ = false;
}

}  // namespace app
