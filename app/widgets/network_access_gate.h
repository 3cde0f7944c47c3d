// Shows its page only when the organization's company-network rule lets this user in on the
// current Wi-Fi network, and a "Company network required" page otherwise. The rule is checked
// when the gate opens, each time the app comes back to the foreground, and on "Check again".
#pragma once

#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kCompanyNetworkRequired = "Company network required";
inline constexpr const char* kCompanyNetworkDefaultMessage =
    "Connect to an allowed company Wi\u2011Fi network to open shop data.";
inline constexpr const char* kCheckAgain = "Check again";

struct NetworkAccessGateProps {
  ui::Key key;
  ui::Widget child;
  // The child with no check at all (the screen where the rule is set).
  bool bypass = false;
};
ui::Widget NetworkAccessGate(NetworkAccessGateProps props);

}  // namespace app
