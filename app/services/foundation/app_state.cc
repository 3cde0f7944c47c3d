#include "app/services/foundation/app_state.h"

namespace app {
namespace {

// One restore step; its failure (a missing entry, a value of another type) is dropped.
template <typename Fn>
void safeInit(Fn&& step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

WxAppState& WxAppState::instance() {
  static WxAppState* state = new WxAppState();
  return *state;
}

WxAppState::WxAppState() = default;

base::Future<void> WxAppState::initializePersistedState() {
  std::shared_ptr<prefs::Preferences> store = co_await prefs::Preferences::getInstance();
  prefs = store;
  auto restoreBool = [&](const char* key, bool& field) {
    safeInit([&] { field = store->getBool(key).value_or(field); });
  };
  auto restoreDateTime = [&](const char* key, base::DateTime& field) {
    safeInit([&] {
      if (!store->containsKey(key)) return;
      field = base::DateTime::fromMillisecondsSinceEpoch(*store->getInt(key));
    });
  };
  restoreBool(kIsDarkModeKey, isDarkMode);
  restoreDateTime(kClientCreateDateTimeKey, clientCreateDateTime_);
  restoreBool(kIsFirstRunKey, isFirstRun);
  restoreBool(kPageLoadKey, pageLoad);
  restoreDateTime(kPartCreateDateTimeKey, partCreateDateTime_);
  restoreBool(kShowPlanningGroupKey, showPlanningGroup);
  restoreBool(kShowPurchasingGroupKey, showPurchasingGroup);
}

void WxAppState::update(const std::function<void(WxAppState&)>& change) {
  change(*this);
  notifyListeners();
}

void WxAppState::persistDateTime(const char* key, const base::DateTime& value) {
  if (!prefs) return;
  base::unawaited(prefs->setInt(key, value.millisecondsSinceEpoch()));
}

void WxAppState::setClientCreateDateTime(const base::DateTime& value) {
  clientCreateDateTime_ = value.toLocal();
  persistDateTime(kClientCreateDateTimeKey, clientCreateDateTime_);
}

void WxAppState::setPartCreateDateTime(const base::DateTime& value) {
  partCreateDateTime_ = value.toLocal();
  persistDateTime(kPartCreateDateTimeKey, partCreateDateTime_);
}

}  // namespace app
