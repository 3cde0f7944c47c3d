// Opening a route in a window of its own. A new window is a new process of the program that
// boots the whole app again on the route its launch configuration names; where the engine offers
// no further windows the route opens in a new workspace tab of this window instead.
#pragma once

#include <optional>
#include <string>

#include "app/services/workspace/url_safe_extra.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/forward.h"

namespace app {

// The multi-window plugin, asked afresh on every call.
class NativeMultiWindow {
 public:
  // Whether the plugin can tell which window runs this engine; false on any failure.
  static base::Future<bool> isSupported();
  // Creates the window hidden, then shows it. Failures reach the caller.
  static base::Future<void> openRouteWindow(const std::string& location, const std::string& title,
                                            const std::optional<base::Json>& extra);
  // The JSON text the new window reads at its start: "route", "title" and, when given and not
  // empty, "extra".
  static std::string launchConfiguration(const std::string& location, const std::string& title,
                                         const std::optional<base::Json>& extra);
};

class DesktopWindowService {
 public:
  static DesktopWindowService& instance();

  // Completes once the window is shown or the fallback tab is open. A window that cannot be made
  // (also for an extra JSON cannot carry) fails the call.
  base::Future<void> openRoute(ui::BuildContext& context, std::string route, std::string title,
                               TextParams query = {}, NavParams extra = {});

 private:
  DesktopWindowService() = default;
};

}  // namespace app
