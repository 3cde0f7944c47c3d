// DesktopNotifications over org.freedesktop.Notifications. Not GNotification: where the desktop
// offers org.gtk.Notifications it routes a click by the application's bus name, which a
// non-unique application never requests, so the click would reach no running process.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/notifications/desktop_notifications.h"

namespace notifications {

inline constexpr char kBusName[] = "org.freedesktop.Notifications";
inline constexpr char kObjectPath[] = "/org/freedesktop/Notifications";
inline constexpr char kInterface[] = "org.freedesktop.Notifications";

class FreedesktopNotifications : public DesktopNotifications {
 public:
  // Without a connection, the session bus, opened on first use.
  explicit FreedesktopNotifications(std::string appName, GDBusConnection* connection = nullptr);
  ~FreedesktopNotifications() override;

  base::Future<void> show(Notification notification) override;
  base::Future<void> withdraw(int id) override;
  base::Stream<Activation> activations() override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace notifications
