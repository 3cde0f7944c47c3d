// Notifications on the desktop's notification facility, addressed by the caller's own ids: showing
// an id again replaces what it shows, withdrawing removes it, and activating one hands back its
// payload. No GIO here, so app code can hold one.
#pragma once

#include <string>

#include "base/future.h"
#include "base/stream.h"

namespace notifications {

struct Notification {
  int id = 0;
  std::string title;
  std::string body;
  // Given back on activation (the app's route to open).
  std::string payload;
};

struct Activation {
  int id = 0;
  std::string payload;
};

class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;
  // Shows the notification, replacing the one shown under the same id. Fails when the facility
  // refuses it.
  virtual base::Future<void> show(Notification notification) = 0;
  // Removes the notification of this id; nothing when none is shown.
  virtual base::Future<void> withdraw(int id) = 0;
  // The user's activations (a click on the notification) of notifications shown through this one.
  virtual base::Stream<Activation> activations() = 0;
};

}  // namespace notifications
