// Starts the notification feed after an owner's or admin's sign-in and stops it at sign-out; the
// main window installs it, so that each new row raises one pop-up.
#pragma once

#include <optional>
#include <string>

#include "base/json.h"

namespace app {

void installNotificationSessionHooks();

// Whether a feed row is about a message this app instance has just posted or is posting, as the
// messenger's alert gate remembers its own sends.
bool isOwnJustSentMessage(const base::Json& row, const std::optional<std::string>& userId);

}  // namespace app
