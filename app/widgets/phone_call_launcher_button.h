// The call button put next to a client's number, and the dial with logging that it and the job
// page's contact sheet use. Dialling without logging is PhoneCallLauncher::dial.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct PhoneCallDialOptions {
  std::optional<std::string> clientName;
  ui::StateBase* view = nullptr;  // needed when logging
  std::optional<std::string> localClientId;
  std::optional<std::string> localJobId;
  bool logCall = false;
};
// None or the sentence to show; with logging the tracked dial shows its own errors.
base::Future<std::optional<std::string>> dialPhoneCall(std::optional<std::string> phone,
                                                       PhoneCallDialOptions options);

struct PhoneCallLauncherProps {
  ui::Key key;
  std::optional<std::string> phone;
  std::optional<std::string> localClientId;
  std::optional<std::string> clientName;
  std::optional<std::string> localJobId;
};
// Nothing at all when the number has no digit or "+".
ui::Widget PhoneCallLauncherButton(PhoneCallLauncherProps props);

}  // namespace app
