// The left navigation panel of wide windows: the wordmark, the signed-in user's profile menu, one
// entry per visible tab, and the fixed Settings and Notifications entries.
#pragma once

#include "app/widgets/confirm_dialog.h"

#include <functional>
#include <string>
#include <string_view>

#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

using TabSelected = std::function<void(const std::string& key)>;

// Windows at least this wide show the sidebar; narrower ones the phone bar.
inline constexpr double kWideWindowWidth = 767;
bool isWideWindow(ui::BuildContext& context);

inline constexpr double kSidebarWidth = 270;
// The sidebar's own entry, marked on the notification screens.
inline constexpr const char* kNotificationsTab = "Notifications";
inline constexpr const char* kNotificationSettingsPath = "/notification-settings";
inline constexpr const char* kLoginPagePath = "/LoginPage";

class AppSidebar : public ui::StatelessWidget {
 public:
  // currentTab: the tab key to mark, or "Notifications".
  AppSidebar(std::string currentTab, TabSelected onTabSelected, ui::Key key = {})
      : StatelessWidget(std::move(key)),
        currentTab(std::move(currentTab)),
        onTabSelected(std::move(onTabSelected)) {}
  ui::Widget build(ui::BuildContext& context) const override;

  // The user's name as the profile menu shows it; "Baltrune" when nothing names them.
  static std::string displayName(const base::Json& metadata, std::string_view email);
  // The e-mail line under the name: empty when the name was made from the address.
  static std::string subtitleFor(std::string_view displayName, std::string_view email);

  std::string currentTab;
  TabSelected onTabSelected;
};


}  // namespace app
