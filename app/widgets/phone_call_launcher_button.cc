#include "app/widgets/phone_call_launcher_button.h"

#include "engine/widgets/material.h"

namespace app {

base::Future<std::optional<std::string>> dialPhoneCall(std::optional<std::string>,
                                                       PhoneCallDialOptions) {
  co_return std::nullopt;
}

ui::Widget PhoneCallLauncherButton(PhoneCallLauncherProps) { return ui::SizedBox({}); }

}  // namespace app
