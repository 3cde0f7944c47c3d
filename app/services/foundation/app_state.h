// The process-wide state of the generated layer: a few flags, two remembered creation times, the
// online flag, the technician id and the current organization id. Seven values survive restarts in
// the preference store under keys that begin "wx_".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/change_notifier.h"
#include "base/future.h"
#include "base/time.h"
#include "platform/prefs/preferences.h"

namespace app {

class WxAppState : public base::ChangeNotifier {
 public:
  static constexpr const char* kIsDarkModeKey = "wx_isDarkMode";
  static constexpr const char* kClientCreateDateTimeKey = "wx_clientCreateDateTime";
  static constexpr const char* kIsFirstRunKey = "wx_isFirstRun";
  static constexpr const char* kPageLoadKey = "wx_pageLoad";
  static constexpr const char* kPartCreateDateTimeKey = "wx_partCreateDateTime";
  static constexpr const char* kShowPlanningGroupKey = "wx_showPlanningGroup";
  static constexpr const char* kShowPurchasingGroupKey = "wx_showPurchasingGroup";

  // The one instance of this process (each window is its own process).
  static WxAppState& instance();
  // A separate state with the defaults; for tests.
  WxAppState();

  // Obtains the store, then restores each persisted value on its own: a bad stored value leaves
  // that field as it was and the others are still restored. Does not notify.
  base::Future<void> initializePersistedState();

  // Runs the change, then notifies every listener once, whether or not anything changed.
  void update(const std::function<void(WxAppState&)>& change);

  std::shared_ptr<prefs::Preferences> prefs;

  bool isDarkMode = false;
  bool isFirstRun = true;
  bool pageLoad = true;
  bool isOnline = false;
  const std::string technicianId = "tech_01";
  std::optional<std::string> organizationId;
  bool showPlanningGroup = true;
  bool showPurchasingGroup = true;

  const base::DateTime& clientCreateDateTime() const { return clientCreateDateTime_; }
  const base::DateTime& partCreateDateTime() const { return partCreateDateTime_; }
  // Store the value and start its write (not awaited); listeners are not told.
  void setClientCreateDateTime(const base::DateTime& value);
  void setPartCreateDateTime(const base::DateTime& value);

 private:
  void persistDateTime(const char* key, const base::DateTime& value);

  base::DateTime clientCreateDateTime_ =
      base::DateTime::fromMillisecondsSinceEpoch(1'675'523'400'000);
  base::DateTime partCreateDateTime_ =
      base::DateTime::fromMillisecondsSinceEpoch(1'764'625'560'000);
};

}  // namespace app
